#include "barcode/two_of_five.h"

#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"

namespace qor {

namespace {

// ISO/IEC 16390 (Interleaved 2 of 5), the digit table: five elements a
// digit, '1' wide; the start (four narrow elements) and the stop (wide bar,
// narrow space, narrow bar). The engine interleaves two digits, bars of the
// first with spaces of the second.
constexpr std::string_view kBarcodeDef2of5int[12] = {
    "00110", "10001", "01001", "11000", "00101", "10100", "01100", "00011", "10010", "01010", "0000", "100",
};

// Industrial 2 of 5 (the same digit table carried by five bars, every
// space narrow): ten elements a digit; start and stop.
constexpr std::string_view kBarcodeDef2of5ind[12] = {
    "0000101000", "1000000010", "0010000010", "1010000000", "0000100010", "1000100000",
    "0010100000", "0000001010", "1000001000", "0010001000", "101000",     "100010",
};

// Matrix 2 of 5 (the same digit table as three bars and two spaces, then
// the narrow gap): six elements a digit; start and stop.
constexpr std::string_view kBarcodeDef2of5mat[12] = {
    "001100", "100010", "010010", "110000", "001010", "101000",
    "011000", "000110", "100100", "010100", "100000", "100000",
};

// Data of this length lose their last character before a digit is added.
constexpr std::size_t kMaxCheckData = 10000;

// The geometry of the maker's Interleaved 2 of 5 fonts from the request's
// bar height h: new height h x heightFactor, narrow = new height / divisor.
struct FontGeometry {
    Kind type;
    std::uint8_t textMode;  // 1: a readable line below; 0: as the request had it
    float ratio;
    float heightFactor;
    float divisor;
};

constexpr FontGeometry kWukGeometry[] = {
    {Kind::kWuk13001, 1, 3.0f, 1.2333f, 22},     {Kind::kWuk13020, 0, 2.5f, 1.2333333f, 22}, {Kind::kWuk13020Bars1, 0, 2.5f, 1.7333333f, 31},
    {Kind::kWuk13020Bars2, 0, 2.5f, 2.4666f, 44},     {Kind::kWuk13020Bars3, 0, 2.5f, 4.133333f, 74},  {Kind::kWuk13021, 1, 2.5f, 1.2f, 25},
    {Kind::kWuk13010, 0, 2.0f, 1.2f, 19},        {Kind::kWuk13010Bars1, 0, 2.0f, 1.733333f, 28},  {Kind::kWuk13010Bars2, 0, 2.0f, 2.4666f, 40},
    {Kind::kWuk13010Bars3, 0, 2.0f, 4.0666f, 67},     {Kind::kWuk13011, 1, 2.0f, 1.2f, 20},       {Kind::kWuk13100, 0, 3.0f, 1.0f, 85},
};

// The interleaved fonts: their text becomes digits, drawn at their geometry
// as interleaved 2 of 5.
void InterleavedFont(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    const float h = c.BarHeight;
    if (t == Kind::kHp28673 || t == Kind::kHp28674) {
        SetNarrowWide(c, h / (t == Kind::kHp28673 ? 35.5f : 31.3f), t == Kind::kHp28673 ? 3.0f : 2.5f);
    } else {
        for (const FontGeometry& g : kWukGeometry) {
            if (g.type != t) continue;
            if (g.textMode != 0) c.TextMode = g.textMode;
            c.BarHeight = h * g.heightFactor;
            SetNarrowWide(c, c.BarHeight / g.divisor, g.ratio);
        }
    }
    c.DrawnType = Kind::kInterleaved2of5;
    if (t == Kind::kHp28673 || t == Kind::kHp28674) {
        DecodeHP_2of5(c);
    } else {
        DecodeWUK_2of5(c);
    }
    c.SymbolWidth = 4.0f * static_cast<float>(c.DataLength) + 5.0f;
}

// The Industrial and Matrix fonts, drawn as Industrial or Matrix 2 of 5;
// returns the vertical offset (decipoints).
float IndustrialFont(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    const float h = c.BarHeight;
    float y = 0.0f;
    float narrow = 0.0f;
    if (t == Kind::kWuk12004 || t == Kind::kWuk12005) {
        if (t == Kind::kWuk12005) c.TextMode = 1;
        DecodeWUK_2of5ind(c);
        c.DrawnType = Kind::kIndustrial2of5;
        c.BarHeight = h * 1.2f;
        narrow = c.BarHeight / 22.0f;
    } else {
        if (t == Kind::kWuk10501) c.TextMode = 1;
        c.DrawnType = Kind::kMatrix2of5;
        DecodeWUK_2of5ind(c);
        if (c.TextMode == 1) {
            c.BarHeight = h * 1.2f;
            narrow = c.BarHeight / 17.5f;
        } else if (c.TextMode == 21) {
            y = h * 100.0f / 7.0555f;
            c.BarHeight = h * 1.8f;
            narrow = c.BarHeight / 26.5f;
        } else {
            y = h * 60.0f / 7.0555f;
            c.BarHeight = h * 1.4f;
            narrow = c.BarHeight / 20.5f;
        }
    }
    c.SymbolWidth = 4.0f * static_cast<float>(c.DataLength) + 5.0f;
    SetNarrowWide(c, narrow, 3.0f);
    return y;
}

// The ratio test of the family: an error 3, and the ratio 3.01.
std::uint8_t TestRatio(BCDefStruct& c) {
    if (WideRatioInRange(c.WideRatio)) return 0;
    c.WideRatio = 3.01f;
    return two_of_five_error::kRatioOutOfRange;
}

}  // namespace

char Mod10CheckDigit3(std::string_view digits) {
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (*it >= '0' && *it <= '9') sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

char PostCheckDigit(std::string_view digits) {
    int sum = 0;
    for (std::size_t i = 0; i < digits.size(); ++i)
        if (digits[i] >= '0' && digits[i] <= '9') sum += (digits[i] - '0') * (i % 2 == 0 ? 4 : 9);
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

std::string PostReadableLine(std::string_view d, bool leitcode) {
    const std::string dot(1, static_cast<char>(254));
    auto part = [d](std::size_t from, std::size_t n) { return std::string(from < d.size() ? d.substr(from, n) : ""); };
    if (leitcode) return part(0, 5) + dot + part(5, 3) + dot + part(8, 3) + dot + part(11, 2) + " " + part(13, 1);
    return part(0, 2) + dot + part(2, 3) + "  " + part(5, 3) + dot + part(8, 3) + " " + part(11, 1);
}

namespace {

// Start, the bars of a digit interleaved with the spaces of the next, stop.
void InterleaveElements(LinearSymbol& s) {
    s.elements.assign(kBarcodeDef2of5int[10]);
    for (std::size_t i = 0; i + 1 < s.data.size(); i += 2) {
        if (!IsDigitByte(s.data[i]) || !IsDigitByte(s.data[i + 1])) continue;
        const std::string_view bars = kBarcodeDef2of5int[s.data[i] - '0'];
        const std::string_view spaces = kBarcodeDef2of5int[s.data[i + 1] - '0'];
        for (std::size_t k = 0; k < 5; ++k) {
            s.elements += bars[k];
            s.elements += spaces[k];
        }
    }
    s.elements += kBarcodeDef2of5int[11];
    s.startPattern = kBarcodeDef2of5int[10];
    s.stopPattern = kBarcodeDef2of5int[11];
}

// Makes the digit count even (a leading '0') and appends the modulo-10
// check digit where the type asks for it, also for any other type with an
// odd length; the error (see EncodeInterleaved).
std::uint8_t LengthAndCheckDigit(LinearSymbol& s, const TwoOfFiveOptions& o) {
    std::string& d = s.data;
    const Kind t = s.type;
    const bool odd = d.size() % 2 == 1;
    std::uint8_t error = 0;
    if (!o.autoLengthAdjust) {
        if (t == Kind::kInterleaved2of5Check && !odd) error = two_of_five_error::kEvenWithCheck;
        if (t == Kind::kInterleaved2of5 && odd) error = two_of_five_error::kOddWithoutCheck;
    }
    if ((t == Kind::kInterleaved2of5Check && !odd) || (t == Kind::kInterleaved2of5 && odd)) {
        if (d.size() == kMaxCheckData) {
            d.pop_back();
            error = two_of_five_error::kCheckDataTooLong;
        }
        d.insert(d.begin(), '0');
        s.readable = d;
    }
    if (d.size() % 2 == 1) {
        if (d.size() == kMaxCheckData) {
            d.pop_back();
            error = two_of_five_error::kCheckDataTooLong;
        }
        const char check = Mod10CheckDigit3(d);
        d += check;
        s.checkChars.assign(1, check);
        if (o.showCheckDigit) s.readable += check;
    }
    return error;
}

}  // namespace

std::uint8_t EncodeInterleaved(std::string_view data, std::string_view readable, const TwoOfFiveOptions& o,
                               LinearSymbol& s) {
    s.Begin(o.type, data, readable);
    if (s.type == Kind::kUsps25Digits10 || s.type == Kind::kUsps25Digits8) {
        // USPS forms of the wrong length print fixed digits, without an error.
        const std::size_t want = s.type == Kind::kUsps25Digits10 ? 10 : 8;
        if (s.data.size() != want) {
            s.data = s.type == Kind::kUsps25Digits10 ? "0123456789" : "12345678";
            s.readable = s.data;
        }
        s.type = Kind::kInterleaved2of5;
    }
    std::uint8_t e = WideRatioInRange(o.wideRatio) ? 0 : two_of_five_error::kRatioOutOfRange;
    if (!NumericText(s.data)) e = two_of_five_error::kNotDigits;
    if (e != 0) {
        s.data = "123456";
    } else {
        e = LengthAndCheckDigit(s, o);
    }
    InterleaveElements(s);
    return e;
}

std::uint8_t EncodeGermanPostal(std::string_view data, const TwoOfFiveOptions& o, LinearSymbol& s) {
    s.Clear();
    s.type = o.type;
    s.data.assign(CText(data));
    const bool leitcode = s.type == Kind::kLeitcode;
    std::uint8_t e = 0;
    if (!NumericText(s.data)) {
        e = two_of_five_error::kNotDigits;
    } else if (s.data.size() != (leitcode ? 13u : 11u)) {
        e = leitcode ? two_of_five_error::kLeitcodeLength : two_of_five_error::kIdentcodeLength;
    }
    if (e != 0) s.data = leitcode ? "1234567890123" : "12345678901";
    const char check = PostCheckDigit(s.data);
    s.data += check;
    s.checkChars.assign(1, check);
    s.readable = PostReadableLine(s.data, leitcode);
    InterleaveElements(s);
    if (e == 0 && !WideRatioInRange(o.wideRatio)) e = two_of_five_error::kRatioOutOfRange;
    return e;
}

namespace {

void DrawInterleaved(BCDefStruct& c) {
    const float ratio = c.WideRatio;
    TestRatio(c);
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeInterleaved(
        c.BarcodeData, c.ReadableText, {c.DrawnType, c.ShowCheckDigit != 0, ratio, c.AutoLengthAdjust != 0}, symbol);
    if (e != 0) c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
}

// Draws the data as the kind drawn, y decipoints below the cursor.
void DrawIndustrial(BCDefStruct& c, float y) {
    WUKYOffset(c, y, 0);
    const float ratio = c.WideRatio;
    TestRatio(c);
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeTwoOfFiveIndustrial(c.BarcodeData, c.ReadableText,
                                                     {c.DrawnType, c.ShowCheckDigit != 0, ratio}, symbol);
    if (e != 0) c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
    WUKYOffsetBack(c, y);
}

}  // namespace

void DruckeBC2of5int(BCDefStruct& c) { DrawInterleaved(c); }

void DruckeBC2of5intFont(BCDefStruct& c) {
    InterleavedFont(c);
    DrawInterleaved(c);
}

std::uint8_t EncodeTwoOfFiveIndustrial(std::string_view data, std::string_view readable,
                                       const TwoOfFiveOptions& o, LinearSymbol& s) {
    s.Begin(o.type, data, readable);
    std::uint8_t e = WideRatioInRange(o.wideRatio) ? 0 : two_of_five_error::kRatioOutOfRange;
    if (!NumericText(s.data)) e = two_of_five_error::kNotDigits;
    if (e != 0) s.data = "12345";
    if (s.type == Kind::kIndustrial2of5Check || s.type == Kind::kMatrix2of5Check) {
        std::uint8_t error = 0;
        if (s.data.size() == kMaxCheckData) {
            s.data.pop_back();
            error = two_of_five_error::kCheckDataTooLong;
        }
        const char check = Mod10CheckDigit3(s.data);
        s.data += check;
        s.checkChars.assign(1, check);
        if (o.showCheckDigit) s.readable = s.data;
        if (e == 0) e = error;
    }
    const bool industrial = s.type == Kind::kIndustrial2of5 || s.type == Kind::kIndustrial2of5Check;
    const std::string_view* table = industrial ? kBarcodeDef2of5ind : kBarcodeDef2of5mat;
    s.elements.assign(table[10]);
    for (const char ch : s.data)
        if (IsDigitByte(ch)) s.elements += table[ch - '0'];
    s.elements += table[11];
    s.startPattern = table[10];
    s.stopPattern = table[11];
    return e;
}

void DruckeBC2of5ind(BCDefStruct& c) { DrawIndustrial(c, 0.0f); }

void DruckeBC2of5indFont(BCDefStruct& c) { DrawIndustrial(c, IndustrialFont(c)); }

void DruckeBCPostLeit(BCDefStruct& c) {
    const float ratio = c.WideRatio;
    TestRatio(c);
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeGermanPostal(SymbolData(c), {c.DrawnType, false, ratio}, symbol);
    // A ratio out of range stops the drawing: only the error is printed.
    // Bad data draw the stand-in symbol; the error follows it.
    if (e == two_of_five_error::kRatioOutOfRange) {
        c.ErrorCode = e;
    } else if (e != 0) {
        c.ErrorCode = 0;
    }
    DrawLinearSymbol(c, symbol, e);
}

const char* TwoOfFiveErrorStep(std::uint8_t error) {
    switch (error) {
        case two_of_five_error::kLeitcodeLength: return "the Leitcode test: not 13 digits";
        case two_of_five_error::kRatioOutOfRange: return "the wide to narrow ratio";
        case two_of_five_error::kNotDigits: return "the data test: not digits";
        case two_of_five_error::kIdentcodeLength: return "the Identcode test: not 11 digits";
        case two_of_five_error::kCheckDataTooLong: return "the check digit: the data at their longest";
        case two_of_five_error::kEvenWithCheck: return "the length test: an even count with a check digit";
        case two_of_five_error::kOddWithoutCheck: return "the length test: an odd count without a check digit";
        default: return nullptr;
    }
}

}  // namespace qor
