// Handlers of the PRESCRIBE reader for font selection commands and the font tables.
#pragma once

#include <cstdint>
#include <string_view>

#include "prescribe/kyo_internal.h"

namespace qor {

// One row of the table of scalable printer fonts by name (SFNT, GENF).
struct KyoScaledFontEntry {
    char name[32];
    std::uint8_t spacing;  // 0 fixed pitch, 1 proportional
    std::uint8_t style;
    std::int8_t weight;
    std::uint32_t typeface;
    std::int32_t symbolSet;  // 0 none
};
// One row of the table of bitmap printer fonts by name: the font numbers of
// the font in landscape (first) and in portrait (second; 0 none).
struct KyoBitmapFontEntry {
    char name[32];
    std::int32_t first;
    std::int32_t second;  // 0 none
};
// Both end in an all-zero row; a name is compared exactly, the first equal wins.
extern const KyoScaledFontEntry stKyoScaledFontList[];
extern const KyoBitmapFontEntry stKyoBitMappedFontList[];
// The row of the name, or null.
const KyoScaledFontEntry* KyoFindScaledFont(std::string_view name);
const KyoBitmapFontEntry* KyoFindBitmapFont(std::string_view name);

// Modes and update choices of GetBitMapFontSelectionSeq.
inline constexpr std::uint8_t kKyoFontTexts = 0;    // build the selection and direction texts
inline constexpr std::uint8_t kKyoFontMeasure = 1;  // build nothing: -pitch, or the height in points
// Which direction text a caller of GetBitMapFontSelectionSeq reads: always,
// only when the font turns the page from the direction in force before the
// lookup (0 to a landscape font, 90 to a portrait one), or never. A text
// that is not read is not built unless it might be cut, which is logged.
enum class KyoDirectionRead : std::uint8_t { Always, WhenTurning, Never };
// The resident font of a font number as a PCL selection (with the VMI of the
// line spacing, the symbol set in front when one is current) and, with update
// 1 and font mode 8, the print-direction text; the orientation out-value is
// 3 for a landscape font, else 0. Update 1 makes it the current font. The
// result is the pitch in characters per inch (0 for a proportional font or a
// number without a font); in mode 1 see above. Buffers may be null in mode 1.
float GetBitMapFontSelectionSeq(std::uint8_t mode, std::uint32_t number, char* selection, std::uint32_t selectionSize,
                                char* direction, std::uint32_t directionSize, std::uint32_t* orientation,
                                std::uint8_t update, KyoDirectionRead read = KyoDirectionRead::Always);

// The font selection commands.
void KyoFont(KyoCall& call);
void KyoAltf(KyoCall& call);
void KyoFset(KyoCall& call);
void KyoFtmd(KyoCall& call);
void KyoCset(KyoCall& call);
void KyoIntl(KyoCall& call);
void KyoScf(KyoCall& call);
void KyoRpf(KyoCall& call);
void KyoSccs(KyoCall& call);
void KyoRpcs(KyoCall& call);
void KyoScpi(KyoCall& call);
void KyoScs(KyoCall& call);

}  // namespace qor
