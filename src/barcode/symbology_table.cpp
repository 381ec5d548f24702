/*
 * Holds one row for each barcode type code and answers two questions: which row belongs to a code,
 * and which row draws a linear kind. A row joins a code to its kind, its byte range and a
 * LinearSymbology, the bundle of draw function, default geometry, type defaults and error step.
 * The rows are written by family, then sorted by code at compile time, and two byte indexes are
 * built over the sorted array. Static assertions stop the build when a new row breaks what the
 * lookups rely on. Nothing is changed at run time, so the lookups need no set-up call.
 */
#include "barcode/symbology_table.h"

#include <algorithm>
#include <array>

#include "barcode/codabar.h"
#include "barcode/code11.h"
#include "barcode/code128.h"
#include "barcode/code39.h"
#include "barcode/code93.h"
#include "barcode/ean_upc.h"
#include "barcode/msi.h"
#include "barcode/postal_codes.h"
#include "barcode/two_of_five.h"
#include "barcode/type_defaults.h"

namespace qor {

namespace {

using namespace barcode_code;

// The largest value of a byte: paired with a first of 0 it makes the range cover each of the 256
// byte values, as in the Datamatrix, PDF 417 and QR rows.
constexpr std::uint8_t kAny = 255;  // first and last of the two-dimensional symbols' range

// The geometry of a symbology that fills height, width and ratio where the
// request left them 0.
constexpr LinearDefaults Sized(float height, float widthBase, float widthPerCharacter, float ratio) {
    // The order of the braces is fill rule and value for the height, fill rule, base and
    // per-character part for the width, fill rule and value for the ratio, then the text mode.
    // Sized(15, 5, 4, 2.5f) thus offers height 15, width parts 5 and 4 and ratio 2.5, each only
    // where the request has 0 there; a height of 30 in the request stays 30.
    return {Fill::kIfZero, height, Fill::kIfZero, widthBase, widthPerCharacter, Fill::kIfZero, ratio, -1};
}
// A ratio set whatever the request said (the postal height codes).
constexpr LinearDefaults RatioSet(float ratio, std::int8_t textMode = -1) {
    // The zeros for height and width carry no meaning here, as their rule is kKeep. Only the ratio
    // is forced, so RatioSet(0.0f) does write a ratio of 0 over the one requested.
    return {Fill::kKeep, 0, Fill::kKeep, 0, 0, Fill::kSet, ratio, textMode};
}
// The barcode fonts of the makers take their geometry from the font and
// print no readable line unless their operation says so.
constexpr LinearDefaults kFontGeometry{Fill::kKeep, 0, Fill::kKeep, 0, 0, Fill::kKeep, 0, 0};

// The linear symbologies of the module set.
constexpr LinearSymbology kInterleaved{DruckeBC2of5int, Sized(15, 5, 4, 2.5f), GeneralDefaults, TwoOfFiveErrorStep};
// Shares its draw function, geometry and error step with the plain interleaved form; only the type
// defaults differ. A change to the sizes of one of the three forms therefore does not reach the
// other two.
constexpr LinearSymbology kUsps10{DruckeBC2of5int, Sized(15, 5, 4, 2.5f), Usps25Digits10Defaults, TwoOfFiveErrorStep};
constexpr LinearSymbology kUsps8{DruckeBC2of5int, Sized(15, 5, 4, 2.5f), Usps25Digits8Defaults, TwoOfFiveErrorStep};
// The width has a base of 40 and no per-character part, which suits Leitcode and Identcode, as
// both have a fixed number of digits.
constexpr LinearSymbology kGermanPostal{DruckeBCPostLeit, Sized(20, 40, 0, 2.5f), GermanPostalDefaults, TwoOfFiveErrorStep};
constexpr LinearSymbology kCodabarForm{DruckeBCCodabar, Sized(20, 5, 3, 2.0f), CodabarDefaults, CodabarErrorStep};
constexpr LinearSymbology kCode39Form{DoBCCode39, Sized(24, 5, 6, 2.5f), GeneralDefaults, Code39ErrorStep};
// In extended Code 39 one character can take two symbols, so both width parts are twice those of
// the plain form: 10 and 12 against 5 and 6.
constexpr LinearSymbology kCode39ExtendedForm{DoBCCode39, Sized(24, 10, 12, 2.5f), GeneralDefaults, Code39ErrorStep};
// Written out in braces because neither helper fits: the height is kept even when it is 0, while
// width and ratio are filled with 77 and 3 only when they are 0.
constexpr LinearSymbology kCode39DanishForm{
    DoBCCode39, {Fill::kKeep, 0, Fill::kIfZero, 77, 0, Fill::kIfZero, 3.0f, -1}, GeneralDefaults, Code39ErrorStep};
// Forces ratio 3 and, unlike the other users of RatioSet, passes a text mode of its own, 1 in
// place of -1. Height and width stay as requested.
constexpr LinearSymbology kCode39FrenchForm{DruckeBCFrench39, RatioSet(3.0f, 1), French39Defaults, Code39ErrorStep};
constexpr LinearSymbology kIndustrial{DruckeBC2of5ind, Sized(15, 5, 4, 2.5f), GeneralDefaults, TwoOfFiveErrorStep};
// The three Code 128 forms have the same draw function, sizes and error step and are told apart by
// their type defaults alone. This one also serves the EAN 128 and UPC 128 rows, so a change here
// reaches those too.
constexpr LinearSymbology kCode128Form{DruckeBC128, Sized(15, 5, 5, 2.0f), NarrowModuleDefaults, Code128ErrorStep};
constexpr LinearSymbology kUccCode128Form{DruckeBC128, Sized(15, 5, 5, 2.0f), UccCode128Defaults, Code128ErrorStep};
constexpr LinearSymbology kUpsCode128Form{DruckeBC128, Sized(15, 5, 5, 2.0f), GeneralDefaults, Code128ErrorStep};
constexpr LinearSymbology kEan8Form{DruckeBCEAN, Sized(23, 23, 0, 2.0f), Ean8Defaults, EanErrorStep};
constexpr LinearSymbology kEanVeloForm{DruckeBCEAN, Sized(23, 23, 0, 2.0f), GeneralDefaults, EanErrorStep};
// Serves the UPC A rows as well as the EAN 13 rows, with and without add-on. Its width base is 32
// against 23 for EAN 8, again with no per-character part, as the add-ons have no geometry of their
// own here.
constexpr LinearSymbology kEan13Form{DruckeBCEAN, Sized(23, 32, 0, 2.0f), Ean13Defaults, EanErrorStep};
constexpr LinearSymbology kUpcEForm{DruckeBCEAN, Sized(23, 32, 0, 2.0f), UpcEDefaults, EanErrorStep};
constexpr LinearSymbology kMsiForm{DruckeBCMSI, Sized(24, 0, 4, 3.0f), NarrowModuleDefaults, MsiErrorStep};
constexpr LinearSymbology kCode11Form{DruckeBCCode11, Sized(23, 0, 3, 3.0f), GeneralDefaults, Code11ErrorStep};
constexpr LinearSymbology kCode93Form{DruckeBCCode93, Sized(23, 0, 1.5f, 3.0f), NarrowModuleDefaults, Code93ErrorStep};
// Height 3.2 and ratio 0 replace the request's values, while the width is left to the request. One
// form covers the 5, 9 and 11 digit rows, which differ in their kind.
constexpr LinearSymbology kZip{
    DruckeBCZIP, {Fill::kSet, 3.2f, Fill::kKeep, 0, 0, Fill::kSet, 0.0f, -1}, ZipDefaults, PostalErrorStep};
// All three measures use kSet, so the height, width and ratio of the request are replaced by 15,
// 13 and 2 here, and the text mode is 0, as for the fonts.
constexpr LinearSymbology kFimForm{
    DruckeFIM, {Fill::kSet, 15, Fill::kSet, 13, 0, Fill::kSet, 2.0f, 0}, GeneralDefaults, PostalErrorStep};
constexpr LinearSymbology kKixForm{DruckeBCKix, RatioSet(0.0f), KixDefaults, PostalErrorStep};
constexpr LinearSymbology kFourStateForm{DruckeBCKix, RatioSet(0.0f), FourStateDefaults, PostalErrorStep};
// Takes the same type defaults as the four-state form above, but has a draw function of its own;
// the KIX form is the reverse case, with a shared draw function and its own defaults.
constexpr LinearSymbology kFcc{Drucke4state, RatioSet(0.0f), FourStateDefaults, PostalErrorStep};

// The barcode fonts: each turns its text into data of its symbology first.
constexpr LinearSymbology kInterleavedFont{DruckeBC2of5intFont, kFontGeometry, GeneralDefaults, TwoOfFiveErrorStep};
// The font forms all use kFontGeometry and the general defaults, so only the draw function and the
// error step vary. The error step is the one that the module form of the same symbology uses: the
// Code 93 font draws with DruckeBCCode93Font but keeps Code93ErrorStep. The zeros in kFontGeometry
// for height, width and ratio are never filled in, because their rules are kKeep.
constexpr LinearSymbology kIndustrialFont{DruckeBC2of5indFont, kFontGeometry, GeneralDefaults, TwoOfFiveErrorStep};
constexpr LinearSymbology kCode39Font{DoBCCode39Font, kFontGeometry, GeneralDefaults, Code39ErrorStep};
constexpr LinearSymbology kCanonCode39Font{DoBCCanonCode39, kFontGeometry, GeneralDefaults, Code39ErrorStep};
constexpr LinearSymbology kLexmarkCode39Font{DoBCLexmarkCode39, kFontGeometry, GeneralDefaults, Code39ErrorStep};
constexpr LinearSymbology kCode93Font{DruckeBCCode93Font, kFontGeometry, GeneralDefaults, Code93ErrorStep};
constexpr LinearSymbology kCodabarFont{DruckeBCCodabarFont, kFontGeometry, GeneralDefaults, CodabarErrorStep};
constexpr LinearSymbology kCanonCodabarFont{DruckeBCCanonCodabar, kFontGeometry, GeneralDefaults, CodabarErrorStep};
constexpr LinearSymbology kMsiFont{DruckeBCMSIFont, kFontGeometry, GeneralDefaults, MsiErrorStep};
constexpr LinearSymbology kCode128Font{DruckeBC128Font, kFontGeometry, GeneralDefaults, Code128ErrorStep};
constexpr LinearSymbology kHpCode128BitmapFont{DruckeBCHpCode128Bitmap, kFontGeometry, GeneralDefaults, Code128ErrorStep};
constexpr LinearSymbology kEanMakerFont{DruckeBCEANMakerFont, kFontGeometry, GeneralDefaults, EanErrorStep};
constexpr LinearSymbology kEanHpFont{DruckeBCEANHpFont, kFontGeometry, GeneralDefaults, EanErrorStep};
// Recognised as a font, but no symbology of its own: draws nothing.
constexpr LinearSymbology kNoSymbology{nullptr, kFontGeometry, GeneralDefaults, nullptr};
// The two-dimensional symbols and the OMR strip have operations of their own.
constexpr LinearSymbology kNotLinear{};

// A slot without a variant must hold kNone, because the index by kind skips that value. Any other
// filler would claim a kind for the row.
constexpr std::array<Kind, 5> kNoVariants = {Kind::kNone, Kind::kNone, Kind::kNone, Kind::kNone, Kind::kNone};

// A row of the module command set.
constexpr SymbologyRow Module(std::uint32_t code, const char* name, Kind kind, const LinearSymbology& linear,
                              std::uint8_t first, std::uint8_t last, std::uint8_t lengthMode = 0, std::uint8_t ocrB = 0,
                              std::array<Kind, 5> variants = kNoVariants) {
    // The last optional arguments are told apart only by position: lengthMode comes first, then
    // ocrB. A row that ends in '0', '9', 0, 1 has lengthMode 0 and ocrB 1, while one that ends in
    // ' ', 127, 1 has lengthMode 1 and ocrB 0. Module rows have a null symbol set.
    return {code,  name, kind, {variants[0], variants[1], variants[2], variants[3], variants[4]}, first, last, lengthMode,
            ocrB,  SymbologyFamily::kModule, nullptr, linear};
}
// A row of the maker's fonts (symbol set 10Q); variants for the fonts whose
// variant the bar width list chooses.
constexpr SymbologyRow Wuk(std::uint32_t code, const char* name, Kind kind, const LinearSymbology& linear,
                           std::uint8_t first, std::uint8_t last,
                           std::array<Kind, 3> byList = {Kind::kNone, Kind::kNone, Kind::kNone}) {
    // Only three variants can be given, and the last two of the row's five slots are padded with
    // kNone. The kind passed separately is the row's own, apart from those three.
    return {code, name, kind, {byList[0], byList[1], byList[2], Kind::kNone, Kind::kNone}, first, last, 0, 0,
            SymbologyFamily::kWuk, nullptr, linear};
}
constexpr SymbologyRow Hp(std::uint32_t code, const char* name, Kind kind, const LinearSymbology& linear,
                          const char* symbolSet, std::uint8_t first, std::uint8_t last) {
    // These rows carry no variants, but they are the ones with a symbol set, such as "9Y" for
    // 28676. The pointer refers to a string literal and stays valid for the whole run.
    return {code, name, kind, {Kind::kNone, Kind::kNone, Kind::kNone, Kind::kNone, Kind::kNone}, first, last, 0, 0,
            SymbologyFamily::kHp, symbolSet, linear};
}

// The order of the rows is free, since they are sorted below. A new row needs a code no other row
// has, and if it reuses a kind, the same drawing as the row that already has it. The range is in
// bytes: ' ' to 'z' is 32 to 122, and some fonts go up to 174, so a plain char that may be signed
// has to be converted before it is compared. The name is null for the four pseudo typefaces, and
// the draw function is null for 13000.
constexpr SymbologyRow kRows[] = {
    Module(kUpcA, "UPC A", Kind::kUpcA, kEan13Form, '0', '9', 0, 1),
    Module(kUpcAAddOn2, "UPC A Addon 2", Kind::kUpcAAddOn2, kEan13Form, '0', '9', 0, 1),
    Module(kUpcAAddOn5, "UPC A Addon 5", Kind::kUpcAAddOn5, kEan13Form, '0', '9', 0, 1),
    Module(kUpcE, "UPC E", Kind::kUpcE, kUpcEForm, '0', '9', 0, 1),
    Module(kUpcEAddOn2, "UPC E Addon 2", Kind::kUpcEAddOn2, kUpcEForm, '0', '9', 0, 1),
    Module(kUpcEAddOn5, "UPC E Addon 5", Kind::kUpcEAddOn5, kUpcEForm, '0', '9', 0, 1),
    Module(kEan8, "EAN 8", Kind::kEan8, kEan8Form, '0', '9', 0, 1),
    Module(kEan8AddOn2, "EAN 8 Addon 2", Kind::kEan8AddOn2, kEan8Form, '0', '9', 0, 1),
    Module(kEan8AddOn5, "EAN 8 Addon 5", Kind::kEan8AddOn5, kEan8Form, '0', '9', 0, 1),
    Module(kEan13, "EAN 13", Kind::kEan13, kEan13Form, '0', '9', 0, 1),
    Module(kEan13AddOn2, "EAN 13 Addon 2", Kind::kEan13AddOn2, kEan13Form, '0', '9', 0, 1),
    Module(kEan13AddOn5, "EAN 13 Addon 5", Kind::kEan13AddOn5, kEan13Form, '0', '9', 0, 1),
    Module(kInterleaved2of5, "2of5 interleaved", Kind::kInterleaved2of5, kInterleaved, '0', '9'),
    Module(kInterleaved2of5Check, "2of5 interleaved with check sum", Kind::kInterleaved2of5Check, kInterleaved, '0', '9'),
    Module(kLeitcode, "German postal Leitcode", Kind::kLeitcode, kGermanPostal, '0', '9'),
    Module(kIdentcode, "German postal Identcode", Kind::kIdentcode, kGermanPostal, '0', '9'),
    Module(kUsps25Digits10, "USPS 25 10 digits", Kind::kUsps25Digits10, kUsps10, '0', '9'),
    Module(kUsps25Digits8, "USPS 25 8 digits", Kind::kUsps25Digits8, kUsps8, '0', '9'),
    Module(kIndustrial2of5, "2of5 industry", Kind::kIndustrial2of5, kIndustrial, '0', '9'),
    Module(kIndustrial2of5Check, "2of5 industry with checksum", Kind::kIndustrial2of5Check, kIndustrial, '0', '9'),
    Module(kMatrix2of5, "2of5 Matrix", Kind::kMatrix2of5, kIndustrial, '0', '9'),
    Module(kMatrix2of5Check, "2of5 Matrix with checksum", Kind::kMatrix2of5Check, kIndustrial, '0', '9'),
    Module(kCode39, "Code 39", Kind::kCode39, kCode39Form, ' ', 'z'),
    Module(kCode39Check, "Code 39 with check digit", Kind::kCode39Check, kCode39Form, ' ', 'z'),
    Module(kCode39Blank, "Code 39 blank mode", Kind::kCode39Blank, kCode39Form, ' ', 'z', 1),
    Module(kCode39CheckBlank, "Code 39with check digit and blank mode", Kind::kCode39CheckBlank, kCode39Form, ' ', 'z', 1),
    Module(kCode39Danish, "Code 39 danish postal", Kind::kCode39Danish, kCode39DanishForm, ' ', 'z'),
    Module(kCode39French, "Code 39 french postal", Kind::kCode39French, kCode39FrenchForm, ' ', 'z'),
    Module(kCode39Extended, "Code 39 extended", Kind::kCode39Extended, kCode39ExtendedForm, ' ', 127, 1),
    Module(kCode39ExtendedCheck, "Code 39 extended with check sum", Kind::kCode39ExtendedCheck, kCode39ExtendedForm, ' ', 127, 1),
    Module(kCode93, "Code 93", Kind::kCode93, kCode93Form, ' ', 'z', 1),
    Module(kCode93Check, "Code 93 with check sum", Kind::kCode93Check, kCode93Form, ' ', 127, 1),
    Module(kCode128, "Code 128", Kind::kCode128, kCode128Form, ' ', 135, 1),
    Module(kCode128A, "Code 128 Mode A", Kind::kCode128A, kCode128Form, ' ', 135, 1),
    Module(kCode128B, "Code 128 Mode B", Kind::kCode128B, kCode128Form, ' ', 135, 1),
    // 24703 is drawn when asked for, but a font selection of it is no barcode font.
    Module(kCode128C, "Code 128 Mode C", Kind::kCode128C, kCode128Form, 0, 0),
    Module(kCode128C2, "Code 128 Mode C", Kind::kCode128C, kCode128Form, ' ', 135),
    Module(kUccCode128, "UCC Code 128", Kind::kUccCode128, kUccCode128Form, ' ', 135),
    Module(kEan128, "EAN 128", Kind::kEan128, kCode128Form, ' ', 135, 1),
    Module(kCodabar, "Codabar", Kind::kCodabar, kCodabarForm, '$', 'D'),
    Module(kCodabarAim, "Codabar AIM", Kind::kCodabarAim, kCodabarForm, '$', 'D'),
    Module(kMsi, "MSI", Kind::kMsi, kMsiForm, '0', '9'),
    Module(kMsiCheck10, "MSI Check 10", Kind::kMsiCheck10, kMsiForm, '0', '9'),
    Module(kMsiCheck1010, "MSI Check 10 10", Kind::kMsiCheck1010, kMsiForm, '0', '9'),
    Module(kMsiCheck1110, "MSI Check 11 10", Kind::kMsiCheck1110, kMsiForm, '0', '9'),
    Module(kZip5, "ZIP 4P5", Kind::kZip5, kZip, '0', '9'),
    Module(kZip9, "ZIP 4P9", Kind::kZip9, kZip, '0', '9'),
    Module(kZip11, "ZIP 4P11", Kind::kZip11, kZip, '0', '9'),
    Module(kSingapore4State, "Singapore 4 state", Kind::kSingapore4State, kFourStateForm, '0', 'z'),
    Module(kFcc37, "FCC 37", Kind::kFcc37, kFcc, ' ', 'z'),
    Module(kFcc52, "FCC 52 FF Met", Kind::kFcc52, kFcc, ' ', 'z'),
    Module(kFcc67, "FCC 67 FF Met", Kind::kFcc67, kFcc, ' ', 'z'),
    Module(kFcc37Repl, "FCC 37 Repl", Kind::kFcc37Repl, kFcc, ' ', 'z'),
    Module(kRoyalMail, "Royal magesty", Kind::kRoyalMail, kFourStateForm, '(', 'z'),
    Module(kKix, "KIX", Kind::kKix, kKixForm, ' ', 'z'),
    Module(kMaxicode, "Maxicode", Kind::kNone, kNotLinear, 4, 128, 1),
    Module(kPharmaCentral, "Pharma central code", Kind::kPharmaCentral, kCode39Form, '*', '9'),
    Module(kFim, "FIM", Kind::kFim, kFimForm, 'A', 'D'),
    Module(kEanVelo, "EAN Velo", Kind::kEanVelo, kEanVeloForm, '0', '9', 0, 1),
    Module(kUpc128, "UPC 128", Kind::kUpc128, kCode128Form, '0', '9', 0, 1),
    Module(kKix2, "KIX", Kind::kKix, kKixForm, ' ', 'z'),
    Module(kRoyalMail2, "Royal magesty", Kind::kRoyalMail, kFourStateForm, '0', 'z'),
    Module(kCode11, "Code 11", Kind::kCode11, kCode11Form, '-', '9'),
    Module(kCode11C, "Code 11 C", Kind::kCode11C, kCode11Form, '-', '9'),
    Module(kCode11Check, "Code 11 with check digit", Kind::kCode11Check, kCode11Form, '-', '9'),
    Module(kCode11Alt, "Code 11", Kind::kCode11, kCode11Form, '-', '9'),
    Module(kCode11CAlt, "Code 11 C", Kind::kCode11C, kCode11Form, '-', '9'),
    Module(kCode11CheckAlt, "Code 11 with check digit", Kind::kCode11Check, kCode11Form, '-', '9'),
    Module(kDataMatrix, "Datamatrix", Kind::kNone, kNotLinear, 0, kAny, 1),
    Module(kFcc37Refi, "FCC 37 Refi", Kind::kFcc37Refi, kFcc, ' ', 'z'),
    Module(kFcc67Man, "FCC 67 Man", Kind::kFcc67Man, kFcc, ' ', 'z'),
    Module(kUpsCode128, "UPS Code 128", Kind::kUpsCode128, kUpsCode128Form, ' ', 135),
    Module(kFcc37Rout, "FCC 37 Rout", Kind::kFcc37Rout, kFcc, ' ', 'z'),
    Module(kPdf417, "PDF 417", Kind::kNone, kNotLinear, 0, kAny, 1),
    Module(kQrCode, "QRCode", Kind::kNone, kNotLinear, 0, kAny, 1),
    Module(kQrCode2, "QRCode", Kind::kNone, kNotLinear, 0, kAny, 1),
    Module(kOmr, "Kandrel OMR Version", Kind::kNone, kNotLinear, '0', '9'),
    // Lexmark's Code 39 fonts.
    Module(32772, "LEXMARK_CODE39_FONT3", Kind::kLexmarkCode39Font3, kLexmarkCode39Font, '$', '_'),
    Module(32774, "LEXMARK_CODE39_FONT2", Kind::kLexmarkCode39Font2, kLexmarkCode39Font, '$', '_'),
    Module(32777, "LEXMARK_CODE39_FONT1", Kind::kLexmarkCode39Font1, kLexmarkCode39Font, '$', '_'),
    // The pseudo typefaces of rewritten fonts; the request's options choose
    // the kind of the last three (LookupBarcodeType).
    Module(kRewrittenCode39, nullptr, Kind::kNone, kNotLinear, '$', 'Z'),
    Module(kHpCode128Bitmap, nullptr, Kind::kNone, kHpCode128BitmapFont, 1, 174, 0, 0, {Kind::kHpCode128Bitmap, Kind::kHpCode128BitmapWide, Kind::kNone, Kind::kNone, Kind::kNone}),
    Module(kCanonCode39, nullptr, Kind::kNone, kCanonCode39Font, ' ', 'z', 0, 0, {Kind::kCanonCode39Font1, Kind::kCanonCode39Font2, Kind::kCanonCode39Font3, Kind::kCanonCode39Font4, Kind::kCanonCode39Font5}),
    Module(kCanonCodabar, nullptr, Kind::kNone, kCanonCodabarFont, '$', 'd', 0, 0, {Kind::kCanonCodabarFont1, Kind::kCanonCodabarFont2, Kind::kCanonCodabarFont3, Kind::kNone, Kind::kNone}),
    // The maker's barcode fonts.
    Wuk(10000, "WUK_3OF9_10000", Kind::kWuk10000, kCode39Font, '$', 'Z'),
    Wuk(10001, "WUK_3OF9_10001", Kind::kWuk10001, kCode39Font, '$', 'Z'),
    Wuk(10002, "WUK_CODABAR_10002", Kind::kWuk10002, kCodabarFont, '$', 'D'),
    Wuk(10003, "WUK_3OF9_10006", Kind::kWuk10003, kCode39Font, '$', 'Z', {Kind::kWuk10003Bars1, Kind::kWuk10003Bars2, Kind::kWuk10003Bars3}),
    Wuk(10004, "WUK_3OF9_10004", Kind::kWuk10004, kCode39Font, '$', 'Z'),
    Wuk(10005, "WUK_3OF9_10005", Kind::kWuk10005, kCode39Font, '$', 'Z'),
    Wuk(10006, "WUK_3OF9_10006", Kind::kWuk10006, kCode39Font, '$', 'Z', {Kind::kWuk10006Bars1, Kind::kWuk10006Bars2, Kind::kWuk10006Bars3}),
    Wuk(10007, "WUK_3OF9_10007", Kind::kWuk10007, kCode39Font, '$', 'Z'),
    Wuk(15007, "WUK_CODABAR_15007", Kind::kWuk15007, kCodabarFont, '$', 'D'),
    Wuk(10100, "WUK_EAN_10100_x", Kind::kWuk10100, kEanMakerFont, ' ', 139, {Kind::kWuk10100Bars1, Kind::kWuk10100Bars2, Kind::kWuk10100Bars3}),
    Wuk(10101, "WUK_EAN_10101", Kind::kWuk10101, kEanMakerFont, ' ', 139),
    Wuk(10250, "WUK_93_10250", Kind::kWuk10250, kCode93Font, '$', 'l'),
    Wuk(10251, "WUK_93_10251", Kind::kWuk10251, kCode93Font, '$', 'l'),
    Wuk(10500, "WUK_25MAT_10500", Kind::kWuk10500, kIndustrialFont, '0', 'b'),
    Wuk(10501, "WUK_25MAT_10501", Kind::kWuk10501, kIndustrialFont, '0', 'b'),
    Wuk(10750, "WUK_MSI_10750", Kind::kWuk10750, kMsiFont, '0', 'b'),
    Wuk(10751, "WUK_MSI_10751", Kind::kWuk10751, kMsiFont, '0', 'b'),
    Wuk(11000, "WUK_128_11000", Kind::kWuk11000, kCode128Font, '!', 139),
    Wuk(11001, "WUK_128_11000", Kind::kWuk11000, kCode128Font, '!', 139),
    Wuk(12004, "WUK_25IND_12004", Kind::kWuk12004, kIndustrialFont, '0', 'b'),
    Wuk(12005, "WUK_25IND_12005", Kind::kWuk12005, kIndustrialFont, '0', 'b'),
    // 13000 has no symbology of its own: it is recognised and draws nothing.
    Wuk(13000, "WUK_2OF5_13100", Kind::kWuk13000, kNoSymbology, '#', 139),
    Wuk(13001, "WUK_2OF5_13101", Kind::kWuk13001, kInterleavedFont, '#', 139),
    Wuk(13010, "WUK_2OF5_13010", Kind::kWuk13010, kInterleavedFont, '#', 139, {Kind::kWuk13010Bars1, Kind::kWuk13010Bars2, Kind::kWuk13010Bars3}),
    Wuk(13011, "WUK_2OF5_13011", Kind::kWuk13011, kInterleavedFont, '#', 139),
    Wuk(13020, "WUK_2OF5_13020", Kind::kWuk13020, kInterleavedFont, '#', 139, {Kind::kWuk13020Bars1, Kind::kWuk13020Bars2, Kind::kWuk13020Bars3}),
    Wuk(13021, "WUK_2OF5_13021", Kind::kWuk13021, kInterleavedFont, '#', 139),
    Wuk(13100, "WUK_2OF5_13100", Kind::kWuk13100, kInterleavedFont, '#', 139),
    // HP's barcode fonts, each with the symbol set it needs.
    Hp(28673, "HPUS_CODE2of5_28673", Kind::kHp28673, kInterleavedFont, "3Y", '!', 172),
    Hp(28674, "HPUS_CODE2of5_28674", Kind::kHp28674, kInterleavedFont, "3Y", '!', 172),
    Hp(28676, "HPUS_CODE3of9_28676", Kind::kHp28676, kCode39Font, "9Y", '$', 'Z'),
    Hp(28677, "HPUS_CODE3of9_28677", Kind::kHp28677, kCode39Font, "9Y", '$', 'Z'),
    Hp(28678, "HPUS_CODE3of9_28678", Kind::kHp28678, kCode39Font, "9Y", '$', 'Z'),
    Hp(28679, "HPUS_CODE3of9_28679", Kind::kHp28679, kCode39Font, "9Y", '$', 'Z'),
    Hp(28680, "HPUS_CODE3of9_28680", Kind::kHp28680, kCode39Font, "9Y", '$', 'Z'),
    Hp(28681, "HPUS_CODE3of9_28681", Kind::kHp28681, kCode39Font, "9Y", '$', 'Z'),
    Hp(28682, "HPUS_CODE3of9_28682", Kind::kHp28682, kCode39Font, "9Y", '$', 'Z'),
    Hp(28683, "HPUS_CODE3of9_28683", Kind::kHp28683, kCode39Font, "9Y", '$', 'Z'),
    Hp(28685, "HPUS_CODE128TT_28685", Kind::kHp28685, kCode128Font, "12Y", '!', 174),
    Hp(28686, "HPUS_CODE128TT_28686", Kind::kHp28686, kCode128Font, "12Y", '!', 174),
    Hp(28687, "HPUS_CODE128TT_28687", Kind::kHp28687, kCode128Font, "12Y", '!', 174),
    Hp(28688, "HPUS_UPCTT_28688", Kind::kHp28688, kEanHpFont, "24Y", '!', 170),
    Hp(28689, "HPUS_UPCTT_28689", Kind::kHp28689, kEanHpFont, "24Y", '!', 170),
    Hp(28690, "HPUS_UPCTT_28690", Kind::kHp28690, kEanHpFont, "24Y", '!', 170),
    Hp(28691, "HPUS_UPCTT_28691", Kind::kHp28691, kEanHpFont, "24Y", '!', 170),
    Hp(28692, "HPUS_UPCTT_28692", Kind::kHp28692, kEanHpFont, "24Y", '!', 170),
    Hp(28693, "HPUS_UPCTT_28693", Kind::kHp28693, kEanHpFont, "24Y", '!', 170),
    Hp(28694, "HPUS_UPCTT_28694", Kind::kHp28694, kEanHpFont, "24Y", '!', 170),
    Hp(28695, "HPUS_UPCTT_28695", Kind::kHp28695, kEanHpFont, "24Y", '!', 170),
    Hp(28696, "HPUS_UPCTT_28696", Kind::kHp28696, kEanHpFont, "24Y", '!', 170),
    Hp(28697, "HPUS_UPCTT_28697", Kind::kHp28697, kEanHpFont, "24Y", '!', 170),
};

// The rows sorted by code, for a binary search: the filter asks on every
// typeface selection.
constexpr auto kByCode = [] {
    // The size comes from kRows, so adding a row needs no count to be changed. The work is done on
    // a copy inside the constant expression, and the program starts with the finished array.
    std::array<SymbologyRow, std::size(kRows)> rows{};
    std::copy(std::begin(kRows), std::end(kRows), rows.begin());
    std::sort(rows.begin(), rows.end(), [](const SymbologyRow& a, const SymbologyRow& b) { return a.code < b.code; });
    return rows;
}();

// Comparing neighbours is enough because the array is sorted, so equal codes would stand side by
// side. The loop starts at 1 so that i - 1 stays inside the array.
constexpr bool CodesAreUnique() {
    for (std::size_t i = 1; i < kByCode.size(); ++i)
        if (kByCode[i - 1].code == kByCode[i].code) return false;
    return true;
}
// With two rows for one code the sort would leave their order open, and a lookup could give only
// one of them; the other would be dead without notice.
static_assert(CodesAreUnique(), "a type code has two rows");
// Ties the constant to the smallest code of the table: a row with a smaller code, or the removal
// of the lowest one, stops the build until the constant follows.
static_assert(kByCode.front().code == kLowestSymbologyCode);

// The module command set, asked for on every barcode font selection and every
// symbol, is found by its code at once: one place in the sorted rows plus 1
// for each code of its span, 0 for a gap.
constexpr std::uint32_t kModuleFirst = kUpcA;
// Both ends belong to the span, hence the + 1 in the size of the index. The last code must not lie
// below the first, as the unsigned difference would wrap to a huge size.
constexpr std::uint32_t kModuleLast = kOmr;
constexpr auto kModuleIndex = [] {
    std::array<std::uint8_t, kModuleLast - kModuleFirst + 1> index{};
    for (std::size_t i = 0; i < kByCode.size(); ++i) {
        const std::uint32_t code = kByCode[i].code;
        // The test looks at the code and not at the family, so any row whose code falls into the
        // span is entered. FindSymbology depends on this, as it does not search further for a code
        // inside the span. The stored value is the place plus 1: place 40 is kept as 41, and the
        // reader takes the 1 off again.
        if (code >= kModuleFirst && code <= kModuleLast) index[code - kModuleFirst] = static_cast<std::uint8_t>(i + 1);
    }
    return index;
}();
// The largest number stored is the row count itself. Past 255 the cast to a byte would wrap, and
// 256 would become 0, which reads as a gap. The index by kind below stores its rows in the same
// way and relies on the same limit.
static_assert(kByCode.size() < 255, "the module index holds a row's place in a byte");

// The row that draws each linear kind: its own or one of its variants. Rows
// that share a kind (two codes of one symbology) must draw it alike.
constexpr std::size_t kKinds = static_cast<std::size_t>(kLastKind) + 1;
// Has a slot for each number from 0 to 144. A slot stays 0 if no row draws that kind: this holds
// for kNone, which is skipped, and for 66, which the numbering leaves out.
constexpr auto kRowOfKind = [] {
    std::array<std::uint8_t, kKinds> index{};
    // The first row to claim a kind keeps it. As the rows are visited in code order, that is the
    // row with the lowest code: codes 11000 and 11001 share kWuk11000, and the index holds the row
    // of 11000.
    auto note = [&](Kind k, std::size_t row) {
        if (k != Kind::kNone && index[static_cast<std::size_t>(k)] == 0)
            index[static_cast<std::size_t>(k)] = static_cast<std::uint8_t>(row + 1);
    };
    for (std::size_t i = 0; i < kByCode.size(); ++i) {
        note(kByCode[i].kind, i);
        // Lets a variant lead back to its row: 10003 is entered under kWuk10003 and under its
        // three Bars kinds. The Canon rows and the HP bitmap row have kNone as their own kind and
        // are found by kind only through this loop.
        for (Kind v : kByCode[i].variants) note(v, i);
    }
    return index;
}();

// Compares field by field, so a field added to LinearDefaults or LinearSymbology must be added
// here too, or a difference in it goes unnoticed. Exact comparison of the floats is right, since
// equal forms come from the same constants.
constexpr bool SameDrawing(const LinearSymbology& a, const LinearSymbology& b) {
    const LinearDefaults& x = a.geometry;
    const LinearDefaults& y = b.geometry;
    return a.draw == b.draw && a.typeDefaults == b.typeDefaults && a.errorStep == b.errorStep &&
           x.heightFill == y.heightFill && x.height == y.height && x.widthFill == y.widthFill &&
           x.widthBase == y.widthBase && x.widthPerCharacter == y.widthPerCharacter && x.ratioFill == y.ratioFill &&
           x.ratio == y.ratio && x.textMode == y.textMode;
}

// Compares each row with the one the index chose for its kind. Name, byte range and lengthMode are
// left out on purpose of the rule: the two Royal Mail rows begin at '(' and at '0' and still pass,
// as both use kFourStateForm.
constexpr bool KindsDrawOneWay() {
    for (const SymbologyRow& row : kByCode) {
        if (row.kind == Kind::kNone) continue;
        // Cannot be 0 here, since the index has entered the own kind of each row unless it is
        // kNone, and those rows were skipped just before. So at - 1 is a valid place.
        const std::uint8_t at = kRowOfKind[static_cast<std::size_t>(row.kind)];
        if (!SameDrawing(kByCode[at - 1].linear, row.linear)) return false;
    }
    return true;
}
// SymbologyOfKind can return only one row per kind. If two rows of a kind differed in drawing, a
// symbol asked for by one code could be drawn with the form of the other.
static_assert(KindsDrawOneWay(), "two rows of one kind draw it differently");

}  // namespace

// The view is in code order, not in the order the rows are written above, and it stays valid for
// the whole run because the array is static.
std::span<const SymbologyRow> Symbologies() { return kByCode; }

// Returns the row that draws a kind, or null for kNone and for a number no row uses. For a variant
// the result is the row that lists it, so its kind field may differ from the one asked for:
// kWuk10003Bars1 gives the row whose kind is kWuk10003. Where codes share a kind, the code, name
// and range are those of the lowest code.
const SymbologyRow* SymbologyOfKind(Kind kind) {
    const auto k = static_cast<std::size_t>(kind);
    // The bound is tested first because the enum rests on a byte and could hold a number up to
    // 255, while the index ends at 144.
    if (k >= kKinds || kRowOfKind[k] == 0) return nullptr;
    return &kByCode[kRowOfKind[k] - 1];
}

// Returns the row of a type code, or null if there is none. A row found is not always drawable as
// a linear symbol: 13000 has a null draw function, so a caller has to test that before calling it.
const SymbologyRow* FindSymbology(std::uint32_t code) {
    if (code >= kModuleFirst && code <= kModuleLast) {
        const std::uint8_t at = kModuleIndex[code - kModuleFirst];
        // A 0 is final: the index knows every row in the span, so no search follows. The pointer
        // leads into the static array and must not be freed.
        return at != 0 ? &kByCode[at - 1] : nullptr;
    }
    // The search needs the order made by the sort above. It yields the first row whose code is not
    // below the one asked for, which for an unknown code is the next higher row or the end.
    const auto* it = std::lower_bound(kByCode.begin(), kByCode.end(), code,
                                      [](const SymbologyRow& row, std::uint32_t c) { return row.code < c; });
    // The test for the end must come first, because a code above the last row leaves nothing to
    // read. The second test turns away the next higher row that an unknown code lands on.
    return it != kByCode.end() && it->code == code ? &*it : nullptr;
}

}  // namespace qor
