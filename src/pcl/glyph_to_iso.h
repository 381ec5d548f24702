// The table from the glyph index of a downloaded TrueType font to the
// character the glyph draws.
#pragma once

#include <cstdint>

namespace qor {

constexpr std::uint32_t kGlyphToIsoEntries = 3344;  // glyph indexes 0 to 3,343

extern const std::uint32_t GLYPG2ISO[kGlyphToIsoEntries];

}  // namespace qor
