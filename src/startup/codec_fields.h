// Fields of the parse record owned by the stream compressor and cipher.
#pragma once

#include <cstdint>

namespace qor {

struct CodecParseFields {
    std::uint8_t CompressionState = 0;
    std::uint8_t EncryptionFoundKeys = 0;
    std::uint8_t DoDecryption = 0;
    std::uint8_t DoDecryptionFirstBytesRead = 0;
    std::uint8_t EncryptOutput = 0;
    std::uint8_t EncryptHeaderWritten = 0;
};

}  // namespace qor
