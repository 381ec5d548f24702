// Fields of the parse record owned by the stream compressor and cipher.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

// The state of one direction of the stream cipher.
struct CipherKeyState {
    std::uint8_t Counter = 0;
    std::uint8_t ShiftCounts[14] = {};
    std::uint16_t KeyByte = 0;
    std::uint8_t Step = 0;
    std::uint16_t KeyStream = 0;
    std::int8_t Toggle = 0;
    std::int32_t PendingByte = -1;
};

struct CodecParseFields {
    std::uint8_t CompressionState = 0;
    std::uint8_t DecompressionState = 0;
    std::uint8_t CompressionMarkerTested = 0;
    std::uint8_t EncryptionFoundKeys = 0;
    CipherKeyState DecryptState;
    std::uint8_t DoDecryption = 0;
    std::uint8_t DoDecryptionFirstBytesRead = 0;
    std::uint8_t EncryptOutput = 0;
    CipherKeyState EncryptState;
    std::uint8_t EncryptHeaderWritten = 0;
};

inline CodecParseFields& CodecParse() { return *StateSlice<CodecParseFields>::fields; }

}  // namespace qor
