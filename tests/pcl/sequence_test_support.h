// Helpers for handler tests: a sequence put into the collector as the
// collector would hold it at its final letter, and the texts a handler leaves
// behind (the collected sequence, the refeed chain).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "pcl/pcl_fields.h"

namespace qor::test {

inline const std::string E = "\x1b";

inline void Collect(const std::string& seq) {
    std::memset(PclParse().EscSEQ, 0, sizeof PclParse().EscSEQ);
    std::memcpy(PclParse().EscSEQ, seq.data(), seq.size());
    PclParse().EscSEQCount = static_cast<std::uint32_t>(seq.size());
    PclParse().EscActive = 1;
    PclParse().EscConfirmed = 1;
}

inline std::string Collected() {
    return std::string(reinterpret_cast<const char*>(PclParse().EscSEQ), PclParse().EscSEQCount);
}

inline std::string ReFeedText() {
    std::string s;
    for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
        s.append(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
    return s;
}

inline void ClearReFeed() {
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;
}

// The final letter of a collected sequence.
inline std::uint8_t FinalOf(const std::string& seq) { return static_cast<std::uint8_t>(seq.back()); }

}  // namespace qor::test
