#include "barcode/codabar.h"

#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "base/log.h"

namespace qor {

namespace {

// ANSI/AIM BC3 (Codabar), the character table: seven elements, bar first,
// '1' wide, then the narrow inter-character gap.
constexpr std::string_view kBarcodeDefCodabar[20] = {
    "00000110", "00001100", "00010010", "11000000", "00100100", "10000100", "01000010",
    "01001000", "01100000", "10010000", "00011000", "00110000", "10001010", "10100010",
    "10101000", "00101010", "00110100", "01010010", "00010110", "00011100",
};

constexpr std::string_view kCodabarData = "0123456789-$:/.+";

bool StartStop(char ch) { return ch >= 'A' && ch <= 'D'; }

}  // namespace

std::span<const std::string_view> BarcodeDefCodabar() { return kBarcodeDefCodabar; }

char CodabarCheckCharacter(std::string_view data) {
    std::size_t sum = 0;
    for (char ch : data) {
        const std::size_t v = kCodabarCharacters.find(ch);
        if (v != std::string_view::npos) sum += v;
    }
    return kCodabarCharacters[(16 - sum % 16) % 16];
}

std::uint8_t TestCodabarData() {
    BCDefStruct& c = BC();
    UpperCaseBarcodeData();
    std::string d(c.BarcodeData);
    if (!d.empty() && d[0] < 'A') d.insert(d.begin(), 'A');
    std::uint8_t error = 0;
    const std::size_t bad = d.find_first_not_of(kCodabarData, 1);
    if (d.empty() || !StartStop(d[0])) {
        // A start other than A to D would leave the symbol without one.
        error = 8;
    } else if (bad == std::string::npos) {
        d += 'B';
    } else if (bad + 1 != d.size() || !StartStop(d[bad])) {
        error = 8;
    }
    SetBarcodeData(d);
    if (error != 0) DebugInLogFile("ERROR: Illegal character Codabar", 10);
    c.ErrorCode = error;
    return error;
}

int BerechnePruefZifferCodabar(int n) {
    BCDefStruct& c = BC();
    std::string d(c.BarcodeData);
    if (d.empty()) return n;
    d.insert(d.end() - 1, CodabarCheckCharacter(d));
    SetBarcodeData(d);
    if (c.ShowCheckDigit != 0) SetReadableText(d);
    return n;
}

void DruckeBCCodabar() {
    BCDefStruct& c = BC();
    const std::uint32_t t = c.BarcodeType;
    std::uint8_t e = TestCodabarData();
    if (t == 95 || t == 96 || (t >= 139 && t <= 141)) {
        const float h = c.BarHeight;
        if (t == 96 || t == 139) c.TextMode = 1;
        if (t == 140 || t == 141) c.TextMode = 0;
        if (t == 139) {
            // The font's start and stop characters are not shown.
            const std::string_view line(c.ReadableText);
            SetReadableText(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view());
        }
        c.BarHeight = h * 1.2f;
        SetNarrowWide(c.BarHeight / (t <= 96 ? 20.5f : 20.0f), 2.0f);
        c.BarcodeType = 5;
        c.TextFont = 2;
        c.TextSize = 1;
        c.SymbolWidth = 3.0f * static_cast<float>(c.DataLength) + 5.0f;
    }
    if (!WideRatioInRange(c.WideRatio)) {
        c.WideRatio = 3.01f;
        e = 29;
        DebugInLogFile("ERROR: Illegal stroke Relation", 10);
    }
    if (e != 0) {
        SetBarcodeData("A1234B");
        c.ErrorCode = 0;
    }
    if (c.BarcodeType == 6) BerechnePruefZifferCodabar(0);
    if (t != 139) SetReadableText(c.BarcodeData);
    c.PatternTable = BarcodeDefCodabar();
    DrawSymbolWithText(e);
}

}  // namespace qor
