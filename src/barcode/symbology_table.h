// The one table of symbologies: each barcode type code with its logged name,
// internal kind, the character range its data may hold, how its readable
// line is set, the operation that draws it and the defaults the request and
// the linear engine fill in for it. The request front end, the linear engine,
// the filter's range test, the barcode-font report and the emulations'
// barcode paths all read it.
#pragma once

#include <cstdint>
#include <span>

#include "barcode/symbology_kind.h"

namespace qor {

// Type codes of the module command set (24600 to 24899).
namespace barcode_code {
inline constexpr std::uint32_t kUpcA = 24600;
inline constexpr std::uint32_t kUpcAAddOn2 = 24601;
inline constexpr std::uint32_t kUpcAAddOn5 = 24602;
inline constexpr std::uint32_t kUpcE = 24610;
inline constexpr std::uint32_t kUpcEAddOn2 = 24611;
inline constexpr std::uint32_t kUpcEAddOn5 = 24612;
inline constexpr std::uint32_t kEan8 = 24620;
inline constexpr std::uint32_t kEan8AddOn2 = 24621;
inline constexpr std::uint32_t kEan8AddOn5 = 24622;
inline constexpr std::uint32_t kEan13 = 24630;
inline constexpr std::uint32_t kEan13AddOn2 = 24631;
inline constexpr std::uint32_t kEan13AddOn5 = 24632;
inline constexpr std::uint32_t kInterleaved2of5 = 24640;
inline constexpr std::uint32_t kInterleaved2of5Check = 24641;
inline constexpr std::uint32_t kLeitcode = 24642;
inline constexpr std::uint32_t kIdentcode = 24643;
inline constexpr std::uint32_t kUsps25Digits10 = 24644;
inline constexpr std::uint32_t kUsps25Digits8 = 24645;
inline constexpr std::uint32_t kIndustrial2of5 = 24650;
inline constexpr std::uint32_t kIndustrial2of5Check = 24651;
inline constexpr std::uint32_t kMatrix2of5 = 24660;
inline constexpr std::uint32_t kMatrix2of5Check = 24661;
inline constexpr std::uint32_t kCode39 = 24670;
inline constexpr std::uint32_t kCode39Check = 24671;
inline constexpr std::uint32_t kCode39Blank = 24672;
inline constexpr std::uint32_t kCode39CheckBlank = 24673;
inline constexpr std::uint32_t kCode39Danish = 24675;
inline constexpr std::uint32_t kCode39French = 24676;
inline constexpr std::uint32_t kCode39Extended = 24680;
inline constexpr std::uint32_t kCode39ExtendedCheck = 24681;
inline constexpr std::uint32_t kCode93 = 24690;
inline constexpr std::uint32_t kCode93Check = 24691;
inline constexpr std::uint32_t kCode128 = 24700;
inline constexpr std::uint32_t kCode128A = 24701;
inline constexpr std::uint32_t kCode128B = 24702;
inline constexpr std::uint32_t kCode128C = 24703;
inline constexpr std::uint32_t kCode128C2 = 24704;
inline constexpr std::uint32_t kUccCode128 = 24710;
inline constexpr std::uint32_t kEan128 = 24720;
inline constexpr std::uint32_t kCodabar = 24750;
inline constexpr std::uint32_t kCodabarAim = 24751;
inline constexpr std::uint32_t kMsi = 24760;
inline constexpr std::uint32_t kMsiCheck10 = 24761;
inline constexpr std::uint32_t kMsiCheck1010 = 24762;
inline constexpr std::uint32_t kMsiCheck1110 = 24763;
inline constexpr std::uint32_t kZip5 = 24770;
inline constexpr std::uint32_t kZip9 = 24771;
inline constexpr std::uint32_t kZip11 = 24772;
inline constexpr std::uint32_t kSingapore4State = 24780;
inline constexpr std::uint32_t kFcc37 = 24785;
inline constexpr std::uint32_t kFcc52 = 24786;
inline constexpr std::uint32_t kFcc67 = 24787;
inline constexpr std::uint32_t kFcc37Repl = 24788;
inline constexpr std::uint32_t kRoyalMail = 24790;
inline constexpr std::uint32_t kKix = 24795;
inline constexpr std::uint32_t kMaxicode = 24800;
inline constexpr std::uint32_t kPharmaCentral = 24801;
inline constexpr std::uint32_t kFim = 24802;
inline constexpr std::uint32_t kEanVelo = 24803;
inline constexpr std::uint32_t kUpc128 = 24804;
inline constexpr std::uint32_t kKix2 = 24805;
inline constexpr std::uint32_t kRoyalMail2 = 24806;
inline constexpr std::uint32_t kCode11 = 24810;
inline constexpr std::uint32_t kCode11C = 24811;
inline constexpr std::uint32_t kCode11Check = 24812;
inline constexpr std::uint32_t kCode11Alt = 24817;
inline constexpr std::uint32_t kCode11CAlt = 24818;
inline constexpr std::uint32_t kCode11CheckAlt = 24819;
inline constexpr std::uint32_t kDataMatrix = 24820;
inline constexpr std::uint32_t kFcc37Refi = 24821;
inline constexpr std::uint32_t kFcc67Man = 24822;
inline constexpr std::uint32_t kUpsCode128 = 24823;
inline constexpr std::uint32_t kFcc37Rout = 24824;
inline constexpr std::uint32_t kPdf417 = 24850;
inline constexpr std::uint32_t kQrCode = 24860;
inline constexpr std::uint32_t kQrCode2 = 24861;
inline constexpr std::uint32_t kOmr = 24899;
// Typefaces outside the module set whose kind the request's options choose.
inline constexpr std::uint32_t kRewrittenCode39 = 50000;  // a rewritten font of Code 39 bars
inline constexpr std::uint32_t kHpCode128Bitmap = 50001;
inline constexpr std::uint32_t kCanonCode39 = 50002;
inline constexpr std::uint32_t kCanonCodabar = 50003;
}  // namespace barcode_code

// Error numbers the request front end and the linear engine set (each
// symbology names its own beside its encoder).
namespace barcode_error {
inline constexpr std::uint8_t kBadDirection = 7;
inline constexpr std::uint8_t kUnknownType = 13;
inline constexpr std::uint8_t kTooMuchData = 21;
inline constexpr std::uint8_t kBadElement = 34;  // an element string holds a letter the drawing does not know
}  // namespace barcode_error

struct BCDefStruct;
struct TypeDefaults;

// Draws a linear symbol of the row on the request's context.
using SymbologyOperation = void (*)(BCDefStruct& context);
// Fills the request's geometry for the row before the height becomes mm
// (barcode/type_defaults.h).
using TypeDefaultsRule = void (*)(TypeDefaults& defaults);

// How the linear engine fills one value of the geometry.
enum class Fill : std::uint8_t { kKeep, kIfZero, kSet };

// The geometry the linear engine gives a symbol before its operation runs
// (millimetres; the width grows with the data's length n: base + n * perCharacter).
struct LinearDefaults {
    Fill heightFill = Fill::kKeep;
    float height = 0.0f;
    Fill widthFill = Fill::kKeep;
    float widthBase = 0.0f;
    float widthPerCharacter = 0.0f;
    Fill ratioFill = Fill::kKeep;
    float ratio = 0.0f;
    std::int8_t textMode = -1;  // the readable line's placement set, or -1: the request's
};

// What draws a linear row, with its defaults.
struct LinearSymbology {
    SymbologyOperation draw = nullptr;  // null: not linear, or draws nothing
    LinearDefaults geometry;
    TypeDefaultsRule typeDefaults = nullptr;  // null: not linear
    // The step an error number of the operation comes from, for the log.
    const char* (*errorStep)(std::uint8_t error) = nullptr;
};

// Which fonts a row belongs to: the module set is always known; a maker's
// font only with its switch and symbol set.
enum class SymbologyFamily : std::uint8_t { kModule, kWuk, kHp };

struct SymbologyRow {
    std::uint32_t code;
    const char* name;        // logged after "Barcode type:"; null: the options choose (LookupBarcodeType)
    Kind kind;       // the linear engine's kind; kNone: two-dimensional, the OMR strip, or the options choose
    // The kinds a font's options choose (LookupBarcodeType): for a leading
    // bar-list number of 1, 2, 3 (the maker's fonts), or by the font's own
    // rule (Canon's and HP's bitmap fonts); kNone: kind alone.
    Kind variants[5];
    std::uint8_t first;      // the data's character range
    std::uint8_t last;
    std::uint8_t lengthMode;  // the data's length travels with it
    std::uint8_t ocrB;        // the readable line is set in OCR-B
    SymbologyFamily family;
    const char* symbolSet;  // HP fonts: the symbol set the font needs
    LinearSymbology linear;
};

// The lowest code of the table: the text fonts of a job lie below it and are
// passed over at once.
inline constexpr std::uint32_t kLowestSymbologyCode = 10000;

// The rows, in code order.
std::span<const SymbologyRow> Symbologies();
// The row of a type code, or null.
const SymbologyRow* FindSymbology(std::uint32_t code);
// The row that draws a linear kind (its kind or one of its variants), or null.
const SymbologyRow* SymbologyOfKind(Kind kind);

}  // namespace qor
