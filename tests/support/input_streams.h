// Inputs in the wrapped forms the reader takes apart: Canon packets and the
// stream cipher.
#pragma once

#include <cstdint>
#include <string>

#include "io/codec.h"
#include "io/codec_fields.h"

namespace qor::test {

// A Canon packet is a 10-byte header (0xCD 0xCA, version, kind, ..., the
// length in bytes 8 and 9), 11 more bytes and the data; kind 0 is dropped
// whole.
inline std::string CanonPacket(std::uint8_t kind, const std::string& data) {
    std::string p = "\xCD\xCA\x10";
    p += static_cast<char>(kind);
    p += std::string(4, '\0');
    p += static_cast<char>((data.size() + 1) >> 8);
    p += static_cast<char>((data.size() + 1) & 0xFF);
    p += std::string(11, 'h');
    return p + data;
}

// The marker and the cipher words of plain under key (the cycle's records
// must stand; the key is loaded into them).
inline std::string Encipher(const std::string& plain, const char* key) {
    InitEncryptionVars(key);
    std::string out = "TSD";
    for (unsigned char c : plain) {
        const std::uint16_t w = QORencrypt(c, &CodecParse().EncryptState);
        out += static_cast<char>(w >> 8);
        out += static_cast<char>(w & 0xFF);
    }
    return out;
}

}  // namespace qor::test
