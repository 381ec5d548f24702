// The record of one PCL font selection, which the filter keeps for its three
// fonts and the barcode engine reads.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

namespace qor {

// One PCL font selection, as the job's last sequences left it.
struct FontSelection {
    Text<30> SymbolSet;         // the whole selection sequence (ESC "(10U"); "xx"/"yy" when too long
    std::uint32_t Spacing = 0;  // 0 fixed, 1 proportional; others are barcode module codes
    float Pitch = 0.0f;         // characters per inch, after rescaling
    float Height = 0.0f;        // points, after rescaling
    Text<30> Style;             // the s value as it stood in the sequence
    Text<30> StrokeWeight;      // the b value as it stood
    std::uint32_t Typeface = 0;
};

}  // namespace qor
