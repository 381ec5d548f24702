#include "barcode/ean_upc.h"

#include <algorithm>
#include <cstring>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/linear_symbol.h"
#include "base/log.h"

namespace qor {

namespace {

// ISO/IEC 15420 (EAN/UPC): the number sets A, B and C of the symbol
// character table, then the normal guard, the centre guard, the UPC-E end
// guard (special guard pattern), the add-on guard and the add-on delineator.
// '1' a dark module, '0' a light one; the blank ends each pattern.
constexpr std::string_view kBarcodeDefEAN[35] = {
    "0001101 ", "0011001 ", "0010011 ", "0111101 ", "0100011 ",  // set A
    "0110001 ", "0101111 ", "0111011 ", "0110111 ", "0001011 ",
    "0100111 ", "0110011 ", "0011011 ", "0100001 ", "0011101 ",  // set B
    "0111001 ", "0000101 ", "0010001 ", "0001001 ", "0010111 ",
    "1110010 ", "1100110 ", "1101100 ", "1000010 ", "1011100 ",  // set C
    "1001110 ", "1010000 ", "1000100 ", "1001000 ", "1110100 ",
    "101 ",     "01010 ",   "010101 ",  "1011 ",    "01 ",
};

Kind PlainType(Kind t) {
    switch (t) {
        case Kind::kEan8AddOn2: case Kind::kEan8AddOn5: return Kind::kEan8;
        case Kind::kEan13AddOn2: case Kind::kEan13AddOn5: return Kind::kEan13;
        case Kind::kUpcAAddOn2: case Kind::kUpcAAddOn5: return Kind::kUpcA;
        case Kind::kUpcEAddOn2: case Kind::kUpcEAddOn5: return Kind::kUpcE;
        default: return t;
    }
}

void SetWidths(BCDefStruct& c, float narrow) {
    c.WideRatio = 2.0f;
    for (float* widths : {c.BarWidths, c.SpaceWidths}) {
        for (int i = 0; i < 4; ++i) widths[i] = narrow * static_cast<float>(i + 1);
    }
}

// The decoder says the first digit stands left of the bars: the symbol
// begins that much further right.
void FirstDigitMove(BCDefStruct& c, int answer, float h) {
    if (answer == 0) return;
    AddPcl(c, [&](PclFixedWriter& w) { w.MoveRight(Decimals(h * 120.0f / 14.8167f, 2)); });
}

// The maker's EAN fonts; their text decodes to the kind drawn. Returns the
// vertical offset (decipoints).
float MakerFont(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    // By kind, kWuk10100 to kWuk10101.
    static constexpr float kHeightFactor[5] = {1.0f, 10.0f / 7.0f, 2.0f, 10.0f / 3.0f, 1.0f};
    float h = c.BarHeight;
    float y = 0.0f;
    if (t == Kind::kWuk10101) {
        c.TextMode = 21;
        y = h * 30.0f / 14.8167f;
    }
    SetWidths(c, h / 43.7f);
    FirstDigitMove(c, DecodeWUK_EAN(c, 1), h);
    h *= kHeightFactor[static_cast<int>(t) - static_cast<int>(Kind::kWuk10100)];
    c.BarHeight = h;
    if (c.TextMode == 11) y = h * 15.0f / 14.8167f;
    c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.SymbolWidth = 5.0f * static_cast<float>(c.DataLength) + 5.0f;
    return y;
}

// HP's UPC/EAN fonts; their text decodes to the kind drawn. Returns the
// vertical offset (decipoints).
float HpFont(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    if (t <= Kind::kHp28693) {
        const char* y = static_cast<const char*>(std::memchr(c.BarcodeData, 'y', c.DataLength));
        if (y != nullptr && y + 1 < c.BarcodeData + c.DataLength) {
            if (IsDigitByte(y[1])) c.TextMode = 21;
            else if (y[1] >= '!' && y[1] <= '*') c.TextMode = 2;
        }
    }
    const bool small = t == Kind::kHp28691 || t == Kind::kHp28692 || t == Kind::kHp28693 || t == Kind::kHp28695 || t == Kind::kHp28697;
    float h = c.BarHeight;
    float narrow = h / 77.75f;
    if (t == Kind::kHp28694 || t == Kind::kHp28695 || t == Kind::kHp28696) {
        h *= 0.92f;
        narrow = h / (t == Kind::kHp28696 ? 72.5f : 71.25f);
    } else if (t == Kind::kHp28697) {
        narrow = h / 78.0f;
    }
    c.BarHeight = h;
    SetWidths(c, narrow);
    const float k = h * 15.0f;
    float y = 0.0f;
    const std::uint32_t m = c.TextMode;
    if (t <= Kind::kHp28693) {
        if (m == 11 || (m == 21 && t == Kind::kHp28693)) y = k / -14.8167f;
        else if (m == 0) y = k / -11.0f;
    } else if (t <= Kind::kHp28695) {
        if (m == 11 || m == 21) y = k / -14.8167f;
        else if (m == 0) y = k / -10.583f;
    } else {
        if (m == 11) y = k / 14.8167f;
        else if (m == 0) y = k / -10.583f;
    }
    map_codes_upc_hpcode_to_wukcode(c.BarcodeData, c.DataLength);
    FirstDigitMove(c, DecodeWUK_EAN(c, 0), h);
    c.BarHeight = h * (small ? 0.45f : 1.0f);
    c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.SymbolWidth = 5.0f * static_cast<float>(c.DataLength) + 5.0f;
    return y;
}

// Parity of the EAN-13 digits 2 to 7 by the first digit (ISO/IEC 15420,
// the EAN-13 parity table; 1 = set B).
constexpr const char* kEan13Parity[10] = {"000000", "001011", "001101", "001110", "010011",
                                          "011001", "011100", "010101", "010110", "011010"};
// Parity of the UPC-E digits by the check digit, number system 0 (ISO/IEC
// 15420, the UPC-E parity table; 1 = even, set B); number system 1 is its
// inverse.
constexpr const char* kUpcEParity[10] = {"111000", "110100", "110010", "110001", "101100",
                                         "100110", "100011", "101010", "101001", "100101"};
// Parity of the five-digit add-on by its check digit (ISO/IEC 15420, the
// add-on parity table; 1 = set B).
constexpr const char* kAddOn5Parity[10] = {"11000", "10100", "10010", "10001", "01100",
                                           "00110", "00011", "01010", "01001", "00101"};

// Completes UPC-E data of n digits with the number system 0 and checks them.
std::uint8_t TestUpcE(std::string& data, std::size_t n) {
    if (data.size() == n) data.insert(0, 1, '0');
    if (data.size() != n + 1) return ean_error::kWrongLength;
    if (data[0] != '0' && data[0] != '1') return ean_error::kNumberSystem;
    return 0;
}

// Checks the data for their type and removes a check digit they carry.
std::uint8_t TestData(std::string& data, Kind t) {
    if (!NumericText(data)) return ean_error::kNotDigits;
    // Per type: the length with a check digit, where the check digit stands
    // (1-based), and the length without it.
    struct Row {
        Kind type;
        std::size_t withCheck;
        std::size_t at;
        std::size_t need;
    };
    static constexpr Row kRows[] = {
        {Kind::kEan8, 8, 8, 7},    {Kind::kEan13, 13, 13, 12}, {Kind::kUpcA, 12, 12, 11}, {Kind::kEan8AddOn2, 10, 8, 9},   {Kind::kEan13AddOn2, 15, 13, 14},
        {Kind::kUpcAAddOn2, 14, 12, 13}, {Kind::kEan8AddOn5, 13, 8, 12},  {Kind::kEan13AddOn5, 18, 13, 17}, {Kind::kUpcAAddOn5, 17, 12, 16},
    };
    if (t == Kind::kUpcE) return TestUpcE(data, 6);
    if (t == Kind::kUpcEAddOn2) return TestUpcE(data, 8);
    if (t == Kind::kUpcEAddOn5) return TestUpcE(data, 11);
    for (const Row& r : kRows) {
        if (r.type != t) continue;
        if (data.size() == r.withCheck) data.erase(r.at - 1, 1);
        return data.size() == r.need ? 0 : ean_error::kWrongLength;
    }
    return ean_error::kWrongLength;  // a font text no decoder turned into an EAN/UPC type
}

// Appends the check digit (the parity digit of a five-digit add-on) and
// prepares the readable line, split as the text mode sets it.
void AppendCheckDigit(LinearSymbol& s, std::uint32_t textMode) {
    const Kind t = s.type;
    std::string& data = s.data;
    if (t == Kind::kUpcEAddOn5) {
        if (data.size() < 5) return;
        const auto d = [&](std::size_t i) { return data[i] - '0'; };
        const int parity = (3 * (d(0) + d(2) + d(4)) + 9 * (d(1) + d(3))) % 10;
        data.resize(5);
        data += static_cast<char>('0' + parity);
        return;
    }
    const char check = Mod10Weighted31(t == Kind::kUpcE ? std::string_view(ExpandUpcE(data)) : std::string_view(data));
    s.checkChars.assign(1, check);
    if (t == Kind::kUpcA || t == Kind::kUpcE) {
        s.readable = data;
        s.trailDigit.assign(1, check);
    }
    data += check;
    if (t != Kind::kUpcA && t != Kind::kUpcE) s.readable = data;
    if (textMode == 0) return;
    const std::string_view w = data;
    if (t == Kind::kEan13 && w.size() >= 13) {
        s.leadDigit.assign(1, w[0]);
        s.readable.assign(w.substr(1, 6)).append(" ").append(w.substr(7, 6));
    } else if (t == Kind::kUpcA && w.size() >= 11) {
        s.leadDigit.assign(1, w[0]);
        s.readable.assign(w.substr(1, 5)).append(" ").append(w.substr(6, 5));
    } else if (t == Kind::kEan8 && w.size() >= 8) {
        s.readable.assign(w.substr(0, 4)).append(" ").append(w.substr(4));
    } else if (t == Kind::kUpcE && !w.empty()) {
        s.leadDigit.assign(1, w[0]);
    }
}

// The module string of the symbol's digits, a blank after each character.
void BuildElements(LinearSymbol& s) {
    const std::string_view data = CText(s.data);
    std::string& out = s.elements;
    out.clear();
    s.startPattern.clear();
    s.stopPattern.clear();
    const auto add = [&](std::size_t i) { out += kBarcodeDefEAN[i]; };
    const auto digit = [&](std::size_t i) { return i < data.size() && IsDigitByte(data[i]) ? data[i] - '0' : -1; };
    // Digits from..to-1 of a set (0 A, 10 B, 20 C), or by a parity string.
    const auto digits = [&](std::size_t from, std::size_t to, std::size_t set) {
        for (std::size_t i = from; i < to; ++i)
            if (digit(i) >= 0) add(set + static_cast<std::size_t>(digit(i)));
    };
    const auto byParity = [&](std::size_t from, std::size_t to, const char* parity, bool inverse) {
        for (std::size_t i = from; i < to; ++i) {
            if (digit(i) < 0) continue;
            std::size_t p = static_cast<std::size_t>(parity[i - from] - '0');
            if (inverse) p = 1 - p;
            add(10u * p + static_cast<std::size_t>(digit(i)));
        }
    };
    out.reserve(120);
    switch (s.type) {
        case Kind::kEan8:
            add(30), digits(0, 4, 0), add(31), digits(4, 8, 20), add(30);
            s.startPattern = s.stopPattern = kBarcodeDefEAN[30];
            break;
        case Kind::kEan13:
            add(30), byParity(1, 7, kEan13Parity[std::max(digit(0), 0)], false), add(31), digits(7, 13, 20), add(30);
            s.startPattern = s.stopPattern = kBarcodeDefEAN[30];
            break;
        case Kind::kUpcA:
            add(30), digits(0, 6, 0), add(31), digits(6, 12, 20), add(30);
            s.startPattern.assign(kBarcodeDefEAN[30]).append(kBarcodeDefEAN[31]);
            s.stopPattern = s.startPattern;
            break;
        case Kind::kUpcE:
            add(30), byParity(1, 7, kUpcEParity[std::max(digit(7), 0)], digit(0) == 1), add(32);
            s.startPattern = kBarcodeDefEAN[30];
            s.stopPattern = kBarcodeDefEAN[32];
            break;
        case Kind::kUpcEAddOn2: {
            const int d1 = std::max(digit(0), 0);
            const int d2 = std::max(digit(1), 0);
            const int value = d1 * 10 + d2;
            add(33), add((value % 4 >= 2 ? 10u : 0u) + static_cast<std::size_t>(d1));
            add(34), add((value % 2 == 1 ? 10u : 0u) + static_cast<std::size_t>(d2));
            break;
        }
        case Kind::kUpcEAddOn5: {
            const char* parity = kAddOn5Parity[std::max(digit(5), 0)];
            add(33);
            for (std::size_t i = 0; i < 5; ++i) {
                if (i > 0) add(34);
                if (digit(i) >= 0) add(10u * static_cast<std::size_t>(parity[i] - '0') + static_cast<std::size_t>(digit(i)));
            }
            break;
        }
        default: break;
    }
}

}  // namespace

std::string ExpandUpcE(std::string_view e) {
    if (e.size() < 7) return std::string(e);
    const std::string ns(1, e[0]);
    const std::string d(e.substr(1, 6));
    switch (d[5]) {
        case '0': case '1': case '2': return ns + d.substr(0, 2) + d[5] + "0000" + d.substr(2, 3);
        case '3': return ns + d.substr(0, 3) + "00000" + d.substr(3, 2);
        case '4': return ns + d.substr(0, 4) + "00000" + d[4];
        default: return ns + d.substr(0, 5) + "0000" + d[5];
    }
}

std::uint8_t EncodeEan(std::string_view data, const EanOptions& o, LinearSymbol& main, LinearSymbol& addOn) {
    main.Clear();
    addOn.Clear();
    main.type = o.type;
    main.data.assign(data);
    if (main.type == Kind::kEanVelo) {
        main.data.insert(0, 1, '0');
        main.type = Kind::kEan8;
    }
    const std::uint8_t e = TestData(main.data, main.type);
    if (e == 0 && main.type >= Kind::kEan8AddOn2 && main.type <= Kind::kUpcEAddOn5) {
        const std::size_t k = main.type <= Kind::kUpcEAddOn2 ? 2 : 5;
        addOn.data.assign(std::string_view(main.data).substr(main.data.size() - k));
        addOn.readable = addOn.data;
        addOn.type = k == 5 ? Kind::kUpcEAddOn5 : Kind::kUpcEAddOn2;
        main.data.resize(main.data.size() - k);
        main.type = PlainType(main.type);
        if (k == 5) AppendCheckDigit(addOn, 0);
        BuildElements(addOn);
    }
    if (e != 0) {
        main.data = "1234567";
        main.type = Kind::kEan8;
    }
    AppendCheckDigit(main, o.textMode);
    BuildElements(main);
    return e;
}

namespace {

// Draws the data as the kind drawn, y decipoints below the cursor: the main
// symbol, then its add-on.
void DrawEan(BCDefStruct& c, float y) {
    WUKYOffset(c, y, 0);
    LinearSymbol& main = c.Work->symbol;
    LinearSymbol& addOn = c.Work->addOn;
    const std::uint8_t e = EncodeEan(SymbolData(c), {c.DrawnType, c.TextMode}, main, addOn);
    if (e != 0) c.ErrorCode = 0;
    PutLinearSymbol(c, main);
    DrawLinearElements(c);
    const bool pcl = c.OutputMode == kBarcodePcl;
    if (e != 0) {
        c.ErrorCode = e;
    } else if (c.ErrorCode == 0 && c.TextMode != 0) {
        if (c.DrawnType == Kind::kUpcE && c.ReadableText[0] != '\0') SetReadableText(c, c.ReadableText + 1);
        if (pcl && c.LabelText != 0 && !addOn.readable.empty()) AppendReadableText(c, " " + addOn.readable);
        AusgabeText(c);
    }
    if (!addOn.readable.empty() && c.ErrorCode == 0) {
        c.TextSplitMode = 1;
        if (c.TextMode % 10 == 1 && c.TextMode >= 10) {
            c.TextMode = 2;
            c.BarHeight -= c.TextHeight;
        }
        const bool five = addOn.type == Kind::kUpcEAddOn5;
        // The add-on's width follows from the main symbol's.
        const auto n = static_cast<float>(c.ElementString.size());
        if (pcl && n > 10.0f) c.SymbolWidth = five ? c.SymbolWidth / (n - 10.0f) * 49.0f : c.SymbolWidth * 20.0f / (n - 4.0f);
        PutLinearSymbol(c, addOn);
        DrawLinearElements(c);
        if (c.ErrorCode == 0 && c.TextMode != 0) {
            c.ReadableText[5] = '\0';
            if (pcl && c.LabelText == 0) AusgabeText(c);
        }
    }
    WUKYOffsetBack(c, y);
}

}  // namespace

void DruckeBCEAN(BCDefStruct& c) { DrawEan(c, 0.0f); }

void DruckeBCEANMakerFont(BCDefStruct& c) { DrawEan(c, MakerFont(c)); }

void DruckeBCEANHpFont(BCDefStruct& c) {
    DebugInLogFile("press: one of the cases in barcode", 101);
    DrawEan(c, HpFont(c));
}

const char* EanErrorStep(std::uint8_t error) {
    switch (error) {
        case ean_error::kNotDigits: return "the data test: not digits";
        case ean_error::kWrongLength: return "the data test: a length the kind does not take";
        case ean_error::kNumberSystem: return "the UPC-E test: a number system other than 0 or 1";
        default: return nullptr;
    }
}

}  // namespace qor
