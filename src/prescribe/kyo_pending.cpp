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

namespace qor {

void ExchangeFontSetSequence(std::string_view) {}
void GetFontDetailsOutOfString(std::string_view) {}
std::string DoInitHPGL2() { return {}; }
void ReadAMCRValueFromFile() {}
// The auto macro ends; its value file arrives with the macros.
void RemoveAMCR_File() { Kyo().iAmcrValue = -1; }
std::FILE* OpenWriteJeidaMAcro(std::string_view) { return nullptr; }
void ReadFRPOSettings(KyoCall*) {}

namespace {

// The HP-GL/2 line attribute LA kind,value in its own HP-GL/2 bracket.
std::uint32_t WriteLineAttribute(int kind, int value, char* output, std::uint32_t size) {
    if (output == nullptr || size == 0) return 0;
    const int n = std::snprintf(output, size, "\x1b%%1BLA%d,%d;\x1b%%1A", kind, value);
    return n > 0 && static_cast<std::uint32_t>(n) < size ? static_cast<std::uint32_t>(n) : 0;
}

}  // namespace

// placeholder until its group lands
std::uint32_t SetLineEnd(std::int32_t code, char* output, std::uint32_t size) {
    if (output != nullptr && size > 0) output[0] = '\0';
    Kyo().iLineCap = code;
    const int value = code == 1 ? 2 : code == 2 ? 1 : code == 3 ? 4 : 0;
    return value == 0 ? 0 : WriteLineAttribute(1, value, output, size);
}

// placeholder until its group lands
void DoLineJoins(std::int32_t code, char* output, std::uint32_t size) {
    Kyo().iLineJoin = code;
    const int value = code == 1 ? 1 : code == 2 ? 2 : code == 3 ? 4 : code == 4 ? 5 : 0;
    if (value != 0) WriteLineAttribute(2, value, output, size);
}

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
        SetKyoOrientation(number == 17 ? 90 : 0, direction, directionSize);
    if (selection != nullptr && selectionSize > 0) {
        const std::size_t n = std::min<std::size_t>(text.size(), selectionSize - 1);
        std::memcpy(selection, text.data(), n);
        selection[n] = '\0';
    }
    return pitch;
}

// placeholder until its group lands: the direction and the registration only.
char* SetKyoOrientation(std::int32_t angle, char* text, std::uint32_t size) {
    KYO& k = Kyo();
    k.iPrintDirection = static_cast<std::uint32_t>(angle);
    k.iPageOrientation = angle;
    std::string add = "\x1b&aP\x1b" "9";
    if (angle != 0 && angle != 180) add += "\x1b&a90P\x1b" "9";
    const std::size_t used = std::strlen(text);
    if (used + add.size() < size) std::memcpy(text + used, add.c_str(), add.size() + 1);
    return text;
}

}  // namespace qor
