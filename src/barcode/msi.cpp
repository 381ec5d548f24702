#include "barcode/msi.h"

#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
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
void AppendCheckDigit(char digit) {
    BCDefStruct& c = BC();
    const char text[2] = {digit, '\0'};
    AppendBarcodeData(text);
    c.CheckChars.append(text);
    if (c.ShowCheckDigit != 0) AppendReadableText(text);
}

// The maker's MSI fonts; returns the vertical offset (decipoints).
float FontVariant() {
    BCDefStruct& c = BC();
    const std::uint32_t t = c.BarcodeType;
    const float h = c.BarHeight;
    if (t == 102) c.TextMode = 1;
    DecodeWUK_MSI();
    float y = 0.0f;
    float narrow = 0.0f;
    if (t == 101) {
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
    SetNarrowWide(narrow, 2.0f);
    // Font text carries its own check digits: none are added.
    c.BarcodeType = 33;
    c.SymbolWidth = 4.0f * static_cast<float>(c.DataLength);
    return y;
}

}  // namespace

std::span<const std::string_view> BarcodeDefMSI() { return kBarcodeDefMSI; }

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

int BerechnePruefZifferMSI(int n) {
    AppendCheckDigit(MsiMod10Digit(BC().BarcodeData));
    return n;
}

void BerechnePruefZifferMSI11() {
    const char digit = MsiMod11Digit(BC().BarcodeData);
    if (digit != '\0') AppendCheckDigit(digit);
}

void DruckeBCMSI() {
    BCDefStruct& c = BC();
    const bool font = c.BarcodeType == 101 || c.BarcodeType == 102;
    const float y = font ? FontVariant() : 0.0f;
    WUKYOffset(y, 0);
    std::uint8_t e = TestBarcodeNumeric(c.BarcodeData, 1);
    if (e != 0) {
        SetBarcodeData("12345");
        c.ErrorCode = 0;
    }
    switch (c.BarcodeType) {
        case 34: BerechnePruefZifferMSI(0); break;
        case 35:
            BerechnePruefZifferMSI(0);
            BerechnePruefZifferMSI(0);
            break;
        case 36:
            BerechnePruefZifferMSI11();
            BerechnePruefZifferMSI(0);
            break;
        default: break;
    }
    c.PatternTable = BarcodeDefMSI();
    DrawSymbolWithText(e);
    WUKYOffsetBack(y);
}

}  // namespace qor
