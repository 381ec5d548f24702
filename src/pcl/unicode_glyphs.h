// Unicode text output: each code point is printed in a symbol set built into
// the printer, selected by a PCL font selection, or with a glyph downloaded
// as a PCL soft font from the glyph files under the start-up directory.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// One glyph file downloaded as a soft font.
struct UNICODEDOWNLOAD_STRUCT {
    std::uint32_t FileNumber = 0;      // 8000 or more
    std::uint32_t Typeface = 0;
    std::uint32_t Variant = 0;
    std::uint32_t FontId = 0;          // the id it was downloaded under
    std::uint8_t* Index = nullptr;     // the file's first 3,200 bytes; null once released
    std::uint8_t Downloaded[80] = {};  // a bit per character code 0 to 639
    std::int32_t MacroId = 0;          // 0: made outside a macro definition
    int File = -1;                     // the open glyph file; -1 once closed
    UNICODEDOWNLOAD_STRUCT* Next = nullptr;
};

// Prints the code point u (0 to 65535) of the text path and ends the
// character (UnicodeValue and UnicodeCharLen become 0).
void PrintUnicodeCharacter(std::uint32_t u);
// Writes the error character text (SO, the character, SI, with the pitch of
// the HMI when one is set) into the buffer, counts it and returns the buffer.
char* OutputUnicodeDollarSign(char* buffer, std::size_t size);
// Releases cached glyph-file indexes and closes glyph files, least recently
// used first, until need more bytes fit under the memory ceiling and the open
// glyph files stay within their cap.
void UnicodeTestHeapMemory(std::uint64_t need);
// After the macro of the id has run: its downloads count as made outside
// macros. Returns its argument.
std::int32_t CheckForDownloadedUnicodes(std::int32_t macroId);
// The most glyph files held open at once: 450, or fewer when the process may
// not open that many files.
std::uint32_t UnicodeOpenFilesCap();

// Frees the Unicode glyph download list and resets its counters.
void InitSAPUnicodeDownloadsStructs();

}  // namespace qor
