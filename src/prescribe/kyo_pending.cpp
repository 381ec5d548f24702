// Operations of the commands that arrive later (font selection, macros,
// paths, downloaded fonts, FRPO settings, barcodes). Until then they keep no
// state and write nothing.
#include <cstdio>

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
void ReadFontsToKeepTheminMemory() {}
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

// placeholder until its group lands: no font is known, the pitch stays.
float GetBitMapFontSelectionSeq(std::uint8_t, std::uint32_t, char* selection, std::uint32_t selectionSize,
                                char* directionText, std::uint32_t directionSize, std::uint32_t& orientation,
                                std::uint8_t) {
    if (selection != nullptr && selectionSize > 0) selection[0] = '\0';
    if (directionText != nullptr && directionSize > 0) directionText[0] = '\0';
    orientation = 0;
    return Kyo().fActualFontPitch;
}

}  // namespace qor
