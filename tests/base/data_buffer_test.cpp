#include "base/data_buffer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "support/data_chains.h"
#include "support/run_process.h"
#include "support/failing_allocation.h"

namespace qor {

using test::Bytes;
using test::ChainLengths;
using test::ChainText;
using test::ReadFile;
using test::TempDir;
using test::Unread;
using test::WriteFile;

namespace {

// Each test gives back every byte it took.
class DataBuffers : public test::DataChainTest {};

}  // namespace

TEST_F(DataBuffers, NewRecordIsOneAllocation) {
    EXPECT_EQ(GetNewDataBuffer(0), nullptr);
    const std::uint64_t before = TotalNeededHeap;
    DataBuffer* d = GetNewDataBuffer(10);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(TotalNeededHeap - before, sizeof(DataBuffer) + 10 + 4);
    EXPECT_EQ(d->HeapLen, 10u);
    EXPECT_EQ(d->HeapAktLen, 0u);
    EXPECT_EQ(d->ReadIndex, 0u);
    EXPECT_EQ(d->Kind, 0);
    EXPECT_EQ(d->Next, nullptr);
    EXPECT_EQ(d->Data, reinterpret_cast<std::uint8_t*>(d + 1));
    FreeDataBufferChain(d);

    test::FailAllocation(1);
    EXPECT_EQ(GetNewDataBuffer(10), nullptr);
}

TEST_F(DataBuffers, RefeedTextsQueueInCallOrder) {
    EXPECT_EQ(AddStringToReFeed(nullptr, 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(AddStringToReFeed("", 0, "", 0, 0), nullptr);
    EXPECT_EQ(BaseParse().ReFeedChain, nullptr);

    DataBuffer* a = AddStringToReFeed("ab", 0, nullptr, 0, 0);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(a->HeapLen, 2u);
    EXPECT_EQ(BaseParse().ReFeedChain, a);

    const char withZero[] = {'x', '\0', 'y'};
    DataBuffer* b = AddStringToReFeed("12", 0, withZero, 3, 1);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->Kind, 1);
    EXPECT_EQ(Unread(b), std::string("12x\0y", 5));
    EXPECT_EQ(a->Next, b);
    EXPECT_EQ(ChainText(BaseParse().ReFeedChain), std::string("ab12x\0y", 7));

    // Only the given number of bytes counts.
    AddStringToReFeed("abcdef", 3, nullptr, 0, 0);
    EXPECT_EQ(ChainText(BaseParse().ReFeedChain), std::string("ab12x\0yabc", 10));

    test::FailAllocation(1);
    EXPECT_EQ(AddStringToReFeed("zz", 0, nullptr, 0, 0), nullptr);
    EXPECT_EQ(ChainLengths(BaseParse().ReFeedChain), (std::vector<std::uint32_t>{2, 5, 3}));
}

// Inside a run the chain's end is not sought anew for each text; a record put
// in front of the chain, or another chain put in its place, is noticed and
// the texts still go behind the chain's real end.
TEST_F(DataBuffers, ARunOfRefeedTextsAppendsWithoutWalkingTheChain) {
    const std::uint64_t before = ReFeedChainSteps();
    {
        const ReFeedAppendRun run;
        for (int i = 0; i < 200; ++i) AddStringToReFeed("x", 0, nullptr, 0, 1);
        EXPECT_LE(ReFeedChainSteps() - before, 1u);
        DataBuffer* front = GetNewDataBuffer(1);
        front->Data[0] = 'F';
        front->Next = BaseParse().ReFeedChain;
        BaseParse().ReFeedChain = front;
        {
            const ReFeedAppendRun inner;
            AddStringToReFeed("y", 0, nullptr, 0, 1);
        }
        AddStringToReFeed("z", 0, nullptr, 0, 1);
        EXPECT_EQ(ChainText(BaseParse().ReFeedChain), "F" + std::string(200, 'x') + "yz");
        DataBuffer* other = BaseParse().ReFeedChain;
        BaseParse().ReFeedChain = nullptr;
        AddStringToReFeed("a", 0, nullptr, 0, 1);
        AddStringToReFeed("b", 0, nullptr, 0, 1);
        EXPECT_EQ(ChainText(BaseParse().ReFeedChain), "ab");
        FreeDataBufferChain(other);
    }
    // Without a run each text seeks the end from the head.
    const std::uint64_t outside = ReFeedChainSteps();
    AddStringToReFeed("c", 0, nullptr, 0, 1);
    EXPECT_EQ(ReFeedChainSteps() - outside, 1u);
    EXPECT_EQ(ChainText(BaseParse().ReFeedChain), "abc");
}

namespace {
// Makes "<n>" and, while n is above 1, a marker for n - 1 behind it.
void CountDown(const std::uint8_t* state) {
    int n = 0;
    std::memcpy(&n, state, sizeof n);
    const std::string text = "<" + std::to_string(n) + ">";
    AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 1);
    const int next = n - 1;
    if (next > 0) AddMarkerToReFeed(&next, sizeof next);
}
}  // namespace

// A marker holds no bytes; what it stands for is made when it is reached and
// goes right behind it, in front of what followed it, whatever the refeed
// chain holds meanwhile. The marker is then an empty ordinary record.
TEST_F(DataBuffers, AMarkerHasItsBytesMadeBehindItWhenReached) {
    SetMarkerExpander(&CountDown);
    AddStringToReFeed("a", 0, nullptr, 0, 1);
    const int three = 3;
    DataBuffer* marker = AddMarkerToReFeed(&three, sizeof three);
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->Kind, kKindMadeOnReading);
    EXPECT_EQ(marker->HeapLen, 0u);
    AddStringToReFeed("z", 0, nullptr, 0, 1);
    DataBuffer* chain = BaseParse().ReFeedChain;
    BaseParse().ReFeedChain = nullptr;
    AddStringToReFeed("other", 0, nullptr, 0, 1);
    for (DataBuffer* d = chain; d != nullptr; d = d->Next)
        if (d->Kind == kKindMadeOnReading) ExpandMarker(d);
    EXPECT_EQ(ChainText(chain), "a<3><2><1>z");
    EXPECT_EQ(marker->Kind, 0);
    EXPECT_EQ(ChainText(BaseParse().ReFeedChain), "other");
    FreeDataBufferChain(chain);
    SetMarkerExpander(nullptr);
}

