#include "barcode/msi.h"

#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/barcode_output.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"

namespace qor {

namespace {

// MSI as published by MSI Data Corporation: each digit four bits, high bit
// first, a 1 a wide bar and narrow space, a 0 a narrow bar and wide space;
// start a wide bar and narrow space, stop narrow bar, wide space, narrow bar.
constexpr std::string_view kBarcodeDefMSI[12] = {
    "01010101", "01010110", "01011001", "01011010", "01100101", "01100110",
    "01101001", "01101010", "10010101", "10010110", "10",       "010",
};

// A check digit goes to the data, after any check digit already there, and
// to the readable line when it shows them.
void AppendCheckDigit(LinearSymbol& s, char digit, bool show) {
    s.data += digit;
    s.checkChars += digit;
    if (show) s.readable += digit;
}

// The maker's MSI fonts: the kind drawn is MSI. Returns the vertical offset
// (decipoints).
float FontVariant(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    const float h = c.BarHeight;
    if (t == Kind::kWuk10751) c.TextMode = 1;
    DecodeWUK_MSI(c);
    float y = 0.0f;
    float narrow = 0.0f;
    if (t == Kind::kWuk10750) {
        y = h * 70.0f / 7.0555f;
        c.BarHeight = h * 1.38f;
        narrow = c.BarHeight / 20.5f;
    } else if (c.TextMode == 1) {
        c.BarHeight = h * 1.2f;
        narrow = c.BarHeight / 17.75f;
    } else {
        c.BarHeight = h * 1.45f;
        narrow = c.BarHeight / 21.6f;
    }
    SetNarrowWide(c, narrow, 2.0f);
    // Font text carries its own check digits: none are added.
    c.DrawnType = Kind::kMsi;
    c.SymbolWidth = 4.0f * static_cast<float>(c.DataLength);
    return y;
}

}  // namespace

char MsiMod10Digit(std::string_view digits) {
    // Doubling the number made of every other digit and adding the digits
    // of the product is the same as adding the digits of each doubled digit:
    // a carry happens exactly where a digit is 5 or more. Digit by digit,
    // any length is exact.
    int sum = 0;
    bool doubled = true;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const int d = *it - '0';
        if (d < 0 || d > 9) continue;
        sum += doubled ? (2 * d) / 10 + (2 * d) % 10 : d;
        doubled = !doubled;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

char MsiMod11Digit(std::string_view digits) {
    int sum = 0;
    int weight = 2;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        const int d = *it - '0';
        if (d < 0 || d > 9) continue;
        sum += d * weight;
        weight = weight == 7 ? 2 : weight + 1;
    }
    const int r = sum % 11;
    if (r == 1) return '\0';
    return static_cast<char>('0' + (r == 0 ? 0 : 11 - r));
}

std::uint8_t EncodeMsi(std::string_view data, std::string_view readable, const MsiOptions& o, LinearSymbol& s) {
    s.Begin(o.type, data, readable);
    const std::uint8_t e = NumericText(s.data) ? 0 : msi_error::kNotDigits;
    if (e != 0) s.data = "12345";
    const bool show = o.showCheckDigit;
    switch (s.type) {
        case Kind::kMsiCheck10: AppendCheckDigit(s, MsiMod10Digit(s.data), show); break;
        case Kind::kMsiCheck1010:
            AppendCheckDigit(s, MsiMod10Digit(s.data), show);
            AppendCheckDigit(s, MsiMod10Digit(s.data), show);
            break;
        case Kind::kMsiCheck1110:
            if (const char digit = MsiMod11Digit(s.data); digit != '\0') AppendCheckDigit(s, digit, show);
            AppendCheckDigit(s, MsiMod10Digit(s.data), show);
            break;
        default: break;
    }
    s.elements.assign(kBarcodeDefMSI[10]);
    for (const char ch : s.data)
        if (IsDigitByte(ch)) s.elements += kBarcodeDefMSI[static_cast<std::size_t>(ch - '0')];
    s.elements += kBarcodeDefMSI[11];
    s.startPattern = kBarcodeDefMSI[10];
    s.stopPattern = kBarcodeDefMSI[11];
    return e;
}

namespace {

// Draws the data as the kind drawn, y decipoints below the cursor.
void DrawMsi(BCDefStruct& c, float y) {
    WUKYOffset(c, y, 0);
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeMsi(c.BarcodeData, c.ReadableText, {c.DrawnType, c.ShowCheckDigit != 0}, symbol);
    if (e != 0) c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
    WUKYOffsetBack(c, y);
}

}  // namespace

void DruckeBCMSI(BCDefStruct& c) { DrawMsi(c, 0.0f); }

void DruckeBCMSIFont(BCDefStruct& c) { DrawMsi(c, FontVariant(c)); }

const char* MsiErrorStep(std::uint8_t error) {
    switch (error) {
        case msi_error::kNotDigits: return "the data test: not digits";
        default: return nullptr;
    }
}

}  // namespace qor
