// Stream compression ("TSECD") and the stream cipher ("TSD").
#pragma once

#include <cstdint>

namespace qor {

// Clears the cipher switches; with a key string that holds a key, loads it.
void InitEncryptionVars(const char* keyString);
// Tear-down of the streams at the end of a cycle: frees an unfinished input
// decoder (with its log line), and finishes an active output coder, writing
// its last bytes to the output (flushed, and in mode 1 released).
void ExitCodecStreams(std::uint8_t mode);

}  // namespace qor
