#include "barcode/symbology_table.h"

#include <algorithm>
#include <array>

namespace qor {

namespace {

using namespace barcode_code;

constexpr std::uint8_t kAny = 255;  // first and last of the two-dimensional symbols' range

// A row of the module command set.
constexpr SymbologyRow Module(std::uint32_t code, const char* name, std::uint8_t kind, std::uint8_t first,
                              std::uint8_t last, std::uint8_t lengthMode = 0, std::uint8_t ocrB = 0) {
    return {code, name, kind, {0, 0, 0}, first, last, lengthMode, ocrB, SymbologyFamily::kModule, nullptr};
}
// A row of the maker's fonts (symbol set 10Q); byList for the fonts whose
// variant the bar width list chooses.
constexpr SymbologyRow Wuk(std::uint32_t code, const char* name, std::uint8_t kind, std::uint8_t first,
                           std::uint8_t last, std::array<std::uint8_t, 3> byList = {0, 0, 0}) {
    return {code, name, kind, {byList[0], byList[1], byList[2]}, first, last, 0, 0, SymbologyFamily::kWuk, nullptr};
}
constexpr SymbologyRow Hp(std::uint32_t code, const char* name, std::uint8_t kind, const char* symbolSet,
                          std::uint8_t first, std::uint8_t last) {
    return {code, name, kind, {0, 0, 0}, first, last, 0, 0, SymbologyFamily::kHp, symbolSet};
}

constexpr SymbologyRow kRows[] = {
    Module(kUpcA, "UPC A", 23, '0', '9', 0, 1),
    Module(kUpcAAddOn2, "UPC A Addon 2", 27, '0', '9', 0, 1),
    Module(kUpcAAddOn5, "UPC A Addon 5", 31, '0', '9', 0, 1),
    Module(kUpcE, "UPC E", 24, '0', '9', 0, 1),
    Module(kUpcEAddOn2, "UPC E Addon 2", 28, '0', '9', 0, 1),
    Module(kUpcEAddOn5, "UPC E Addon 5", 32, '0', '9', 0, 1),
    Module(kEan8, "EAN 8", 20, '0', '9', 0, 1),
    Module(kEan8AddOn2, "EAN 8 Addon 2", 25, '0', '9', 0, 1),
    Module(kEan8AddOn5, "EAN 8 Addon 5", 29, '0', '9', 0, 1),
    Module(kEan13, "EAN 13", 22, '0', '9', 0, 1),
    Module(kEan13AddOn2, "EAN 13 Addon 2", 26, '0', '9', 0, 1),
    Module(kEan13AddOn5, "EAN 13 Addon 5", 30, '0', '9', 0, 1),
    Module(kInterleaved2of5, "2of5 interleaved", 1, '0', '9'),
    Module(kInterleaved2of5Check, "2of5 interleaved with check sum", 2, '0', '9'),
    Module(kLeitcode, "German postal Leitcode", 3, '0', '9'),
    Module(kIdentcode, "German postal Identcode", 4, '0', '9'),
    Module(kUsps25Digits10, "USPS 25 10 digits", 53, '0', '9'),
    Module(kUsps25Digits8, "USPS 25 8 digits", 54, '0', '9'),
    Module(kIndustrial2of5, "2of5 industry", 9, '0', '9'),
    Module(kIndustrial2of5Check, "2of5 industry with checksum", 10, '0', '9'),
    Module(kMatrix2of5, "2of5 Matrix", 40, '0', '9'),
    Module(kMatrix2of5Check, "2of5 Matrix with checksum", 41, '0', '9'),
    Module(kCode39, "Code 39", 7, ' ', 'z'),
    Module(kCode39Check, "Code 39 with check digit", 8, ' ', 'z'),
    Module(kCode39Blank, "Code 39 blank mode", 50, ' ', 'z', 1),
    Module(kCode39CheckBlank, "Code 39with check digit and blank mode", 51, ' ', 'z', 1),
    Module(kCode39Danish, "Code 39 danish postal", 63, ' ', 'z'),
    Module(kCode39French, "Code 39 french postal", 49, ' ', 'z'),
    Module(kCode39Extended, "Code 39 extended", 11, ' ', 127, 1),
    Module(kCode39ExtendedCheck, "Code 39 extended with check sum", 12, ' ', 127, 1),
    Module(kCode93, "Code 93", 43, ' ', 'z', 1),
    Module(kCode93Check, "Code 93 with check sum", 44, ' ', 127, 1),
    Module(kCode128, "Code 128", 14, ' ', 135, 1),
    Module(kCode128A, "Code 128 Mode A", 15, ' ', 135, 1),
    Module(kCode128B, "Code 128 Mode B", 16, ' ', 135, 1),
    // 24703 is drawn when asked for, but a font selection of it is no barcode font.
    Module(kCode128C, "Code 128 Mode C", 17, 0, 0),
    Module(kCode128C2, "Code 128 Mode C", 17, ' ', 135),
    Module(kUccCode128, "UCC Code 128", 42, ' ', 135),
    Module(kEan128, "EAN 128", 18, ' ', 135, 1),
    Module(kCodabar, "Codabar", 5, '$', 'D'),
    Module(kCodabarAim, "Codabar AIM", 6, '$', 'D'),
    Module(kMsi, "MSI", 33, '0', '9'),
    Module(kMsiCheck10, "MSI Check 10", 34, '0', '9'),
    Module(kMsiCheck1010, "MSI Check 10 10", 35, '0', '9'),
    Module(kMsiCheck1110, "MSI Check 11 10", 36, '0', '9'),
    Module(kZip5, "ZIP 4P5", 47, '0', '9'),
    Module(kZip9, "ZIP 4P9", 46, '0', '9'),
    Module(kZip11, "ZIP 4P11", 45, '0', '9'),
    Module(kSingapore4State, "Singapore 4 state", 64, '0', 'z'),
    Module(kFcc37, "FCC 37", 56, ' ', 'z'),
    Module(kFcc52, "FCC 52 FF Met", 60, ' ', 'z'),
    Module(kFcc67, "FCC 67 FF Met", 61, ' ', 'z'),
    Module(kFcc37Repl, "FCC 37 Repl", 58, ' ', 'z'),
    Module(kRoyalMail, "Royal magesty", 65, '(', 'z'),
    Module(kKix, "KIX", 55, ' ', 'z'),
    Module(kMaxicode, "Maxicode", 0, 4, 128, 1),
    Module(kPharmaCentral, "Pharma central code", 13, '*', '9'),
    Module(kFim, "FIM", 48, 'A', 'D'),
    Module(kEanVelo, "EAN Velo", 21, '0', '9', 0, 1),
    Module(kUpc128, "UPC 128", 52, '0', '9', 0, 1),
    Module(kKix2, "KIX", 55, ' ', 'z'),
    Module(kRoyalMail2, "Royal magesty", 65, '0', 'z'),
    Module(kCode11, "Code 11", 37, '-', '9'),
    Module(kCode11C, "Code 11 C", 38, '-', '9'),
    Module(kCode11Check, "Code 11 with check digit", 39, '-', '9'),
    Module(kCode11Alt, "Code 11", 37, '-', '9'),
    Module(kCode11CAlt, "Code 11 C", 38, '-', '9'),
    Module(kCode11CheckAlt, "Code 11 with check digit", 39, '-', '9'),
    Module(kDataMatrix, "Datamatrix", 0, 0, kAny, 1),
    Module(kFcc37Refi, "FCC 37 Refi", 59, ' ', 'z'),
    Module(kFcc67Man, "FCC 67 Man", 62, ' ', 'z'),
    Module(kUpsCode128, "UPS Code 128", 19, ' ', 135),
    Module(kFcc37Rout, "FCC 37 Rout", 57, ' ', 'z'),
    Module(kPdf417, "PDF 417", 0, 0, kAny, 1),
    Module(kQrCode, "QRCode", 0, 0, kAny, 1),
    Module(kQrCode2, "QRCode", 0, 0, kAny, 1),
    Module(kOmr, "Kandrel OMR Version", 0, '0', '9'),
    // Lexmark's Code 39 fonts.
    Module(32772, "LEXMARK_CODE39_FONT3", 144, '$', '_'),
    Module(32774, "LEXMARK_CODE39_FONT2", 143, '$', '_'),
    Module(32777, "LEXMARK_CODE39_FONT1", 142, '$', '_'),
    // The pseudo typefaces of rewritten fonts; the request's options choose
    // the kind of the last three (LookupBarcodeType).
    Module(kRewrittenCode39, nullptr, 0, '$', 'Z'),
    Module(kHpCode128Bitmap, nullptr, 0, 1, 174),
    Module(kCanonCode39, nullptr, 0, ' ', 'z'),
    Module(kCanonCodabar, nullptr, 0, '$', 'd'),
    // The maker's barcode fonts.
    Wuk(10000, "WUK_3OF9_10000", 80, '$', 'Z'),
    Wuk(10001, "WUK_3OF9_10001", 81, '$', 'Z'),
    Wuk(10002, "WUK_CODABAR_10002", 95, '$', 'D'),
    Wuk(10003, "WUK_3OF9_10006", 88, '$', 'Z', {89, 90, 91}),
    Wuk(10004, "WUK_3OF9_10004", 82, '$', 'Z'),
    Wuk(10005, "WUK_3OF9_10005", 92, '$', 'Z'),
    Wuk(10006, "WUK_3OF9_10006", 83, '$', 'Z', {84, 85, 86}),
    Wuk(10007, "WUK_3OF9_10007", 87, '$', 'Z'),
    Wuk(15007, "WUK_CODABAR_15007", 96, '$', 'D'),
    Wuk(10100, "WUK_EAN_10100_x", 104, ' ', 139, {105, 106, 107}),
    Wuk(10101, "WUK_EAN_10101", 108, ' ', 139),
    Wuk(10250, "WUK_93_10250", 93, '$', 'l'),
    Wuk(10251, "WUK_93_10251", 94, '$', 'l'),
    Wuk(10500, "WUK_25MAT_10500", 99, '0', 'b'),
    Wuk(10501, "WUK_25MAT_10501", 100, '0', 'b'),
    Wuk(10750, "WUK_MSI_10750", 101, '0', 'b'),
    Wuk(10751, "WUK_MSI_10751", 102, '0', 'b'),
    Wuk(11000, "WUK_128_11000", 103, '!', 139),
    Wuk(11001, "WUK_128_11000", 103, '!', 139),
    Wuk(12004, "WUK_25IND_12004", 97, '0', 'b'),
    Wuk(12005, "WUK_25IND_12005", 98, '0', 'b'),
    // 13000 has no symbology of its own: it is recognised and draws nothing.
    Wuk(13000, "WUK_2OF5_13100", 79, '#', 139),
    Wuk(13001, "WUK_2OF5_13101", 67, '#', 139),
    Wuk(13010, "WUK_2OF5_13010", 73, '#', 139, {74, 75, 76}),
    Wuk(13011, "WUK_2OF5_13011", 77, '#', 139),
    Wuk(13020, "WUK_2OF5_13020", 68, '#', 139, {69, 70, 71}),
    Wuk(13021, "WUK_2OF5_13021", 72, '#', 139),
    Wuk(13100, "WUK_2OF5_13100", 78, '#', 139),
    // HP's barcode fonts, each with the symbol set it needs.
    Hp(28673, "HPUS_CODE2of5_28673", 117, "3Y", '!', 172),
    Hp(28674, "HPUS_CODE2of5_28674", 118, "3Y", '!', 172),
    Hp(28676, "HPUS_CODE3of9_28676", 116, "9Y", '$', 'Z'),
    Hp(28677, "HPUS_CODE3of9_28677", 109, "9Y", '$', 'Z'),
    Hp(28678, "HPUS_CODE3of9_28678", 110, "9Y", '$', 'Z'),
    Hp(28679, "HPUS_CODE3of9_28679", 111, "9Y", '$', 'Z'),
    Hp(28680, "HPUS_CODE3of9_28680", 112, "9Y", '$', 'Z'),
    Hp(28681, "HPUS_CODE3of9_28681", 113, "9Y", '$', 'Z'),
    Hp(28682, "HPUS_CODE3of9_28682", 114, "9Y", '$', 'Z'),
    Hp(28683, "HPUS_CODE3of9_28683", 115, "9Y", '$', 'Z'),
    Hp(28685, "HPUS_CODE128TT_28685", 119, "12Y", '!', 174),
    Hp(28686, "HPUS_CODE128TT_28686", 120, "12Y", '!', 174),
    Hp(28687, "HPUS_CODE128TT_28687", 121, "12Y", '!', 174),
    Hp(28688, "HPUS_UPCTT_28688", 122, "24Y", '!', 170),
    Hp(28689, "HPUS_UPCTT_28689", 123, "24Y", '!', 170),
    Hp(28690, "HPUS_UPCTT_28690", 124, "24Y", '!', 170),
    Hp(28691, "HPUS_UPCTT_28691", 125, "24Y", '!', 170),
    Hp(28692, "HPUS_UPCTT_28692", 126, "24Y", '!', 170),
    Hp(28693, "HPUS_UPCTT_28693", 127, "24Y", '!', 170),
    Hp(28694, "HPUS_UPCTT_28694", 128, "24Y", '!', 170),
    Hp(28695, "HPUS_UPCTT_28695", 129, "24Y", '!', 170),
    Hp(28696, "HPUS_UPCTT_28696", 130, "24Y", '!', 170),
    Hp(28697, "HPUS_UPCTT_28697", 131, "24Y", '!', 170),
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
