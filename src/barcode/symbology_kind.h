// The internal kinds of the linear engine: what a type code is drawn as. The
// table of symbologies gives each code its kind; the engine's dispatch, the
// encoders and the readable line choose by it. A maker's font has a kind of
// its own, as its geometry and its text differ from the module set's.
#pragma once

#include <cstdint>

namespace qor {

enum class Kind : std::uint8_t {
    kNone = 0,  // two-dimensional symbols and the OMR strip: no linear kind
    // The module command set.
    kInterleaved2of5 = 1,
    kInterleaved2of5Check = 2,
    kLeitcode = 3,
    kIdentcode = 4,
    kCodabar = 5,
    kCodabarAim = 6,
    kCode39 = 7,
    kCode39Check = 8,
    kIndustrial2of5 = 9,
    kIndustrial2of5Check = 10,
    kCode39Extended = 11,
    kCode39ExtendedCheck = 12,
    kPharmaCentral = 13,
    kCode128 = 14,
    kCode128A = 15,
    kCode128B = 16,
    kCode128C = 17,
    kEan128 = 18,
    kUpsCode128 = 19,
    kEan8 = 20,
    kEanVelo = 21,
    kEan13 = 22,
    kUpcA = 23,
    kUpcE = 24,
    kEan8AddOn2 = 25,
    kEan13AddOn2 = 26,
    kUpcAAddOn2 = 27,
    kUpcEAddOn2 = 28,
    kEan8AddOn5 = 29,
    kEan13AddOn5 = 30,
    kUpcAAddOn5 = 31,
    kUpcEAddOn5 = 32,
    kMsi = 33,
    kMsiCheck10 = 34,
    kMsiCheck1010 = 35,
    kMsiCheck1110 = 36,
    kCode11 = 37,
    kCode11C = 38,
    kCode11Check = 39,
    kMatrix2of5 = 40,
    kMatrix2of5Check = 41,
    kUccCode128 = 42,
    kCode93 = 43,
    kCode93Check = 44,
    kZip11 = 45,
    kZip9 = 46,
    kZip5 = 47,
    kFim = 48,
    kCode39French = 49,
    kCode39Blank = 50,
    kCode39CheckBlank = 51,
    kUpc128 = 52,
    kUsps25Digits10 = 53,
    kUsps25Digits8 = 54,
    kKix = 55,
    kFcc37 = 56,
    kFcc37Rout = 57,
    kFcc37Repl = 58,
    kFcc37Refi = 59,
    kFcc52 = 60,
    kFcc67 = 61,
    kFcc67Man = 62,
    kCode39Danish = 63,
    kSingapore4State = 64,
    kRoyalMail = 65,
    // The maker's fonts (symbol set 10Q), named by their type code; a variant
    // that the bar width list chooses by its number.
    kWuk13001 = 67,  // interleaved 2 of 5 fonts: 67 to 78
    kWuk13020 = 68,
    kWuk13020Bars1 = 69,
    kWuk13020Bars2 = 70,
    kWuk13020Bars3 = 71,
    kWuk13021 = 72,
    kWuk13010 = 73,
    kWuk13010Bars1 = 74,
    kWuk13010Bars2 = 75,
    kWuk13010Bars3 = 76,
    kWuk13011 = 77,
    kWuk13100 = 78,
    kWuk13000 = 79,  // recognised, draws nothing
    kWuk10000 = 80,  // Code 39 fonts: 80 to 92
    kWuk10001 = 81,
    kWuk10004 = 82,
    kWuk10006 = 83,
    kWuk10006Bars1 = 84,
    kWuk10006Bars2 = 85,
    kWuk10006Bars3 = 86,
    kWuk10007 = 87,
    kWuk10003 = 88,
    kWuk10003Bars1 = 89,
    kWuk10003Bars2 = 90,
    kWuk10003Bars3 = 91,
    kWuk10005 = 92,
    kWuk10250 = 93,  // Code 93
    kWuk10251 = 94,
    kWuk10002 = 95,  // Codabar
    kWuk15007 = 96,
    kWuk12004 = 97,  // industrial 2 of 5: 97 to 100
    kWuk12005 = 98,
    kWuk10500 = 99,
    kWuk10501 = 100,
    kWuk10750 = 101,  // MSI
    kWuk10751 = 102,
    kWuk11000 = 103,  // Code 128
    kWuk10100 = 104,  // EAN/UPC: 104 to 108
    kWuk10100Bars1 = 105,
    kWuk10100Bars2 = 106,
    kWuk10100Bars3 = 107,
    kWuk10101 = 108,
    // HP's fonts, named by their type code.
    kHp28677 = 109,  // Code 39: 109 to 116
    kHp28678 = 110,
    kHp28679 = 111,
    kHp28680 = 112,
    kHp28681 = 113,
    kHp28682 = 114,
    kHp28683 = 115,
    kHp28676 = 116,
    kHp28673 = 117,  // interleaved 2 of 5
    kHp28674 = 118,
    kHp28685 = 119,  // Code 128: 119 to 121
    kHp28686 = 120,
    kHp28687 = 121,
    kHp28688 = 122,  // EAN/UPC: 122 to 131
    kHp28689 = 123,
    kHp28690 = 124,
    kHp28691 = 125,
    kHp28692 = 126,
    kHp28693 = 127,
    kHp28694 = 128,
    kHp28695 = 129,
    kHp28696 = 130,
    kHp28697 = 131,
    kHpCode128Bitmap = 132,
    kHpCode128BitmapWide = 133,
    // Canon's and Lexmark's fonts, by their number.
    kCanonCode39Font1 = 134,  // 134 to 138
    kCanonCode39Font2 = 135,
    kCanonCode39Font3 = 136,
    kCanonCode39Font4 = 137,
    kCanonCode39Font5 = 138,
    kCanonCodabarFont1 = 139,  // 139 to 141
    kCanonCodabarFont2 = 140,
    kCanonCodabarFont3 = 141,
    kLexmarkCode39Font1 = 142,  // 142 to 144
    kLexmarkCode39Font2 = 143,
    kLexmarkCode39Font3 = 144,
};

inline constexpr Kind kFirstKind = Kind::kInterleaved2of5;
inline constexpr Kind kLastKind = Kind::kLexmarkCode39Font3;

// True when k lies in [first, last] of the numbering (a family of fonts).
constexpr bool KindIn(Kind k, Kind first, Kind last) { return k >= first && k <= last; }

}  // namespace qor
