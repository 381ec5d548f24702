#include "barcode/symbology_table.h"

#include <algorithm>
#include <array>

namespace qor {

namespace {

using namespace barcode_code;

constexpr std::uint8_t kAny = 255;  // first and last of the two-dimensional symbols' range

// A row of the module command set.
constexpr SymbologyRow Module(std::uint32_t code, const char* name, Kind kind, std::uint8_t first,
                              std::uint8_t last, std::uint8_t lengthMode = 0, std::uint8_t ocrB = 0) {
    return {code, name, kind, {Kind::kNone, Kind::kNone, Kind::kNone}, first, last, lengthMode, ocrB, SymbologyFamily::kModule, nullptr};
}
// A row of the maker's fonts (symbol set 10Q); byList for the fonts whose
// variant the bar width list chooses.
constexpr SymbologyRow Wuk(std::uint32_t code, const char* name, Kind kind, std::uint8_t first, std::uint8_t last,
                           std::array<Kind, 3> byList = {Kind::kNone, Kind::kNone, Kind::kNone}) {
    return {code, name, kind, {byList[0], byList[1], byList[2]}, first, last, 0, 0, SymbologyFamily::kWuk, nullptr};
}
constexpr SymbologyRow Hp(std::uint32_t code, const char* name, Kind kind, const char* symbolSet, std::uint8_t first,
                          std::uint8_t last) {
    return {code, name, kind, {Kind::kNone, Kind::kNone, Kind::kNone}, first, last, 0, 0, SymbologyFamily::kHp, symbolSet};
}

constexpr SymbologyRow kRows[] = {
    Module(kUpcA, "UPC A", Kind::kUpcA, '0', '9', 0, 1),
    Module(kUpcAAddOn2, "UPC A Addon 2", Kind::kUpcAAddOn2, '0', '9', 0, 1),
    Module(kUpcAAddOn5, "UPC A Addon 5", Kind::kUpcAAddOn5, '0', '9', 0, 1),
    Module(kUpcE, "UPC E", Kind::kUpcE, '0', '9', 0, 1),
    Module(kUpcEAddOn2, "UPC E Addon 2", Kind::kUpcEAddOn2, '0', '9', 0, 1),
    Module(kUpcEAddOn5, "UPC E Addon 5", Kind::kUpcEAddOn5, '0', '9', 0, 1),
    Module(kEan8, "EAN 8", Kind::kEan8, '0', '9', 0, 1),
    Module(kEan8AddOn2, "EAN 8 Addon 2", Kind::kEan8AddOn2, '0', '9', 0, 1),
    Module(kEan8AddOn5, "EAN 8 Addon 5", Kind::kEan8AddOn5, '0', '9', 0, 1),
    Module(kEan13, "EAN 13", Kind::kEan13, '0', '9', 0, 1),
    Module(kEan13AddOn2, "EAN 13 Addon 2", Kind::kEan13AddOn2, '0', '9', 0, 1),
    Module(kEan13AddOn5, "EAN 13 Addon 5", Kind::kEan13AddOn5, '0', '9', 0, 1),
    Module(kInterleaved2of5, "2of5 interleaved", Kind::kInterleaved2of5, '0', '9'),
    Module(kInterleaved2of5Check, "2of5 interleaved with check sum", Kind::kInterleaved2of5Check, '0', '9'),
    Module(kLeitcode, "German postal Leitcode", Kind::kLeitcode, '0', '9'),
    Module(kIdentcode, "German postal Identcode", Kind::kIdentcode, '0', '9'),
    Module(kUsps25Digits10, "USPS 25 10 digits", Kind::kUsps25Digits10, '0', '9'),
    Module(kUsps25Digits8, "USPS 25 8 digits", Kind::kUsps25Digits8, '0', '9'),
    Module(kIndustrial2of5, "2of5 industry", Kind::kIndustrial2of5, '0', '9'),
    Module(kIndustrial2of5Check, "2of5 industry with checksum", Kind::kIndustrial2of5Check, '0', '9'),
    Module(kMatrix2of5, "2of5 Matrix", Kind::kMatrix2of5, '0', '9'),
    Module(kMatrix2of5Check, "2of5 Matrix with checksum", Kind::kMatrix2of5Check, '0', '9'),
    Module(kCode39, "Code 39", Kind::kCode39, ' ', 'z'),
    Module(kCode39Check, "Code 39 with check digit", Kind::kCode39Check, ' ', 'z'),
    Module(kCode39Blank, "Code 39 blank mode", Kind::kCode39Blank, ' ', 'z', 1),
    Module(kCode39CheckBlank, "Code 39with check digit and blank mode", Kind::kCode39CheckBlank, ' ', 'z', 1),
    Module(kCode39Danish, "Code 39 danish postal", Kind::kCode39Danish, ' ', 'z'),
    Module(kCode39French, "Code 39 french postal", Kind::kCode39French, ' ', 'z'),
    Module(kCode39Extended, "Code 39 extended", Kind::kCode39Extended, ' ', 127, 1),
    Module(kCode39ExtendedCheck, "Code 39 extended with check sum", Kind::kCode39ExtendedCheck, ' ', 127, 1),
    Module(kCode93, "Code 93", Kind::kCode93, ' ', 'z', 1),
    Module(kCode93Check, "Code 93 with check sum", Kind::kCode93Check, ' ', 127, 1),
    Module(kCode128, "Code 128", Kind::kCode128, ' ', 135, 1),
    Module(kCode128A, "Code 128 Mode A", Kind::kCode128A, ' ', 135, 1),
    Module(kCode128B, "Code 128 Mode B", Kind::kCode128B, ' ', 135, 1),
    // 24703 is drawn when asked for, but a font selection of it is no barcode font.
    Module(kCode128C, "Code 128 Mode C", Kind::kCode128C, 0, 0),
    Module(kCode128C2, "Code 128 Mode C", Kind::kCode128C, ' ', 135),
    Module(kUccCode128, "UCC Code 128", Kind::kUccCode128, ' ', 135),
    Module(kEan128, "EAN 128", Kind::kEan128, ' ', 135, 1),
    Module(kCodabar, "Codabar", Kind::kCodabar, '$', 'D'),
    Module(kCodabarAim, "Codabar AIM", Kind::kCodabarAim, '$', 'D'),
    Module(kMsi, "MSI", Kind::kMsi, '0', '9'),
    Module(kMsiCheck10, "MSI Check 10", Kind::kMsiCheck10, '0', '9'),
    Module(kMsiCheck1010, "MSI Check 10 10", Kind::kMsiCheck1010, '0', '9'),
    Module(kMsiCheck1110, "MSI Check 11 10", Kind::kMsiCheck1110, '0', '9'),
    Module(kZip5, "ZIP 4P5", Kind::kZip5, '0', '9'),
    Module(kZip9, "ZIP 4P9", Kind::kZip9, '0', '9'),
    Module(kZip11, "ZIP 4P11", Kind::kZip11, '0', '9'),
    Module(kSingapore4State, "Singapore 4 state", Kind::kSingapore4State, '0', 'z'),
    Module(kFcc37, "FCC 37", Kind::kFcc37, ' ', 'z'),
    Module(kFcc52, "FCC 52 FF Met", Kind::kFcc52, ' ', 'z'),
    Module(kFcc67, "FCC 67 FF Met", Kind::kFcc67, ' ', 'z'),
    Module(kFcc37Repl, "FCC 37 Repl", Kind::kFcc37Repl, ' ', 'z'),
    Module(kRoyalMail, "Royal magesty", Kind::kRoyalMail, '(', 'z'),
    Module(kKix, "KIX", Kind::kKix, ' ', 'z'),
    Module(kMaxicode, "Maxicode", Kind::kNone, 4, 128, 1),
    Module(kPharmaCentral, "Pharma central code", Kind::kPharmaCentral, '*', '9'),
    Module(kFim, "FIM", Kind::kFim, 'A', 'D'),
    Module(kEanVelo, "EAN Velo", Kind::kEanVelo, '0', '9', 0, 1),
    Module(kUpc128, "UPC 128", Kind::kUpc128, '0', '9', 0, 1),
    Module(kKix2, "KIX", Kind::kKix, ' ', 'z'),
    Module(kRoyalMail2, "Royal magesty", Kind::kRoyalMail, '0', 'z'),
    Module(kCode11, "Code 11", Kind::kCode11, '-', '9'),
    Module(kCode11C, "Code 11 C", Kind::kCode11C, '-', '9'),
    Module(kCode11Check, "Code 11 with check digit", Kind::kCode11Check, '-', '9'),
    Module(kCode11Alt, "Code 11", Kind::kCode11, '-', '9'),
    Module(kCode11CAlt, "Code 11 C", Kind::kCode11C, '-', '9'),
    Module(kCode11CheckAlt, "Code 11 with check digit", Kind::kCode11Check, '-', '9'),
    Module(kDataMatrix, "Datamatrix", Kind::kNone, 0, kAny, 1),
    Module(kFcc37Refi, "FCC 37 Refi", Kind::kFcc37Refi, ' ', 'z'),
    Module(kFcc67Man, "FCC 67 Man", Kind::kFcc67Man, ' ', 'z'),
    Module(kUpsCode128, "UPS Code 128", Kind::kUpsCode128, ' ', 135),
    Module(kFcc37Rout, "FCC 37 Rout", Kind::kFcc37Rout, ' ', 'z'),
    Module(kPdf417, "PDF 417", Kind::kNone, 0, kAny, 1),
    Module(kQrCode, "QRCode", Kind::kNone, 0, kAny, 1),
    Module(kQrCode2, "QRCode", Kind::kNone, 0, kAny, 1),
    Module(kOmr, "Kandrel OMR Version", Kind::kNone, '0', '9'),
    // Lexmark's Code 39 fonts.
    Module(32772, "LEXMARK_CODE39_FONT3", Kind::kLexmarkCode39Font3, '$', '_'),
    Module(32774, "LEXMARK_CODE39_FONT2", Kind::kLexmarkCode39Font2, '$', '_'),
    Module(32777, "LEXMARK_CODE39_FONT1", Kind::kLexmarkCode39Font1, '$', '_'),
    // The pseudo typefaces of rewritten fonts; the request's options choose
    // the kind of the last three (LookupBarcodeType).
    Module(kRewrittenCode39, nullptr, Kind::kNone, '$', 'Z'),
    Module(kHpCode128Bitmap, nullptr, Kind::kNone, 1, 174),
    Module(kCanonCode39, nullptr, Kind::kNone, ' ', 'z'),
    Module(kCanonCodabar, nullptr, Kind::kNone, '$', 'd'),
    // The maker's barcode fonts.
    Wuk(10000, "WUK_3OF9_10000", Kind::kWuk10000, '$', 'Z'),
    Wuk(10001, "WUK_3OF9_10001", Kind::kWuk10001, '$', 'Z'),
    Wuk(10002, "WUK_CODABAR_10002", Kind::kWuk10002, '$', 'D'),
    Wuk(10003, "WUK_3OF9_10006", Kind::kWuk10003, '$', 'Z', {Kind::kWuk10003Bars1, Kind::kWuk10003Bars2, Kind::kWuk10003Bars3}),
    Wuk(10004, "WUK_3OF9_10004", Kind::kWuk10004, '$', 'Z'),
    Wuk(10005, "WUK_3OF9_10005", Kind::kWuk10005, '$', 'Z'),
    Wuk(10006, "WUK_3OF9_10006", Kind::kWuk10006, '$', 'Z', {Kind::kWuk10006Bars1, Kind::kWuk10006Bars2, Kind::kWuk10006Bars3}),
    Wuk(10007, "WUK_3OF9_10007", Kind::kWuk10007, '$', 'Z'),
    Wuk(15007, "WUK_CODABAR_15007", Kind::kWuk15007, '$', 'D'),
    Wuk(10100, "WUK_EAN_10100_x", Kind::kWuk10100, ' ', 139, {Kind::kWuk10100Bars1, Kind::kWuk10100Bars2, Kind::kWuk10100Bars3}),
    Wuk(10101, "WUK_EAN_10101", Kind::kWuk10101, ' ', 139),
    Wuk(10250, "WUK_93_10250", Kind::kWuk10250, '$', 'l'),
    Wuk(10251, "WUK_93_10251", Kind::kWuk10251, '$', 'l'),
    Wuk(10500, "WUK_25MAT_10500", Kind::kWuk10500, '0', 'b'),
    Wuk(10501, "WUK_25MAT_10501", Kind::kWuk10501, '0', 'b'),
    Wuk(10750, "WUK_MSI_10750", Kind::kWuk10750, '0', 'b'),
    Wuk(10751, "WUK_MSI_10751", Kind::kWuk10751, '0', 'b'),
    Wuk(11000, "WUK_128_11000", Kind::kWuk11000, '!', 139),
    Wuk(11001, "WUK_128_11000", Kind::kWuk11000, '!', 139),
    Wuk(12004, "WUK_25IND_12004", Kind::kWuk12004, '0', 'b'),
    Wuk(12005, "WUK_25IND_12005", Kind::kWuk12005, '0', 'b'),
    // 13000 has no symbology of its own: it is recognised and draws nothing.
    Wuk(13000, "WUK_2OF5_13100", Kind::kWuk13000, '#', 139),
    Wuk(13001, "WUK_2OF5_13101", Kind::kWuk13001, '#', 139),
    Wuk(13010, "WUK_2OF5_13010", Kind::kWuk13010, '#', 139, {Kind::kWuk13010Bars1, Kind::kWuk13010Bars2, Kind::kWuk13010Bars3}),
    Wuk(13011, "WUK_2OF5_13011", Kind::kWuk13011, '#', 139),
    Wuk(13020, "WUK_2OF5_13020", Kind::kWuk13020, '#', 139, {Kind::kWuk13020Bars1, Kind::kWuk13020Bars2, Kind::kWuk13020Bars3}),
    Wuk(13021, "WUK_2OF5_13021", Kind::kWuk13021, '#', 139),
    Wuk(13100, "WUK_2OF5_13100", Kind::kWuk13100, '#', 139),
    // HP's barcode fonts, each with the symbol set it needs.
    Hp(28673, "HPUS_CODE2of5_28673", Kind::kHp28673, "3Y", '!', 172),
    Hp(28674, "HPUS_CODE2of5_28674", Kind::kHp28674, "3Y", '!', 172),
    Hp(28676, "HPUS_CODE3of9_28676", Kind::kHp28676, "9Y", '$', 'Z'),
    Hp(28677, "HPUS_CODE3of9_28677", Kind::kHp28677, "9Y", '$', 'Z'),
    Hp(28678, "HPUS_CODE3of9_28678", Kind::kHp28678, "9Y", '$', 'Z'),
    Hp(28679, "HPUS_CODE3of9_28679", Kind::kHp28679, "9Y", '$', 'Z'),
    Hp(28680, "HPUS_CODE3of9_28680", Kind::kHp28680, "9Y", '$', 'Z'),
    Hp(28681, "HPUS_CODE3of9_28681", Kind::kHp28681, "9Y", '$', 'Z'),
    Hp(28682, "HPUS_CODE3of9_28682", Kind::kHp28682, "9Y", '$', 'Z'),
    Hp(28683, "HPUS_CODE3of9_28683", Kind::kHp28683, "9Y", '$', 'Z'),
    Hp(28685, "HPUS_CODE128TT_28685", Kind::kHp28685, "12Y", '!', 174),
    Hp(28686, "HPUS_CODE128TT_28686", Kind::kHp28686, "12Y", '!', 174),
    Hp(28687, "HPUS_CODE128TT_28687", Kind::kHp28687, "12Y", '!', 174),
    Hp(28688, "HPUS_UPCTT_28688", Kind::kHp28688, "24Y", '!', 170),
    Hp(28689, "HPUS_UPCTT_28689", Kind::kHp28689, "24Y", '!', 170),
    Hp(28690, "HPUS_UPCTT_28690", Kind::kHp28690, "24Y", '!', 170),
    Hp(28691, "HPUS_UPCTT_28691", Kind::kHp28691, "24Y", '!', 170),
    Hp(28692, "HPUS_UPCTT_28692", Kind::kHp28692, "24Y", '!', 170),
    Hp(28693, "HPUS_UPCTT_28693", Kind::kHp28693, "24Y", '!', 170),
    Hp(28694, "HPUS_UPCTT_28694", Kind::kHp28694, "24Y", '!', 170),
    Hp(28695, "HPUS_UPCTT_28695", Kind::kHp28695, "24Y", '!', 170),
    Hp(28696, "HPUS_UPCTT_28696", Kind::kHp28696, "24Y", '!', 170),
    Hp(28697, "HPUS_UPCTT_28697", Kind::kHp28697, "24Y", '!', 170),
};

// The rows sorted by code, for a binary search: the filter asks on every
// typeface selection.
constexpr auto kByCode = [] {
    std::array<SymbologyRow, std::size(kRows)> rows{};
    std::copy(std::begin(kRows), std::end(kRows), rows.begin());
    std::sort(rows.begin(), rows.end(), [](const SymbologyRow& a, const SymbologyRow& b) { return a.code < b.code; });
    return rows;
}();

constexpr bool CodesAreUnique() {
    for (std::size_t i = 1; i < kByCode.size(); ++i)
        if (kByCode[i - 1].code == kByCode[i].code) return false;
    return true;
}
static_assert(CodesAreUnique(), "a type code has two rows");
static_assert(kByCode.front().code == kLowestSymbologyCode);

// The module command set, asked for on every barcode font selection and every
// symbol, is found by its code at once: one place in the sorted rows plus 1
// for each code of its span, 0 for a gap.
constexpr std::uint32_t kModuleFirst = kUpcA;
constexpr std::uint32_t kModuleLast = kOmr;
constexpr auto kModuleIndex = [] {
    std::array<std::uint8_t, kModuleLast - kModuleFirst + 1> index{};
    for (std::size_t i = 0; i < kByCode.size(); ++i) {
        const std::uint32_t code = kByCode[i].code;
        if (code >= kModuleFirst && code <= kModuleLast) index[code - kModuleFirst] = static_cast<std::uint8_t>(i + 1);
    }
    return index;
}();
static_assert(kByCode.size() < 255, "the module index holds a row's place in a byte");

}  // namespace

std::span<const SymbologyRow> Symbologies() { return kByCode; }

const SymbologyRow* FindSymbology(std::uint32_t code) {
    if (code >= kModuleFirst && code <= kModuleLast) {
        const std::uint8_t at = kModuleIndex[code - kModuleFirst];
        return at != 0 ? &kByCode[at - 1] : nullptr;
    }
    const auto* it = std::lower_bound(kByCode.begin(), kByCode.end(), code,
                                      [](const SymbologyRow& row, std::uint32_t c) { return row.code < c; });
    return it != kByCode.end() && it->code == code ? &*it : nullptr;
}

}  // namespace qor
