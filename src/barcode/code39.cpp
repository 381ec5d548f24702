#include "barcode/code39.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "base/log.h"

namespace qor {

namespace {

// ISO/IEC 16388 (Code 39), the character encodation table: the nine
// elements of each character, bar first, '1' wide and '0' narrow, and the
// narrow inter-character gap.
// Order: kCode39Characters, then the start/stop character '*'.
constexpr std::string_view kBarcodeDefCode39[44] = {
    "0001101000", "1001000010", "0011000010", "1011000000", "0001100010", "1001100000", "0011100000",
    "0001001010", "1001001000", "0011001000", "1000010010", "0010010010", "1010010000", "0000110010",
    "1000110000", "0010110000", "0000011010", "1000011000", "0010011000", "0000111000", "1000000110",
    "0010000110", "1010000100", "0000100110", "1000100100", "0010100100", "0000001110", "1000001100",
    "0010001100", "0000101100", "1100000010", "0110000010", "1110000000", "0100100010", "1100100000",
    "0110100000", "0100001010", "1100001000", "0110001000", "0101010000", "0101000100", "0100010100",
    "0001010100", "0100101000",
};

// ISO/IEC 16388, the full ASCII table: the pair of characters for
// each ASCII code; empty where the character stands for itself.
constexpr std::string_view kBarcode39Ext[128] = {
    "%U", "$A", "$B", "$C", "$D", "$E", "$F", "$G", "$H", "$I", "$J", "$K", "$L", "$M", "$N", "$O",
    "$P", "$Q", "$R", "$S", "$T", "$U", "$V", "$W", "$X", "$Y", "$Z", "%A", "%B", "%C", "%D", "%E",
    "",   "/A", "/B", "/C", "/D", "/E", "/F", "/G", "/H", "/I", "/J", "/K", "/L", "",   "",   "/O",
    "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "/Z", "%F", "%G", "%H", "%I", "%J",
    "%V", "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "",
    "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "",   "%K", "%L", "%M", "%N", "%O",
    "%W", "+A", "+B", "+C", "+D", "+E", "+F", "+G", "+H", "+I", "+J", "+K", "+L", "+M", "+N", "+O",
    "+P", "+Q", "+R", "+S", "+T", "+U", "+V", "+W", "+X", "+Y", "+Z", "%P", "%Q", "%R", "%S", "%T",
};

constexpr std::size_t kMaxFullAscii = 250;

bool InSet(char c) { return c != '\0' && kCode39Characters.find(c) != std::string_view::npos; }

// Danish postal data: ten digits, or 'C', one of "CKOU" and eight digits.
std::uint8_t TestDanish(std::string_view d) {
    if (d.size() != 10) return code39_error::kDanishForm;
    if (d[0] == 'C') {
        const bool ok = std::string_view("CKOU").find(d[1]) != std::string_view::npos &&
                        d.substr(2).find_first_not_of("0123456789") == std::string_view::npos;
        return ok ? 0 : code39_error::kDanishForm;
    }
    return NumericText(d) ? 0 : code39_error::kNotDigits;
}

// PZN: six digits get their check digit and a '-' in front; the line reads
// "PZN" and the data.
std::uint8_t TestPzn(LinearSymbol& s) {
    if (!NumericText(s.data)) return code39_error::kNotDigits;
    s.data.resize(CText(s.data).size());
    if (s.data.size() != 6) return code39_error::kPznLength;
    int sum = 0;
    for (int i = 0; i < 6; ++i) sum += (s.data[static_cast<std::size_t>(i)] - '0') * (i + 2);
    std::uint8_t error = 0;
    if (sum % 11 == 10) {
        error = code39_error::kPznCheckRemainder;
    } else {
        const char check = static_cast<char>('0' + sum % 11);
        s.data += check;
        s.checkChars.assign(1, check);
    }
    s.data.insert(s.data.begin(), '-');
    s.readable = "PZN" + s.data;
    return error;
}

// Checks and prepares the data of the symbol's type (which bit 4 of the
// error handling may turn into full ASCII) and sets the line; the error.
std::uint8_t TestData(LinearSymbol& s, std::uint32_t handling) {
    std::uint8_t error = 0;
    for (int pass = 0; pass < 2; ++pass) {
        std::string& d = s.data;
        if (d.size() > 2 && d.front() == '*' && d.back() == '*') d = d.substr(1, d.size() - 2);
        s.readable.assign(CText(d));
        const Kind t = s.type;
        if (t == Kind::kCode39Extended || t == Kind::kCode39ExtendedCheck) {
            std::string expansion;
            error = ExpandFullAscii(d, kBarcode39Ext, code39_error::kFullAsciiHighByte, expansion);
            d = std::move(expansion);
        } else if (t == Kind::kPharmaCentral) {
            error = TestPzn(s);
        } else if (t == Kind::kCode39Danish) {
            error = TestDanish(d);
        } else {
            d.resize(CText(d).size());
            for (char& ch : d)
                if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
            const std::size_t bad = d.find_first_not_of(kCode39Characters);
            if (bad == std::string::npos) break;
            if ((handling & 1) != 0) {
                std::erase_if(d, [](char ch) { return !InSet(ch); });
                s.readable = d;
            } else if ((handling & 2) != 0) {
                d.resize(bad);
                s.readable = d;
            } else if ((handling & 4) != 0 && static_cast<std::uint8_t>(d[bad]) < 128) {
                s.type = Kind::kCode39Extended;
                continue;
            } else {
                error = code39_error::kOutsideSet;
            }
        }
        break;
    }
    return error;
}

// The modulo-43 check character goes to the data, and to the line when it
// shows check characters.
void AppendCheckCharacter(LinearSymbol& s, bool show) {
    s.data.resize(CText(s.data).size());
    const char check = Code39CheckCharacter(s.data);
    s.data += check;
    s.checkChars.assign(1, check);
    if (show) s.readable += check;
}

// The Danish check digit becomes the eleventh character, then "DK" follows;
// the line gets both.
void AppendDanishCheckDigit(LinearSymbol& s) {
    const char check = DanishPostalCheckDigit(s.data);
    s.data.resize(std::min<std::size_t>(10, CText(s.data).size()));
    s.data += check;
    s.data += "DK";
    s.readable += check;
    s.readable += "DK";
}

// Start, the characters of the set (others have no bars), stop.
void BuildElements(LinearSymbol& s) {
    const std::string_view startStop = kBarcodeDefCode39[43];
    s.elements.assign(startStop);
    for (const char ch : CText(s.data))
        if (const std::size_t v = kCode39Characters.find(ch); v != std::string_view::npos)
            s.elements += kBarcodeDefCode39[v];
    s.elements += startStop;
    s.startPattern = startStop;
    s.stopPattern = startStop;
}

// The French postal form: 'R', 'A' or 'B' and eight digits (upper case
// taken), then the check digit and "FR"; its line spaced in four groups.
std::uint8_t EncodeFrenchPostal(LinearSymbol& s) {
    s.data.resize(CText(s.data).size());
    s.readable = s.data;
    for (char& ch : s.data)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    const std::string_view d = s.data;
    const bool ok = d.size() == 10 && d[0] == 'R' && (d[1] == 'A' || d[1] == 'B') &&
                    d.substr(2).find_first_not_of("0123456789") == std::string_view::npos;
    if (ok) {
        s.checkChars = std::string(1, FrenchPostalCheckDigit(d.substr(2))) + "FR";
        s.readable = s.data.substr(0, 2) + " " + s.data.substr(2, 4) + " " + s.data.substr(6, 4) + " " + s.checkChars;
        s.data += s.checkChars;
    } else {
        s.data = "ERROR";
    }
    BuildElements(s);
    return ok ? 0 : code39_error::kFrenchForm;
}

}  // namespace

std::span<const std::string_view> BarcodeDefCode39() { return kBarcodeDefCode39; }

std::string_view Barcode39Ext(std::uint8_t code) { return code < 128 ? kBarcode39Ext[code] : std::string_view(); }

char Code39CheckCharacter(std::string_view data) {
    std::size_t sum = 0;
    for (char ch : data) {
        const std::size_t v = kCode39Characters.find(ch);
        if (v != std::string_view::npos) sum += v;
    }
    return kCode39Characters[sum % 43];
}

char DanishPostalCheckDigit(std::string_view data) {
    constexpr std::string_view kWeights = "9786423597";
    int sum = 0;
    const std::string_view text = CText(data);
    for (std::size_t i = 0; i < kWeights.size() && i < text.size(); ++i) {
        const char d = text[i];
        if (d >= '0' && d <= '9') sum += (d - '0') * (kWeights[i] - '0');
    }
    const int r = sum % 11;
    return static_cast<char>('0' + (r == 0 ? 5 : (r == 1 ? 0 : 11 - r)));
}

char FrenchPostalCheckDigit(std::string_view digits) {
    constexpr int kWeights[8] = {3, 5, 7, 9, 8, 6, 2, 4};
    int s = 0;
    for (std::size_t i = 0; i < 8 && i < digits.size(); ++i) s += kWeights[i] * (digits[i] - '0');
    if (s == 0) return '5';
    return static_cast<char>('0' + (s - s / 11) % 10);
}

std::uint8_t ExpandFullAscii(std::string_view data, std::span<const std::string_view> table,
                             std::uint8_t highByteError, std::string& expansion) {
    std::uint8_t error = 0;
    expansion.clear();
    for (const char ch : data) {
        if (expansion.size() > kMaxFullAscii) {
            error = code39_error::kFullAsciiTooLong;
            break;
        }
        auto b = static_cast<std::uint8_t>(ch);
        if (b >= 128) {
            error = highByteError;
            b = 'X';
        }
        const std::string_view pair = b < table.size() ? table[b] : std::string_view();
        if (pair.empty()) {
            expansion += static_cast<char>(b);
        } else {
            expansion += pair;
        }
    }
    return error;
}

std::uint8_t EncodeCode39(std::string_view data, const Code39Options& o, LinearSymbol& s) {
    s.Clear();
    s.type = o.type;
    s.data.assign(data);
    if (s.type == Kind::kCode39French) return EncodeFrenchPostal(s);
    std::uint8_t e = TestData(s, o.errorHandling);
    if (!WideRatioInRange(o.wideRatio)) e = code39_error::kRatioOutOfRange;
    if (e == 0) {
        const Kind t = s.type;
        if (t == Kind::kCode39Check || t == Kind::kCode39ExtendedCheck || t == Kind::kCode39CheckBlank) AppendCheckCharacter(s, o.showCheckDigit);
        if (t == Kind::kCode39Danish) AppendDanishCheckDigit(s);
    }
    if (e != 0) {
        s.data = "ERROR";
    } else if (o.showStartStop) {
        s.readable = "*" + s.readable + "*";
    }
    BuildElements(s);
    return e;
}

namespace {

enum class FontDecoder { kNone, kWuk, kHp, kLexmark };

// The geometry of the makers' Code 39 fonts from the bar height h (mm) of
// the request: vertical offset y in decipoints, new bar height, and the
// narrow element as the new height divided by a font's own number.
struct FontGeometry {
    Kind type;
    FontDecoder decoder;
    float ratio;
    float yFactor;      // y = h x yFactor / 7.0555 (0: none)
    float heightFactor; // new height = h x heightFactor
    float narrowDivisor;
};

constexpr FontGeometry kFontGeometry[] = {
    {Kind::kWuk10000, FontDecoder::kWuk, 3.0f, 62, 1.5f, 19.29f},   {Kind::kWuk10001, FontDecoder::kWuk, 3.0f, 122, 3.2f, 41},
    {Kind::kWuk10004, FontDecoder::kWuk, 3.0f, -75, 0.9f, 11.5f},   {Kind::kWuk10006, FontDecoder::kWuk, 2.5f, 62, 1.5f, 18},
    {Kind::kWuk10006Bars1, FontDecoder::kWuk, 2.5f, 92, 2.1f, 25},       {Kind::kWuk10006Bars2, FontDecoder::kWuk, 2.5f, 122, 3.0f, 36},
    {Kind::kWuk10006Bars3, FontDecoder::kWuk, 2.5f, 155, 5.0f, 70},      {Kind::kWuk10007, FontDecoder::kWuk, 2.5f, -85, 1.0f / 1.38f, 8.65f},
    {Kind::kWuk10003, FontDecoder::kWuk, 2.0f, 62, 1.5f, 19},       {Kind::kWuk10003Bars1, FontDecoder::kWuk, 2.0f, 92, 2.1f, 25},
    {Kind::kWuk10003Bars2, FontDecoder::kWuk, 2.0f, 122, 3.0f, 33},      {Kind::kWuk10003Bars3, FontDecoder::kWuk, 2.0f, 155, 5.0f, 59},
    {Kind::kHp28677, FontDecoder::kHp, 2.5f, 65, 1, 40},          {Kind::kHp28678, FontDecoder::kHp, 2.0f, 65, 1, 47.65f},
    {Kind::kHp28679, FontDecoder::kHp, 2.5f, 65, 1, 13.4f},       {Kind::kHp28680, FontDecoder::kHp, 2.5f, 65, 1, 17.9f},
    {Kind::kHp28681, FontDecoder::kHp, 2.0f, 65, 1, 18},          {Kind::kHp28682, FontDecoder::kHp, 2.5f, 65, 1, 28},
    {Kind::kHp28683, FontDecoder::kHp, 2.5f, 65, 1, 22.8f},       {Kind::kHp28676, FontDecoder::kHp, 3.0f, 65, 1, 35},
    {Kind::kCanonCode39Font1, FontDecoder::kNone, 3.0f, 0, 1, 13},         {Kind::kCanonCode39Font2, FontDecoder::kNone, 2.5f, 0, 1, 18},
    {Kind::kCanonCode39Font3, FontDecoder::kNone, 2.5f, 0, 1, 20},         {Kind::kCanonCode39Font4, FontDecoder::kNone, 2.0f, 0, 1, 25},
    {Kind::kCanonCode39Font5, FontDecoder::kNone, 2.5f, 0, 1, 22.75f},     {Kind::kLexmarkCode39Font1, FontDecoder::kLexmark, 3.0f, 0, 1, 22.75f},
    {Kind::kLexmarkCode39Font2, FontDecoder::kLexmark, 2.0f, 0, 1, 40},      {Kind::kLexmarkCode39Font3, FontDecoder::kLexmark, 2.5f, 0, 1, 34},
};

// A font's text becomes plain Code 39 data drawn at the font's geometry:
// the kind drawn is Code 39, the kind asked for stays the font's. Returns
// the vertical offset y (decipoints).
float FontVariant(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    const float h = c.BarHeight;
    float y = 0.0f;
    float narrow = 0.0f;
    float ratio = 2.0f;
    FontDecoder decoder = FontDecoder::kWuk;
    if (t == Kind::kWuk10005) {
        if (c.BarcodeData[0] == ')') {
            y = 22.5f;
            narrow = h * 0.75f / 9.5f;
            c.BarHeight = h * 0.75f * 1.5f;
        } else {
            y = -63.75f;
            c.BarHeight = h * 0.75f;
            narrow = c.BarHeight / 9.5f;
        }
    } else {
        const FontGeometry* g = nullptr;
        for (const FontGeometry& row : kFontGeometry)
            if (row.type == t) g = &row;
        if (g == nullptr) return 0.0f;
        decoder = g->decoder;
        ratio = g->ratio;
        if (t >= Kind::kCanonCode39Font1 && t <= Kind::kCanonCode39Font5) {
            y = h * 65.0f * 0.125f;
        } else if (g->yFactor != 0.0f) {
            y = h * g->yFactor / 7.0555f;
        }
        c.BarHeight = h * g->heightFactor;
        narrow = c.BarHeight / g->narrowDivisor;
    }
    SetNarrowWide(c, narrow, ratio);
    if (t == Kind::kWuk10004 || t == Kind::kWuk10007 || t == Kind::kWuk10005) {
        c.ShowStartStop = '1';
        c.TextMode = 1;
    }
    c.DrawnType = Kind::kCode39;
    switch (decoder) {
        case FontDecoder::kWuk: DecodeWUK_3of9(c); break;
        case FontDecoder::kHp: DecodeHP_3of9(c); break;
        case FontDecoder::kLexmark: DecodeLexmark_3of9(c); break;
        case FontDecoder::kNone: break;
    }
    // Canon's text is not decoded: its width follows the length it came with.
    if (decoder != FontDecoder::kNone) c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.SymbolWidth = 6.0f * static_cast<float>(c.DataLength) + 5.0f;
    return y;
}

// Draws the data as the kind drawn, y decipoints below the cursor.
void DrawCode39(BCDefStruct& c, float y) {
    WUKYOffset(c, y, 0);
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeCode39(
        SymbolData(c), {c.DrawnType, c.ShowCheckDigit != 0, c.ShowStartStop != 0, c.ErrorHandling, c.WideRatio},
        symbol);
    if (!WideRatioInRange(c.WideRatio)) c.WideRatio = 3.01f;
    // Bad data draw the stand-in symbol; the error follows it.
    c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
    WUKYOffsetBack(c, y);
}

}  // namespace

void DoBCCode39(BCDefStruct& c) { DrawCode39(c, 0.0f); }

void DoBCCode39Font(BCDefStruct& c) { DrawCode39(c, FontVariant(c)); }

void DoBCCanonCode39(BCDefStruct& c) {
    DebugInLogFile("one of the CANON code 39 fonts encountered", 101);
    DoBCCode39Font(c);
}

void DoBCLexmarkCode39(BCDefStruct& c) {
    DebugInLogFile("one of the LEXMARK code 39 fonts encountered", 101);
    DoBCCode39Font(c);
}

void DruckeBCFrench39(BCDefStruct& c) {
    // The form has its own ratio: one out of range is set right, not refused.
    if (!WideRatioInRange(c.WideRatio)) c.WideRatio = 3.01f;
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeCode39(SymbolData(c), {Kind::kCode39French}, symbol);
    c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
}

const char* Code39ErrorStep(std::uint8_t error) {
    switch (error) {
        case code39_error::kRatioOutOfRange: return "the wide to narrow ratio";
        case code39_error::kNotDigits: return "the data test: not digits";
        case code39_error::kOutsideSet: return "the data test: a character outside the set";
        case code39_error::kFullAsciiHighByte: return "the full ASCII expansion: a byte above 127";
        case code39_error::kPznLength: return "the PZN test: not six digits";
        case code39_error::kPznCheckRemainder: return "the PZN check digit: remainder 10";
        case code39_error::kFullAsciiTooLong: return "the full ASCII expansion: past 250 characters";
        case code39_error::kFrenchForm: return "the French postal test: data of a wrong form";
        case code39_error::kDanishForm: return "the Danish postal test: data of a wrong form";
        default: return nullptr;
    }
}

}  // namespace qor
