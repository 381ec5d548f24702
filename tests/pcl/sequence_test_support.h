// Helpers for handler tests: a sequence put into the collector as the
// collector would hold it at its final letter, and the texts a handler leaves
// behind (the collected sequence, the refeed chain).
#pragma once

#include <cstdint>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "job/state_records.h"

namespace qor::test {

inline const std::string E = "\x1b";

inline void Collect(const std::string& seq) {
    std::memset(ParseStruct->EscSEQ, 0, sizeof ParseStruct->EscSEQ);
    std::memcpy(ParseStruct->EscSEQ, seq.data(), seq.size());
    ParseStruct->EscSEQCount = static_cast<std::uint32_t>(seq.size());
    ParseStruct->EscActive = 1;
    ParseStruct->EscConfirmed = 1;
}

inline std::string Collected() {
    return std::string(reinterpret_cast<const char*>(ParseStruct->EscSEQ), ParseStruct->EscSEQCount);
}

inline std::string ReFeedText() {
    std::string s;
    for (const DataBuffer* d = ParseStruct->ReFeedChain; d != nullptr; d = d->Next)
        s.append(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
    return s;
}

inline void ClearReFeed() {
    FreeDataBufferChain(ParseStruct->ReFeedChain);
    ParseStruct->ReFeedChain = nullptr;
}

// The final letter of a collected sequence.
inline std::uint8_t FinalOf(const std::string& seq) { return static_cast<std::uint8_t>(seq.back()); }

}  // namespace qor::test
