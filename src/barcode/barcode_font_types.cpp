// TestBarcodeType: the barcode typefaces of the module command set, the
// pseudo typefaces of rewritten fonts and the makers' barcode fonts.
#include "barcode/barcode_font_types.h"

#include "barcode/barcode_font_downloads.h"
#include "barcode/barcode_services.h"
#include "barcode/filter_calls.h"
#include "barcode/symbology_table.h"
#include "io/font_selection_record.h"

namespace qor {

BarcodeTextRange BarcodeRangeOf(std::uint32_t typeface, std::string_view symbolSet, bool wukFonts, bool hpusFonts) {
    if (typeface < kLowestSymbologyCode) return {};  // a text font: asked on every selection
    const SymbologyRow* row = FindSymbology(typeface);
    if (row == nullptr) return {};
    if (row->family != SymbologyFamily::kModule) {
        // A maker's font under its switch and symbol set (the text after ESC).
        const std::string_view set = symbolSet.empty() ? symbolSet : symbolSet.substr(1);
        const bool wuk = row->family == SymbologyFamily::kWuk;
        if (!(wuk ? wukFonts : hpusFonts)) return {};
        if (set.find(wuk ? "10Q" : row->symbolSet) == std::string_view::npos) return {};
    }
    return {row->first, row->last, row->lengthMode, row->ocrB};
}

// The range of the slot's font, or the font file or rewrite that stands in
// for it (barcode_font_downloads.cpp).
std::int32_t TestBarcodeType(ParseStructRec* state, std::int32_t slot) {
    if (state == nullptr) return 0;
    if (BarcodeAnalyzeMode() != 0 && (BarcodeAnalyzeMaskOf(1) > 31 || BarcodeAnalyzeMaskOf(0) > 31)) {
        barcodeanalyze_check_and_add_selection_seq(state);
        ClearBarcodeAnalyzeMasks();
    }
    const FontSelection& font = BarcodeFontSlot(slot == 0 ? 0 : 1);
    const BarcodeFontSwitches switches = BarcodeSwitches();
    BarcodeTextRange range = BarcodeRangeOf(font.Typeface, font.SymbolSet, switches.wuk == 1, switches.hpus == 1);
    std::int32_t result = 0;
    if (range.last == 0) {
        SetBarcodeTextRange(0, 0, 0);
        result = FontFileOrRewrite(slot == 0 ? 0 : 1);
    } else {
        bool emptied = false;
        result = OcrBReadableFont(slot == 0 ? 0 : 1, range.ocrB != 0, &emptied);
        if (emptied) range = {};
    }
    SetBarcodeTextRange(range.first, range.last, range.lengthMode);
    return result;
}

}  // namespace qor
