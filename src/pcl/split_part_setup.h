// The set-up that a new part of a split output begins with.
#pragma once

#include <string>
#include <string_view>

namespace qor {

struct FontSelection;

// Appends the set-up to out: with jobHead first the job's set-up head (when
// the command language keeps one), then the page settings, the colours and
// patterns, QOR_INIT_PCL, the font selection and the HP-GL/2 state.
void AppendNewPartSetup(std::string& out, bool jobHead);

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
