// Operations of the commands that arrive later (font selection, macros,
// paths, downloaded fonts, FRPO settings, barcodes). Until then they keep no
// state and write nothing.
#include <cstdio>
#include <cstring>

#include "emulations/emulation_frame.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_font_downloads.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_text_paths.h"

namespace qor {

void ExchangeFontSetSequence(std::string_view) {}
void GetFontDetailsOutOfString(std::string_view) {}
void ReadFRPOSettings(KyoCall*) {}

// placeholder until its group lands: a few rows of the name tables.
const KyoScaledFontEntry stKyoScaledFontList[] = {
    {"Courier", 0, 0, 0, 4099, 0},
    {"LetterGothic", 0, 0, 0, 4102, 0},
    {"Dutch801SWC-Roman", 1, 0, 0, 4101, 0},
    {"Helvetica", 1, 0, 0, 24580, 0},
    {"Swiss742SWC-Roman", 1, 0, 0, 16602, 0},
    {"Swiss742SWC-RomanCondensed", 1, 4, 0, 4148, 0},
    {"", 0, 0, 0, 0, 0},
};
// placeholder until its group lands
const KyoBitmapFontEntry stKyoBitMappedFontList[] = {
    {"CourierBM12-Roman", 17, 1},
    {"", 0, 0},
};

// placeholder until its group lands: font numbers 1 and 17 (Courier 10 pitch).
float GetBitMapFontSelectionSeq(std::uint8_t mode, std::uint32_t number, char* selection, std::uint32_t selectionSize,
                                char* direction, std::uint32_t directionSize, std::uint32_t* orientation,
                                std::uint8_t update) {
    KYO& k = Kyo();
    if (selection != nullptr && selectionSize > 0) selection[0] = '\0';
    if (direction != nullptr && directionSize > 0) direction[0] = '\0';
    if (orientation != nullptr) *orientation = 0;
    if (number != 1 && number != 17) return 0.0f;
    const float s = k.fXScalePercent / 100.0f;
    const float pitch = 10.0f / s;
    if (mode == 1) return -pitch;
    std::string text;
    if (k.iActualSymbolSet != 0)
        AppendFormat(text, "\x1b(%u%c", static_cast<unsigned>(k.iActualSymbolSet / 32),
                     static_cast<char>(k.iActualSymbolSet % 32 + 64));
    AppendFormat(text, "\x1b(sp%.2fhsb4099T\x1b&k%.2fH", static_cast<double>(pitch), static_cast<double>(12.0f * s));
    if (update == 1) {
        k.cActualFont_FSET_String[0] = '\0';
        k.iActualFontNumber = static_cast<std::int32_t>(number);
        k.fActualFontPitch = pitch;
    }
    AppendFormat(text, "\x1b&l%.2fC", static_cast<double>(k.fLineSpacing * 48.0f / 720.0f));
    if (number == 17 && orientation != nullptr) *orientation = 3;
    if (update == 1 && (k.iFontModeFlags & 8) != 0 && direction != nullptr)
    {
        std::string turned;
        SetKyoOrientation(number == 17 ? 90 : 0, turned);
        if (direction != nullptr && directionSize > 0) {
            const std::size_t n = std::min<std::size_t>(turned.size(), directionSize - 1);
            std::memcpy(direction, turned.data(), n);
            direction[n] = '\0';
        }
    }
    if (selection != nullptr && selectionSize > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), selectionSize - 1);
        std::memcpy(selection, text.data(), n);
        selection[n] = '\0';
    }
    return pitch;
}


}  // namespace qor
