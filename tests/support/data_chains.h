// Byte chains in tests: bytes that are not a plain pattern, the unread text
// and the record lengths of a chain, and a fixture whose tests must give
// back every tracked byte they took (the refeed chain included).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "support/state_fixture.h"
#include "support/failing_allocation.h"

namespace qor::test {

// Bytes that are no short repeating pattern.
inline std::string Bytes(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 13 + i / 256) & 0xFF);
    return s;
}

inline std::string Unread(const DataBuffer* d) {
    return std::string(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
}

// All bytes of a chain, record after record.
inline std::string ChainText(const DataBuffer* d) {
    std::string s;
    for (; d != nullptr; d = d->Next) s += Unread(d);
    return s;
}

inline std::vector<std::uint32_t> ChainLengths(const DataBuffer* d) {
    std::vector<std::uint32_t> v;
    for (; d != nullptr; d = d->Next) v.push_back(d->HeapLen);
    return v;
}

class DataChainTest : public ::testing::Test {
protected:
    void SetUp() override { heldBefore_ = TotalNeededHeap; }
    void TearDown() override {
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
        test::FailAllocation(0);
        EXPECT_EQ(TotalNeededHeap, heldBefore_);
    }
    StateRecords records_;
    std::uint64_t heldBefore_ = 0;
};

}  // namespace qor::test
