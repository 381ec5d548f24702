// The font specifications of REMOVEDOWNLOADFONT: soft fonts of the job to be
// removed, each with the PCL text that selects the font to print with instead.
// The configuration reader gathers the entries of every section it reads into
// one list per cycle (PclParse().RemoveDownloadFontList); the soft-font
// remapping reads it.
#pragma once

#include <cstdint>

namespace qor {

struct fontspec {
    std::int32_t FontNumber = 0;       // when the entry names the font by number
    char FontName[17] = {};            // when it names the font by name (16 characters)
    std::int32_t Style = 0;
    std::int32_t StrokeWeight = 0;
    char Replacement[510] = {};        // hex escapes decoded
    fontspec* Next = nullptr;
};

// 1 when both are given and describe the same font: equal names when either
// has a name (exact compare), else equal numbers; and equal styles and weights.
std::int32_t are_fontspecs_equal(const fontspec* a, const fontspec* b);
// The first record of the list equal to spec; null when none.
fontspec* find_present_fontspec(fontspec* list, const fontspec* spec);

// The REMOVEDOWNLOADFONT entries of a section of Command_FileName, in file
// order, as a new list (one tracked record each).
fontspec* read_fontspec_list(const char* section);

// Adds the section's entries to the cycle's list: an entry equal to one
// already listed is dropped, a new one goes to the front.
void ReadRemoveDownloadFontKeys(const char* section);
// Frees the cycle's list.
void FreeFontSpecList();

}  // namespace qor