// What the refeed chain keeps counts against the memory ceiling: a feeder
// without end is stopped there (logged), and the chain takes texts again once
// it was taken. A ceiling set lower than kReFeedFloor (to keep the job from
// being held) still lets that much pass.
TEST_F(DataBuffers, TheRefeedChainKeepsNoMoreThanTheMemoryCeiling) {
    const std::uint32_t mb = 1024 * 1024;
    const std::string text(mb, 'x');
    for (const std::uint64_t ceiling : {std::uint64_t{1}, kReFeedFloor + mb}) {
        BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(ceiling);
        const std::uint64_t fit = std::max<std::uint64_t>(ceiling, kReFeedFloor) / mb;
        for (std::uint64_t i = 0; i < fit; ++i) ASSERT_NE(AddStringToReFeed(text.data(), mb, nullptr, 0, 1), nullptr) << i;
        EXPECT_EQ(AddStringToReFeed(text.data(), mb, nullptr, 0, 1), nullptr) << ceiling;
        EXPECT_EQ(ChainLengths(BaseParse().ReFeedChain).size(), fit);
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
        EXPECT_NE(AddStringToReFeed(text.data(), mb, nullptr, 0, 1), nullptr);
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
    }
}

TEST_F(DataBuffers, RestBufferInFrontOrBehind) {
    struct Case { std::uint8_t mode; const char* expected; } cases[] = {{1, "ABCD"}, {0, "CDAB"}, {2, "CDAB"}};
    for (const auto& c : cases) {
        std::uint8_t* block = nullptr;
        std::uint32_t len = AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("CD"), 2, 0);
        ASSERT_EQ(len, 2u);
        len = AddToRestBuffer(&block, len, reinterpret_cast<const std::uint8_t*>("AB"), 2, c.mode);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(block), len), c.expected) << int(c.mode);
        EXPECT_EQ(ts_blocksize(block), 4u);
        ts_free(block);
    }
}

