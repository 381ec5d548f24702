// Character conversion of the text path: the configured byte-sequence table
// and the two-byte Asian symbol-set tables.
#pragma once

#include <cstdint>

namespace qor {

// Feeds one text byte to the character conversion table of the cycle (with
// flush 1, c is ignored and every pending byte is written out, converted or
// unchanged). Returns the number of entries that the byte's pending input
// could still become (0 when none, and for a flush).
std::int32_t DoConvertionCharactersWithTable(std::int8_t c, std::int32_t flush);

// The two-byte table of the name: (maximum - minimum + 1) code points, entry
// i for the code minimum + i, 0 where none is defined. Read from the ".bin"
// cache under #QOR_FORMS_PATH#, or built from the ".def" file there, which
// then writes the cache. A tracked block the caller frees; null when neither
// file gives a table.
std::uint16_t* GetFontTable(const char* name, std::uint32_t maximum, std::uint32_t minimum);

}  // namespace qor
