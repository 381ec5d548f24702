// Whole files read onto the refeed chain.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;

// Reads a whole file onto the refeed chain. Mode 0: unchanged, in front; 1:
// the first blocks' printer language decides whether they are interpreted or
// copied to the output, then as 2; 2: searched, in front; 3: searched, behind.
// A file that begins with "TSD" is deciphered when a key is loaded (keyText,
// else the job's own). Returns the head of the refeed chain, or null when the
// file cannot be opened.
DataBuffer* ReadFileToHeap(const char* fileName, std::uint8_t mode, const char* keyText);

}  // namespace qor