TEST_F(DataBuffers, RestBufferRefusals) {
    std::uint8_t* block = nullptr;
    EXPECT_EQ(AddToRestBuffer(&block, 0, nullptr, 5, 0), 0u);
    EXPECT_EQ(AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("x"), 0, 0), 0u);
    EXPECT_EQ(block, nullptr);
    // A null block counts as empty whatever length is given.
    EXPECT_EQ(AddToRestBuffer(&block, 77, reinterpret_cast<const std::uint8_t*>("x"), 1, 0), 1u);

    test::FailAllocation(1);
    EXPECT_EQ(AddToRestBuffer(&block, 1, reinterpret_cast<const std::uint8_t*>("y"), 1, 0), 1u);
    test::FailAllocation(1);
    EXPECT_EQ(AddToRestBuffer(&block, 1, reinterpret_cast<const std::uint8_t*>("y"), 1, 1), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 1), "x");

    // Bytes taken from the rest buffer itself survive its growth.
    std::uint32_t len = AddToRestBuffer(&block, 1, reinterpret_cast<const std::uint8_t*>("yz"), 2, 0);
    len = AddToRestBuffer(&block, len, block, len, 0);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), len), "xyzxyz");
    ts_free(block);
}

TEST_F(DataBuffers, RestBufferStaysUnderTheCeiling) {
    const auto& dir = records_.UseWorkingDirectory();
    BaseParse().QOR_MAX_HEAP = 1000000;
    // At most 1,000,000 - 200,000 - 1 bytes.
    const std::vector<std::uint8_t> bytes(800000, 'q');
    std::uint8_t* block = nullptr;
    EXPECT_EQ(AddToRestBuffer(&block, 0, bytes.data(), 800000, 0), 0u);
    EXPECT_NE(records_.Log().find("AddToRestBuffer() out of range"), std::string::npos);
    std::uint32_t len = AddToRestBuffer(&block, 0, bytes.data(), 799990, 0);
    EXPECT_EQ(len, 799990u);
    EXPECT_EQ(AddToRestBuffer(&block, len, bytes.data(), 10, 1), len);
    len = AddToRestBuffer(&block, len, bytes.data(), 9, 1);
    EXPECT_EQ(len, 799999u);
    ts_free(block);
    block = nullptr;

    // A ceiling below the reserve refuses everything; unsigned arithmetic
    // would wrap round here and lift the limit.
    for (std::uint32_t ceiling : {0u, 150000u, 200000u, 200001u}) {
        BaseParse().QOR_MAX_HEAP = ceiling;
        EXPECT_EQ(AddToRestBuffer(&block, 0, bytes.data(), 1, 0), 0u) << ceiling;
        EXPECT_EQ(block, nullptr);
    }
    BaseParse().QOR_MAX_HEAP = 200002;
    EXPECT_EQ(AddToRestBuffer(&block, 0, bytes.data(), 1, 0), 1u);
    ts_free(block);
    (void)dir;
}

TEST_F(DataBuffers, RestBufferHandsOutItsFront) {
    std::uint8_t* block = nullptr;
    std::uint32_t len = AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("0123456789"), 10, 0);
    std::uint8_t out[16] = {};

    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 0, &block, &len), 0u);
    EXPECT_EQ(len, 10u);
    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 4, &block, &len), 4u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 4), "0123");
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(len, 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(block), 6), "456789");
    EXPECT_EQ(ts_blocksize(block), 10u);  // keeps its allocation

    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 10, &block, &len), 6u);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(out), 6), "456789");
    EXPECT_EQ(block, nullptr);
    EXPECT_EQ(len, 0u);
    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 10, &block, &len), 0u);

    // Exactly the space: all of it, and the block is freed.
    len = AddToRestBuffer(&block, 0, reinterpret_cast<const std::uint8_t*>("abcd"), 4, 0);
    EXPECT_EQ(MoveRestHeapBufferToHeapBuffer(out, 4, &block, &len), 4u);
    EXPECT_EQ(block, nullptr);
}

}  // namespace qor
