#include "barcode/ean_upc.h"

#include <cstring>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "barcode/barcode_data.h"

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

std::string DigitText(char d) { return std::string(1, d); }

std::uint32_t PlainType(std::uint32_t t) {
    switch (t) {
        case 25: case 29: return 20;
        case 26: case 30: return 22;
        case 27: case 31: return 23;
        case 28: case 32: return 24;
        default: return t;
    }
}

void SetWidths(float narrow) {
    BCDefStruct& c = BC();
    c.WideRatio = 2.0f;
    for (float* widths : {c.BarWidths, c.SpaceWidths}) {
        for (int i = 0; i < 4; ++i) widths[i] = narrow * static_cast<float>(i + 1);
    }
}

// The decoder says the first digit stands left of the bars: the symbol
// begins that much further right.
void FirstDigitMove(int answer, float h) {
    if (answer == 0) return;
    AddPcl([&](PclFixedWriter& w) { w.MoveRight(Decimals(h * 120.0f / 14.8167f, 2)); });
}

// The maker's EAN fonts; returns the vertical offset (decipoints).
float MakerFont() {
    BCDefStruct& c = BC();
    const std::uint32_t t = c.BarcodeType;
    static constexpr float kHeightFactor[5] = {1.0f, 10.0f / 7.0f, 2.0f, 10.0f / 3.0f, 1.0f};
    float h = c.BarHeight;
    float y = 0.0f;
    if (t == 108) {
        c.TextMode = 21;
        y = h * 30.0f / 14.8167f;
    }
    SetWidths(h / 43.7f);
    FirstDigitMove(DecodeWUK_EAN(1), h);
    h *= kHeightFactor[t - 104];
    c.BarHeight = h;
    if (c.TextMode == 11) y = h * 15.0f / 14.8167f;
    c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.SymbolWidth = 5.0f * static_cast<float>(c.DataLength) + 5.0f;
    return y;
}

// HP's UPC/EAN fonts; returns the vertical offset (decipoints).
float HpFont() {
    BCDefStruct& c = BC();
    const std::uint32_t t = c.BarcodeType;
    if (t <= 127) {
        const char* y = static_cast<const char*>(std::memchr(c.BarcodeData, 'y', c.DataLength));
        if (y != nullptr && y + 1 < c.BarcodeData + c.DataLength) {
            if (IsDigitByte(y[1])) c.TextMode = 21;
            else if (y[1] >= '!' && y[1] <= '*') c.TextMode = 2;
        }
    }
    const bool small = t == 125 || t == 126 || t == 127 || t == 129 || t == 131;
    float h = c.BarHeight;
    float narrow = h / 77.75f;
    if (t == 128 || t == 129 || t == 130) {
        h *= 0.92f;
        narrow = h / (t == 130 ? 72.5f : 71.25f);
    } else if (t == 131) {
        narrow = h / 78.0f;
    }
    c.BarHeight = h;
    SetWidths(narrow);
    const float k = h * 15.0f;
    float y = 0.0f;
    const std::uint32_t m = c.TextMode;
    if (t <= 127) {
        if (m == 11 || (m == 21 && t == 127)) y = k / -14.8167f;
        else if (m == 0) y = k / -11.0f;
    } else if (t <= 129) {
        if (m == 11 || m == 21) y = k / -14.8167f;
        else if (m == 0) y = k / -10.583f;
    } else {
        if (m == 11) y = k / 14.8167f;
        else if (m == 0) y = k / -10.583f;
    }
    map_codes_upc_hpcode_to_wukcode(c.BarcodeData, c.DataLength);
    FirstDigitMove(DecodeWUK_EAN(0), h);
    c.BarHeight = h * (small ? 0.45f : 1.0f);
    c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    c.SymbolWidth = 5.0f * static_cast<float>(c.DataLength) + 5.0f;
    return y;
}

}  // namespace

std::span<const std::string_view> BarcodeDefEAN() { return kBarcodeDefEAN; }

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

std::uint8_t TestUPCE(std::size_t n) {
    BCDefStruct& c = BC();
    if (c.DataLength == n) SetBarcodeData("0" + std::string(SymbolData()));
    if (c.DataLength != n + 1) return 17;
    if (c.BarcodeData[0] != '0' && c.BarcodeData[0] != '1') return 18;
    return 0;
}

std::uint8_t TestEAN() {
    BCDefStruct& c = BC();
    if (TestBarcodeNumeric(c.BarcodeData, 1) != 0) return 4;
    // Per type: the length with a check digit, where the check digit stands
    // (1-based), and the length without it.
    struct Row {
        std::uint32_t type;
        std::size_t withCheck;
        std::size_t at;
        std::size_t need;
    };
    static constexpr Row kRows[] = {
        {20, 8, 8, 7},    {22, 13, 13, 12}, {23, 12, 12, 11}, {25, 10, 8, 9},   {26, 15, 13, 14},
        {27, 14, 12, 13}, {29, 13, 8, 12},  {30, 18, 13, 17}, {31, 17, 12, 16},
    };
    const std::uint32_t t = c.BarcodeType;
    if (t == 24) return TestUPCE(6);
    if (t == 28) return TestUPCE(8);
    if (t == 32) return TestUPCE(11);
    for (const Row& r : kRows) {
        if (r.type != t) continue;
        std::string data(SymbolData());
        if (data.size() == r.withCheck) data.erase(r.at - 1, 1);
        SetBarcodeData(data);
        return data.size() == r.need ? 0 : 17;
    }
    return 17;  // a font text no decoder turned into an EAN/UPC type
}

