#include "barcode/barcode_services.h"

#include "barcode/barcode_fields.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "pcl/font_selection_record.h"
#include "pcl/handler_support.h"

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

std::int32_t OmrPageSide() { return BarcodeParse().OmrValues.PageSide; }

void RaiseOmrReadPageCounter() {
    std::int32_t& counter = BarcodeParse().OmrValues.ReadPageCounter;
    if (counter != 0) ++counter;
}

void SetOmrPageCount(std::int32_t count) { BarcodeParse().OmrValues.OmrPageCount = count; }

void InitOmrValues() {
    if (ParseStruct == nullptr) return;
    std::FILE* open = BarcodeParse().OmrValues.CounterFile;
    BarcodeParse().OmrValues = OmrValuesRec{};
    BarcodeParse().OmrValues.MarkWidth = 7.5f;
    BarcodeParse().OmrValues.MarkHeight = 0.5f;
    BarcodeParse().OmrValues.MarkDistance = 4.23f;
    if (open != nullptr) std::fclose(open);
}

void FreeBarcodeAnalyzeList() {
    if (ParseStruct == nullptr) return;
    while (BarcodeAnalyzeRecord* r = BarcodeParse().BarcodeAnalyzeList) {
        BarcodeParse().BarcodeAnalyzeList = r->Next;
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

namespace {

// Sends a font file once per cycle; a load made inside a macro is sent again.
void SendOnce(const char* fileName, std::uint32_t bit) {
    std::uint32_t& sent = BarcodeParse().BitmapFontsSent;
    if (sent & bit) return;
    std::uint8_t state = 0;
    if (LoadFont2(fileName, &state, 0) != 0 && state == 1) sent |= bit;
}


}  // namespace

void LoadOcrFontBitmapped() {
    if (ParseStruct == nullptr) return;
    switch (SequenceLongValue('o')) {
        case 0:
            SendOnce("ocra_bit.mac", 0x1);
            break;
        case 1:
            SendOnce("ocrb_bit.mac", 0x2);
            break;
        default:
            break;
    }
}

void Load39EANFontBitmapped() {
    if (ParseStruct == nullptr) return;
    switch (SequenceLongValue('y')) {
        case 0:
            SendOnce("bc_39_4.mac", 0x4);
            SendOnce("bc_39_8.mac", 0x8);
            break;
        case 8:
            SendOnce("upc4.mac", 0x10);
            SendOnce("upc8.mac", 0x20);
            break;
        case 15:
            SendOnce("usps_zip.mac", 0x40);
            break;
        default:
            break;
    }
}

}  // namespace qor
