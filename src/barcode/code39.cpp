#include "barcode/code39.h"

#include <cctype>
#include <cstring>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_output.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"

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

std::uint8_t TestDanish() {
    BCDefStruct& c = BC();
    const std::string_view d(c.BarcodeData, c.DataLength);
    if (d.size() != 10) return 40;
    if (d[0] == 'C') {
        const bool ok = std::string_view("CKOU").find(d[1]) != std::string_view::npos &&
                        d.substr(2).find_first_not_of("0123456789") == std::string_view::npos;
        return ok ? 0 : 40;
    }
    return TestBarcodeNumeric(c.BarcodeData, 1);
}

std::uint8_t TestPzn() {
    BCDefStruct& c = BC();
    if (TestBarcodeNumeric(c.BarcodeData, 1) != 0) return 4;
    if (std::strlen(c.BarcodeData) != 6) return 11;
    BerechnePruefZifferPZN();
    const std::uint8_t error = c.ErrorCode;
    SetBarcodeData("-" + std::string(c.BarcodeData));
    SetReadableText("PZN" + std::string(c.BarcodeData));
    return error;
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

std::uint8_t ExpandFullAscii(std::string_view data, std::span<const std::string_view> table,
                             std::uint8_t highByteError, std::string& expansion) {
    std::uint8_t error = 0;
    expansion.clear();
    for (const char ch : data) {
        if (expansion.size() > kMaxFullAscii) {
            error = 21;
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

std::uint8_t ExpandFullAscii(std::span<const std::string_view> table, std::uint8_t highByteError) {
    std::string expansion;
    const std::uint8_t error = ExpandFullAscii(SymbolData(), table, highByteError, expansion);
    SetBarcodeData(expansion);
    return error;
}

std::uint8_t Test39Data() {
    BCDefStruct& c = BC();
    std::uint8_t error = 0;
    for (int pass = 0; pass < 2; ++pass) {
        if (c.BarcodeData[0] == '*' && c.DataLength > 2 && c.BarcodeData[c.DataLength - 1] == '*') {
            SetBarcodeData(std::string_view(c.BarcodeData + 1, c.DataLength - 2));
        }
        SetReadableText(c.BarcodeData);
        const std::uint32_t t = c.BarcodeType;
        if (t == 11 || t == 12) {
            error = ExpandFullAscii(kBarcode39Ext, 10);
        } else if (t == 13) {
            error = TestPzn();
        } else if (t == 63) {
            error = TestDanish();
        } else {
            SetBarcodeData(std::string_view(c.BarcodeData, strnlen(c.BarcodeData, c.DataLength)));
            UpperCaseBarcodeData();
            std::string data = c.BarcodeData;
            const std::size_t bad = data.find_first_not_of(kCode39Characters);
            if (bad == std::string::npos) break;
            if ((c.ErrorHandling & 1) != 0) {
                std::erase_if(data, [](char ch) { return !InSet(ch); });
                SetBarcodeData(data);
                SetReadableText(data);
            } else if ((c.ErrorHandling & 2) != 0) {
                SetBarcodeData(data.substr(0, bad));
                SetReadableText(c.BarcodeData);
            } else if ((c.ErrorHandling & 4) != 0 && static_cast<std::uint8_t>(data[bad]) < 128) {
                c.BarcodeType = 11;
                continue;
            } else {
                error = 9;
            }
        }
        break;
    }
    c.ErrorCode = error;
    return error;
}

void BerechnePruefZiffer39() {
    BCDefStruct& c = BC();
    const char check = Code39CheckCharacter(c.BarcodeData);
    const char text[2] = {check, '\0'};
    SetBarcodeData(std::string(c.BarcodeData) + check);
    c.CheckChars = text;
    if (c.ShowCheckDigit != 0) AppendReadableText(text);
}

void BerechnePruefZifferPZN() {
    BCDefStruct& c = BC();
    int sum = 0;
    for (int i = 0; i < 6; ++i) sum += (c.BarcodeData[i] - '0') * (i + 2);
    if (sum % 11 == 10) {
        c.ErrorCode = 12;
        return;
    }
    const char text[2] = {static_cast<char>('0' + sum % 11), '\0'};
    SetBarcodeData(std::string(c.BarcodeData) + text);
    c.CheckChars = text;
}

void BerechnePruefZifferDanishPTT() {
    BCDefStruct& c = BC();
    constexpr std::string_view kWeights = "9786423597";
    int sum = 0;
    for (std::size_t i = 0; i < kWeights.size() && c.BarcodeData[i] != '\0'; ++i) {
        const char d = c.BarcodeData[i];
        if (d >= '0' && d <= '9') sum += (d - '0') * (kWeights[i] - '0');
    }
    const int r = sum % 11;
    const int check = r == 0 ? 5 : (r == 1 ? 0 : 11 - r);
    const char text[2] = {static_cast<char>('0' + check), '\0'};
    SetBarcodeData(std::string(c.BarcodeData, std::min<std::size_t>(10, std::strlen(c.BarcodeData))) + text);
    AppendReadableText(text);
}

namespace {

enum class FontDecoder { kNone, kWuk, kHp, kLexmark };

// The geometry of the makers' Code 39 fonts from the bar height h (mm) of
// the request: vertical offset y in decipoints, new bar height, and the
// narrow element as the new height divided by a font's own number.
struct FontGeometry {
    std::uint32_t type;
    FontDecoder decoder;
    float ratio;
    float yFactor;      // y = h x yFactor / 7.0555 (0: none)
    float heightFactor; // new height = h x heightFactor
    float narrowDivisor;
};

constexpr FontGeometry kFontGeometry[] = {
    {80, FontDecoder::kWuk, 3.0f, 62, 1.5f, 19.29f},   {81, FontDecoder::kWuk, 3.0f, 122, 3.2f, 41},
    {82, FontDecoder::kWuk, 3.0f, -75, 0.9f, 11.5f},   {83, FontDecoder::kWuk, 2.5f, 62, 1.5f, 18},
    {84, FontDecoder::kWuk, 2.5f, 92, 2.1f, 25},       {85, FontDecoder::kWuk, 2.5f, 122, 3.0f, 36},
    {86, FontDecoder::kWuk, 2.5f, 155, 5.0f, 70},      {87, FontDecoder::kWuk, 2.5f, -85, 1.0f / 1.38f, 8.65f},
    {88, FontDecoder::kWuk, 2.0f, 62, 1.5f, 19},       {89, FontDecoder::kWuk, 2.0f, 92, 2.1f, 25},
    {90, FontDecoder::kWuk, 2.0f, 122, 3.0f, 33},      {91, FontDecoder::kWuk, 2.0f, 155, 5.0f, 59},
    {109, FontDecoder::kHp, 2.5f, 65, 1, 40},          {110, FontDecoder::kHp, 2.0f, 65, 1, 47.65f},
    {111, FontDecoder::kHp, 2.5f, 65, 1, 13.4f},       {112, FontDecoder::kHp, 2.5f, 65, 1, 17.9f},
    {113, FontDecoder::kHp, 2.0f, 65, 1, 18},          {114, FontDecoder::kHp, 2.5f, 65, 1, 28},
    {115, FontDecoder::kHp, 2.5f, 65, 1, 22.8f},       {116, FontDecoder::kHp, 3.0f, 65, 1, 35},
    {134, FontDecoder::kNone, 3.0f, 0, 1, 13},         {135, FontDecoder::kNone, 2.5f, 0, 1, 18},
    {136, FontDecoder::kNone, 2.5f, 0, 1, 20},         {137, FontDecoder::kNone, 2.0f, 0, 1, 25},
    {138, FontDecoder::kNone, 2.5f, 0, 1, 22.75f},     {142, FontDecoder::kLexmark, 3.0f, 0, 1, 22.75f},
    {143, FontDecoder::kLexmark, 2.0f, 0, 1, 40},      {144, FontDecoder::kLexmark, 2.5f, 0, 1, 34},
};

// A font's text becomes plain Code 39 data drawn at the font's geometry;
// returns the vertical offset y (decipoints).
float FontVariant() {
    BCDefStruct& c = BC();
    const std::uint32_t t = c.BarcodeType;
    const float h = c.BarHeight;
    float y = 0.0f;
    float narrow = 0.0f;
    float ratio = 2.0f;
    FontDecoder decoder = FontDecoder::kWuk;
    if (t == 92) {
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
        if (t >= 134 && t <= 138) {
            y = h * 65.0f * 0.125f;
        } else if (g->yFactor != 0.0f) {
            y = h * g->yFactor / 7.0555f;
        }
        c.BarHeight = h * g->heightFactor;
        narrow = c.BarHeight / g->narrowDivisor;
    }
    SetNarrowWide(narrow, ratio);
    if (t == 82 || t == 87 || t == 92) {
        c.ShowStartStop = '1';
        c.TextMode = 1;
    }
    c.BarcodeType = 7;
    switch (decoder) {
        case FontDecoder::kWuk: DecodeWUK_3of9(); break;
        case FontDecoder::kHp: DecodeHP_3of9(); break;
        case FontDecoder::kLexmark: DecodeLexmark_3of9(); break;
        case FontDecoder::kNone: break;
    }
    // Canon's text is not decoded: its width follows the length it came with.
    if (decoder != FontDecoder::kNone) c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.SymbolWidth = 6.0f * static_cast<float>(c.DataLength) + 5.0f;
    return y;
}

}  // namespace

void DoBCCode39() {
    BCDefStruct& c = BC();
    const float y = c.BarcodeType >= 80 ? FontVariant() : 0.0f;
    WUKYOffset(y, 0);
    std::uint8_t e = Test39Data();
    if (!WideRatioInRange(c.WideRatio)) {
        e = 3;
        c.WideRatio = 3.01f;
    }
    if (e == 0) {
        const std::uint32_t t = c.BarcodeType;
        if (t == 8 || t == 12 || t == 51) BerechnePruefZiffer39();
        if (t == 63) {
            BerechnePruefZifferDanishPTT();
            SetBarcodeData(std::string(c.BarcodeData) + "DK");
            AppendReadableText("DK");
        }
        if (c.ErrorCode != 0) e = c.ErrorCode;
    }
    c.PatternTable = BarcodeDefCode39();
    if (e != 0) {
        SetBarcodeData("ERROR");
        c.ErrorCode = 0;
    } else if (c.ShowStartStop != 0) {
        SetReadableText("*" + std::string(c.ReadableText) + "*");
    }
    DrawSymbolWithText(e);
    WUKYOffsetBack(y);
}

}  // namespace qor

namespace qor {

char FrenchPostalCheckDigit(std::string_view digits) {
    constexpr int kWeights[8] = {3, 5, 7, 9, 8, 6, 2, 4};
    int s = 0;
    for (std::size_t i = 0; i < 8 && i < digits.size(); ++i) s += kWeights[i] * (digits[i] - '0');
    if (s == 0) return '5';
    return static_cast<char>('0' + (s - s / 11) % 10);
}

std::uint8_t Test39French() {
    BCDefStruct& c = BC();
    const std::string_view d(c.BarcodeData);
    const bool ok = d.size() == 10 && d[0] == 'R' && (d[1] == 'A' || d[1] == 'B') &&
                    d.substr(2).find_first_not_of("0123456789") == std::string_view::npos;
    c.ErrorCode = ok ? 0 : 26;
    return c.ErrorCode;
}

void DruckeBCFrench39() {
    BCDefStruct& c = BC();
    UpperCaseBarcodeData();
    if (!WideRatioInRange(c.WideRatio)) c.WideRatio = 3.01f;
    const std::uint8_t e = Test39French();
    if (e == 0) {
        const std::string data(c.BarcodeData);
        const std::string check = std::string(1, FrenchPostalCheckDigit(std::string_view(data).substr(2))) + "FR";
        SetBarcodeData(data + check);
        c.CheckChars = check;
        SetReadableText(data.substr(0, 2) + " " + data.substr(2, 4) + " " + data.substr(6, 4) + " " + check);
    } else {
        SetBarcodeData("ERROR");
        c.ErrorCode = 0;
    }
    c.PatternTable = BarcodeDefCode39();
    DrawSymbolWithText(e);
}

}  // namespace qor
