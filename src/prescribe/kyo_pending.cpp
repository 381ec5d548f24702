// Operations of the commands that arrive later (font selection, macros,
// paths, downloaded fonts, FRPO settings, barcodes). Until then they keep no
// state and write nothing.
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_text_paths.h"

namespace qor {

void ExchangeFontSetSequence(std::string_view) {}
void GetFontDetailsOutOfString(std::string_view) {}
void ReadAMCRValueFromFile() {}
// The auto macro ends; its value file arrives with the macros.
void RemoveAMCR_File() { Kyo().iAmcrValue = -1; }
std::FILE* OpenWriteJeidaMAcro(std::string_view) { return nullptr; }
void ReadFontsToKeepTheminMemory() {}
void ReadFRPOSettings(KyoCall*) {}
void Init2DBarcodeStruct() {
    KYO& k = Kyo();
    k.iPdf417ModuleValue = 18;
    k.iPdf417ErrorChoice = 1010;
    k.iPdf417Rows = k.iPdf417Columns = -1;
    k.iPdf417AspectFirst = 1;
    k.iPdf417AspectSecond = 2;
    k.iPdf417Value7 = 3;
    k.iPdf417Switch9 = 0;
}

// placeholder until its group lands
std::uint32_t AddGrey(std::uint8_t*, std::uint32_t, std::uint8_t) { return 0; }
// placeholder until its group lands
float GetBitMapFontSelectionSeq(std::uint8_t, std::uint32_t, char* selection, std::uint32_t selectionSize, char*,
                                std::uint32_t, std::uint32_t*, std::uint8_t) {
    if (selection != nullptr && selectionSize > 0) selection[0] = '\0';
    return 0.0f;
}
// placeholder until its group lands
std::uint32_t SetLeftMargin(char* text, std::uint32_t size, float) {
    if (text != nullptr && size > 0) text[0] = '\0';
    return 0;
}
// placeholder until its group lands: the record's selection text
const char* KyoFontRecordSelection(const KyoFontRecord&) { return ""; }
// placeholder until its group lands: the record's width factor
float KyoFontRecordWidthFactor(const KyoFontRecord&) { return 0.0f; }

}  // namespace qor
