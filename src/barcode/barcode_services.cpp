#include "barcode/barcode_services.h"

#include "startup/state_records.h"
#include "startup/tracked_memory.h"

namespace qor {

// The symbols are drawn once the barcode engine exists; until then the
// collected text is only forgotten.
void ConvertBarcode() {
    if (ParseStruct == nullptr) return;
    ParseStruct->PageHasContent = 1;
    ParseStruct->BarcodeTextLength = 0;
}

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

void InitOmrValues() {
    if (ParseStruct == nullptr) return;
    std::FILE* open = ParseStruct->OmrValues.CounterFile;
    ParseStruct->OmrValues = OmrValuesRec{};
    ParseStruct->OmrValues.MarkWidth = 7.5f;
    ParseStruct->OmrValues.MarkHeight = 0.5f;
    ParseStruct->OmrValues.MarkDistance = 4.23f;
    if (open != nullptr) std::fclose(open);
}

void FreeBarcodeAnalyzeList() {
    if (ParseStruct == nullptr) return;
    while (BarcodeAnalyzeRecord* r = ParseStruct->BarcodeAnalyzeList) {
        ParseStruct->BarcodeAnalyzeList = r->Next;
        ts_destroy(r);
    }
}

// The analysis records and report and the font downloads arrive with the
// barcode engine; until then nothing is recorded, no report line is written
// and no file is sent.
BarcodeAnalyzeRecord* BC_Analyze_Headline(BarcodeAnalyzeRecord* record) { return record; }
int barcodeanalyze_renderline(BarcodeAnalyzeRecord*) { return 0; }
int LoadFont2(const char*, std::uint8_t*, std::int32_t) { return 0; }
ParseStructRec* barcodeanalyze_check_and_add_selection_seq(ParseStructRec* parse) { return parse; }

}  // namespace qor
