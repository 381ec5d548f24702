#include "barcode/barcode_services.h"

#include "barcode/barcode_fields.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "pcl/font_selection_record.h"

namespace qor {

FontSelection* EraseFonts(FontSelection* selection) {
    if (selection == nullptr) return selection;
    selection->Typeface = 0;
    selection->Spacing = 0;
    selection->Pitch = 0.0;
    selection->Height = 0.0;
    selection->Style.clear();
    selection->StrokeWeight.clear();
    selection->SymbolSet.clear();
    return selection;
}

void SetBarcodeTextMacroSwitch(std::uint8_t on) { BarcodeParse().BarcodeTextMacroSwitch = on; }

std::int32_t OmrPageSide() { return BarcodeParse().OmrValues.OmrPrintOnPageSide; }

void RaiseOmrReadPageCounter() {
    std::int32_t& counter = BarcodeParse().OmrValues.OmrReadPageCounter;
    if (counter != 0) ++counter;
}

void SetOmrEndOfSet(std::int32_t count) { BarcodeParse().OmrValues.OmrEndOfSet = count; }

void InitOmrValues() {
    if (ParseStruct == nullptr) return;
    std::FILE* open = BarcodeParse().OmrValues.OmrCounterFile;
    BarcodeParse().OmrValues = OmrValuesRec{};
    BarcodeParse().OmrValues.OmrLineWidth = 7.5f;
    BarcodeParse().OmrValues.OmrLineHeight = 0.5f;
    BarcodeParse().OmrValues.OmrLineDistance = 4.23f;
    if (open != nullptr) std::fclose(open);
}

void FreeBarcodeAnalyzeList() {
    if (ParseStruct == nullptr) return;
    while (BarcodeAnalyzeRecord* r = BarcodeParse().BarcodeAnalyzeList) {
        BarcodeParse().BarcodeAnalyzeList = r->Next;
        ts_destroy(r);
    }
}

}  // namespace qor
