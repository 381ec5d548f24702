// TestBarcodeType: the barcode typefaces of the module command set, the
// pseudo typefaces of rewritten fonts and the makers' barcode fonts.
#include "barcode/barcode_font_types.h"

#include "barcode/barcode_font_downloads.h"
#include "barcode/barcode_services.h"
#include "pcl/barcode_requests.h"
#include "pcl/font_selection_record.h"

namespace qor {

namespace {

struct RangeRow {
    std::uint32_t from;
    std::uint32_t to;
    std::uint8_t first;
    std::uint8_t last;
    std::uint8_t lengthMode;
    std::uint8_t ocrB;
};

// The module command set.
constexpr RangeRow kModuleRanges[] = {
    {24600, 24602, '0', '9', 0, 1}, {24610, 24612, '0', '9', 0, 1}, {24620, 24622, '0', '9', 0, 1},
    {24630, 24632, '0', '9', 0, 1}, {24640, 24645, '0', '9', 0, 0}, {24650, 24651, '0', '9', 0, 0},
    {24660, 24661, '0', '9', 0, 0}, {24670, 24671, ' ', 'z', 0, 0}, {24675, 24676, ' ', 'z', 0, 0},
    {24672, 24673, ' ', 'z', 1, 0}, {24690, 24690, ' ', 'z', 1, 0}, {24680, 24681, ' ', 127, 1, 0},
    {24691, 24691, ' ', 127, 1, 0}, {24700, 24702, ' ', 135, 1, 0}, {24720, 24720, ' ', 135, 1, 0},
    {24704, 24704, ' ', 135, 0, 0}, {24710, 24710, ' ', 135, 0, 0}, {24823, 24823, ' ', 135, 0, 0},
    {24750, 24751, '$', 'D', 0, 0}, {24760, 24763, '0', '9', 0, 0}, {24770, 24772, '0', '9', 0, 0},
    {24899, 24899, '0', '9', 0, 0}, {24780, 24780, '0', 'z', 0, 0}, {24806, 24806, '0', 'z', 0, 0},
    {24785, 24788, ' ', 'z', 0, 0}, {24795, 24795, ' ', 'z', 0, 0}, {24805, 24805, ' ', 'z', 0, 0},
    {24821, 24822, ' ', 'z', 0, 0}, {24824, 24824, ' ', 'z', 0, 0}, {24790, 24790, '(', 'z', 0, 0},
    {24800, 24800, 4, 128, 1, 0},   {24801, 24801, '*', '9', 0, 0}, {24802, 24802, 'A', 'D', 0, 0},
    {24803, 24804, '0', '9', 0, 1}, {24810, 24812, '-', '9', 0, 0}, {24817, 24819, '-', '9', 0, 0},
    {24820, 24820, 0, 255, 1, 0},   {24850, 24850, 0, 255, 1, 0},   {24860, 24861, 0, 255, 1, 0},
    // The pseudo typefaces of rewritten fonts, and Lexmark's Code 39 fonts.
    {32772, 32772, '$', '_', 0, 0}, {32774, 32774, '$', '_', 0, 0}, {32777, 32777, '$', '_', 0, 0},
    {50000, 50000, '$', 'Z', 0, 0}, {50001, 50001, 1, 174, 0, 0},   {50002, 50002, ' ', 'z', 0, 0},
    {50003, 50003, '$', 'd', 0, 0},
};

// The maker's barcode fonts (symbol set 10Q).
constexpr RangeRow kWukRanges[] = {
    {10000, 10001, '$', 'Z', 0, 0}, {10003, 10007, '$', 'Z', 0, 0}, {10002, 10002, '$', 'D', 0, 0},
    {15007, 15007, '$', 'D', 0, 0}, {10100, 10101, ' ', 139, 0, 0}, {10250, 10251, '$', 'l', 0, 0},
    {10500, 10501, '0', 'b', 0, 0}, {10750, 10751, '0', 'b', 0, 0}, {12004, 12005, '0', 'b', 0, 0},
    {11000, 11001, '!', 139, 0, 0}, {13000, 13001, '#', 139, 0, 0}, {13010, 13011, '#', 139, 0, 0},
    {13020, 13021, '#', 139, 0, 0}, {13100, 13100, '#', 139, 0, 0},
};

// HP's barcode fonts, each with the symbol set it needs.
struct HpRow {
    std::uint32_t from;
    std::uint32_t to;
    const char* symbolSet;
    std::uint8_t first;
    std::uint8_t last;
};
constexpr HpRow kHpRanges[] = {
    {28673, 28674, "3Y", '!', 172},
    {28676, 28683, "9Y", '$', 'Z'},
    {28685, 28687, "12Y", '!', 174},
    {28688, 28697, "24Y", '!', 170},
};

BarcodeTextRange Found(const RangeRow& r) { return {r.first, r.last, r.lengthMode, r.ocrB}; }

// The lowest typeface of the tables. The text fonts of a job lie below it and
// are passed over at once: the search runs on every typeface selection.
constexpr std::uint32_t LowestTypeface() {
    std::uint32_t low = UINT32_MAX;
    for (const RangeRow& r : kModuleRanges) low = r.from < low ? r.from : low;
    for (const RangeRow& r : kWukRanges) low = r.from < low ? r.from : low;
    for (const HpRow& r : kHpRanges) low = r.from < low ? r.from : low;
    return low;
}
constexpr std::uint32_t kLowestTypeface = LowestTypeface();

// The span of the module command set's typefaces: a text font above the
// lowest typeface of the tables (16602, say) need not walk its rows.
constexpr std::uint32_t kModuleLowest = [] {
    std::uint32_t low = UINT32_MAX;
    for (const RangeRow& r : kModuleRanges) low = r.from < low ? r.from : low;
    return low;
}();
constexpr std::uint32_t kModuleHighest = [] {
    std::uint32_t high = 0;
    for (const RangeRow& r : kModuleRanges) high = r.to > high ? r.to : high;
    return high;
}();

}  // namespace

BarcodeTextRange BarcodeRangeOf(std::uint32_t typeface, std::string_view symbolSet, bool wukFonts, bool hpusFonts) {
    if (typeface < kLowestTypeface) return {};
    if (typeface >= kModuleLowest && typeface <= kModuleHighest) {
        for (const RangeRow& r : kModuleRanges)
            if (typeface >= r.from && typeface <= r.to) return Found(r);
    }
    // The symbol-set text after its first character (ESC).
    const std::string_view set = symbolSet.empty() ? symbolSet : symbolSet.substr(1);
    if (wukFonts && set.find("10Q") != std::string_view::npos) {
        for (const RangeRow& r : kWukRanges)
            if (typeface >= r.from && typeface <= r.to) return Found(r);
    }
    if (hpusFonts) {
        for (const HpRow& r : kHpRanges) {
            if (typeface >= r.from && typeface <= r.to && set.find(r.symbolSet) != std::string_view::npos)
                return {r.first, r.last, 0, 0};
        }
    }
    return {};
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
