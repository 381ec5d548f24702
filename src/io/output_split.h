// Splitting the output into several files: the out-ports and the output
// archives with the split flag are cut at page boundaries or after copies;
// the main output file and standard output are never cut.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

struct FontSelection;

// Cuts the output: mode 0 at a form feed, 1 after a copy (which never sends
// the set-up again). Returns 1 when a destination was cut without the set-up
// being sent again, else 0; the job driver hands it to the command
// language's page-start commands.
std::int32_t SplitRoutine(std::uint8_t mode);

// The job's set-up head as a new part gets it: with erasePjl, UELs and "@PJL"
// lines (each with its line end) are dropped from its front; with
// eraseReset, then a leading ESC E.
std::string PrepareJobInitForSplit(std::string_view head, bool erasePjl, bool eraseReset);

// The font selection a new part gets. selectedFontId -999999 means none; a
// negative id selects the secondary font. fonts[0] is the secondary, fonts[1]
// the primary font.
constexpr long kNoSelectedFont = -999999;
std::string SplitFontSelection(long selectedFontId, std::string_view lastUnicodeSelection,
                               const FontSelection* fonts, bool primaryActive);

}  // namespace qor
