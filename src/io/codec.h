// Stream compression ("TSECD") and the stream cipher ("TSD").
#pragma once

#include <cstdint>

namespace qor {
struct CipherKeyState;
}

namespace qor {

struct DataBuffer;

// Clears the cipher switches; with a key string that holds a key, loads it.
void InitEncryptionVars(const char* keyString);
// Fills a cipher state from the two key words.
void set_key(std::uint32_t k1, std::uint32_t k2, CipherKeyState* state);
// The 16-bit cipher word of one byte; advances the state.
std::uint16_t QORencrypt(std::uint8_t byte, CipherKeyState* state);
// The byte of one cipher word; advances the state.
std::uint8_t QORdecrypt(std::uint16_t word, CipherKeyState* state);
// Deciphers an input block in place; returns the new length. Whether the
// input is enciphered is decided once, on its first non-empty block (a reader
// that matches the marker itself sets DoDecryptionFirstBytesRead).
std::uint32_t DecryptArray(std::uint8_t* buffer, std::uint32_t length);
// Writes the cipher words of source into target (twice the length), or copies
// without a key; returns the bytes written. target must not overlap source.
std::uint32_t EncryptArray(std::uint8_t* target, const std::uint8_t* source, std::uint32_t length);
// Deciphers in place a chain holding a whole file that starts with the marker.
void DecryptCompleteArray(DataBuffer* chain, const char* keyString);
// A new chain with the marker and the cipher words of the chain, or the chain
// itself when nothing can be enciphered.
DataBuffer* EncryptCompleteArray(DataBuffer* chain, const char* keyString);
// Compresses *block; on success replaces *block and *count with a new tracked
// buffer the caller frees and returns 0; returns 1 when the block goes out plain.
int DoEncode(std::uint8_t** block, std::uint32_t* count);
// Decodes length new coded bytes in buffer; returns the decoded bytes (at most
// maximum) written at the start of the same buffer. The stream's end is known
// from the bits consumed: its closing bytes are dropped, and bytes that follow
// it are handed back plain. DecompressionState stays above 0 while the decoder
// still holds bytes or waits for closing bytes: call again with no new bytes.
std::uint32_t DecodeMain(std::uint8_t* buffer, std::uint32_t length, std::uint32_t maximum);
// Tear-down of the streams at the end of a cycle: frees an unfinished input
// decoder (with its log line), and finishes an active output coder, writing
// its last bytes to the output (flushed, and in mode 1 released).
void ExitCodecStreams(std::uint8_t mode);

// The built-in keys of configuration files and of macro and font files; the
// environment variables QOR_INI_KEY and QOR_MACRO_KEY replace them.
const char* ConfigurationFileKey();
const char* MacroFileKey();

}  // namespace qor