void BerechnePruefZifferEAN() {
    BCDefStruct& c = BC();
    const std::string data(SymbolData());
    const std::uint32_t t = c.BarcodeType;
    if (t == 32) {
        if (data.size() < 5) return;
        const auto d = [&](std::size_t i) { return data[i] - '0'; };
        const int parity = (3 * (d(0) + d(2) + d(4)) + 9 * (d(1) + d(3))) % 10;
        SetBarcodeData(data.substr(0, 5) + static_cast<char>('0' + parity));
        return;
    }
    const char check = Mod10Weighted31(t == 24 ? ExpandUpcE(data) : data);
    const std::string withCheck = data + check;
    c.CheckChars = DigitText(check);
    SetBarcodeData(withCheck);
    if (t == 23 || t == 24) {
        SetReadableText(data);
        c.TextTrailDigit = DigitText(check);
    } else {
        SetReadableText(withCheck);
    }
    if (c.ErrorCode != 0 || c.TextMode == 0) return;
    const std::string_view s = withCheck;
    if (t == 22 && s.size() >= 13) {
        c.TextLeadDigit = DigitText(s[0]);
        SetReadableText(std::string(s.substr(1, 6)) + " " + std::string(s.substr(7, 6)));
    } else if (t == 23 && s.size() >= 11) {
        c.TextLeadDigit = DigitText(s[0]);
        SetReadableText(std::string(s.substr(1, 5)) + " " + std::string(s.substr(6, 5)));
    } else if (t == 20 && s.size() >= 8) {
        SetReadableText(std::string(s.substr(0, 4)) + " " + std::string(s.substr(4)));
    } else if (t == 24 && !s.empty()) {
        c.TextLeadDigit = DigitText(s[0]);
    }
}

void DruckeBCEAN() {
    BCDefStruct& c = BC();
    float y = 0.0f;
    if (c.BarcodeType >= 104 && c.BarcodeType <= 108) {
        y = MakerFont();
    } else if (c.BarcodeType >= 122 && c.BarcodeType <= 131) {
        y = HpFont();
    }
    WUKYOffset(y, 0);
    if (c.BarcodeType == 21) {
        SetBarcodeData("0" + std::string(SymbolData()));
        c.BarcodeType = 20;
    }
    const std::uint8_t e = TestEAN();
    std::string addOn;
    if (e == 0 && c.BarcodeType >= 25 && c.BarcodeType <= 32) {
        const std::size_t k = c.BarcodeType <= 28 ? 2 : 5;
        const std::string data(SymbolData());
        addOn = data.substr(data.size() - k);
        SetBarcodeData(data.substr(0, data.size() - k));
        c.BarcodeType = PlainType(c.BarcodeType);
    }
    if (e != 0) {
        SetBarcodeData("1234567");
        c.BarcodeType = 20;
        c.ErrorCode = 0;
    }
    BerechnePruefZifferEAN();
    c.PatternTable = BarcodeDefEAN();
    BarcodeAusgabe();
    const bool pcl = c.OutputMode == kBarcodePcl;
    if (e != 0) {
        c.ErrorCode = e;
    } else if (c.ErrorCode == 0 && c.TextMode != 0) {
        if (c.BarcodeType == 24 && c.ReadableText[0] != '\0') SetReadableText(c.ReadableText + 1);
        if (pcl && c.LabelText != 0 && !addOn.empty()) AppendReadableText(" " + addOn);
        AusgabeText();
    }
    if (!addOn.empty() && c.ErrorCode == 0) {
        c.TextSplitMode = 1;
        SetReadableText(addOn);
        SetBarcodeData(addOn);
        c.CheckChars.clear();
        if (c.TextMode % 10 == 1 && c.TextMode >= 10) {
            c.TextMode = 2;
            c.BarHeight -= c.TextHeight;
        }
        const bool five = addOn.size() == 5;
        c.BarcodeType = five ? 32 : 28;
        const auto n = static_cast<float>(c.ElementString.size());
        if (pcl && n > 10.0f) c.SymbolWidth = five ? c.SymbolWidth / (n - 10.0f) * 49.0f : c.SymbolWidth * 20.0f / (n - 4.0f);
        if (five) BerechnePruefZifferEAN();
        BarcodeAusgabe();
        if (c.ErrorCode == 0 && c.TextMode != 0) {
            c.ReadableText[5] = '\0';
            if (pcl && c.LabelText == 0) AusgabeText();
        }
    }
    WUKYOffsetBack(y);
}

}  // namespace qor
