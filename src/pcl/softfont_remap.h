// Soft-font remapping: after the pre-parse scan, the downloaded characters of
// each TrueType soft font whose character map is known move to their standard
// codes, and the text printed with the font is rewritten to those codes (one
// byte below 128, UTF-8 under text parsing method 83 above). Soft fonts that a
// REMOVEDOWNLOADFONT entry names are taken out of the job, and their
// selections replaced by the entry's font selection.
#pragma once

#include <cstdint>
#include <vector>

#include "pcl/preparse_fonts.h"

namespace qor {

struct fontspec;
struct PreparseFontRecord;

// Parses one REMOVEDOWNLOADFONT value ("font;style;weight;replacement") into
// the (zeroed) entry; 1 when it is valid.
std::int32_t parse_fontspec(fontspec* spec, const char* text);
// 1 when the entry describes the font.
std::int32_t fontspec_applies(const PreparseFontRecord* font, const fontspec* spec);
// The first entry of the list that applies to the font; null when none.
const fontspec* get_applying_fontspec(const PreparseFontRecord* font, const fontspec* list);

// The remapping pass over PreparseChunkList. The font headers the scan saw
// give the same renumbering of redefined font ids that the scan used.
void char_remapping(const std::vector<FontDefinition>& definitions);

}  // namespace qor
