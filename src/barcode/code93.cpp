#include "barcode/code93.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/code39.h"
#include "barcode/font_text_decoders.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"

namespace qor {

namespace {

// ANSI/AIM BC5 (the uniform symbology standard of Code 93), the character
// table: six elements a character, bar first, each digit the element's
// width in modules less one. Order: kCode93Characters, then the start/stop
// character, then the stop character with the termination bar.
constexpr std::string_view kBarcodeDefCode93[49] = {
    "020001", "000102", "000201", "000300", "010002", "010101", "010200", "000003", "020100", "030000",
    "100002", "100101", "100200", "110001", "110100", "120000", "001002", "001101", "001200", "011001",
    "021000", "000012", "000111", "000210", "010011", "020010", "101001", "101100", "100011", "100110",
    "110010", "111000", "001011", "001110", "011010", "012000", "010020", "200001", "200100", "210000",
    "001020", "002010", "100020", "010110", "201000", "200010", "011100", "000030", "0000300",
};

// ANSI/AIM BC5, the full ASCII table, with the shift characters as the bytes
// 0x94 ($), 0x84 (%), 0x81 (/) and 0xE1 (+); empty where the character
// stands for itself.
constexpr std::string_view kBarcode93Ext[128] = {
    "\x84U", "\x94" "A", "\x94" "B", "\x94" "C", "\x94" "D", "\x94" "E", "\x94" "F", "\x94" "G",
    "\x94" "H", "\x94" "I", "\x94" "J", "\x94" "K", "\x94" "L", "\x94" "M", "\x94" "N", "\x94" "O",
    "\x94P", "\x94Q", "\x94R", "\x94S", "\x94T", "\x94U", "\x94V", "\x94W",
    "\x94X", "\x94Y", "\x94Z", "\x84" "A", "\x84" "B", "\x84" "C", "\x84" "D", "\x84" "E",
    "", "\x81" "A", "\x81" "B", "\x81" "C", "", "", "\x81" "F", "\x81" "G",
    "\x81" "H", "\x81" "I", "\x81" "J", "", "\x81" "L", "", "", "",
    "", "", "", "", "", "", "", "",
    "", "", "\x81Z", "\x84" "F", "\x84" "G", "\x84" "H", "\x84" "I", "\x84" "J",
    "\x84V", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "",
    "", "", "", "", "", "", "", "",
    "", "", "", "\x84K", "\x84L", "\x84M", "\x84N", "\x84O",
    "\x84W", "\xE1" "A", "\xE1" "B", "\xE1" "C", "\xE1" "D", "\xE1" "E", "\xE1" "F", "\xE1" "G",
    "\xE1H", "\xE1I", "\xE1J", "\xE1K", "\xE1L", "\xE1M", "\xE1N", "\xE1O",
    "\xE1P", "\xE1Q", "\xE1R", "\xE1S", "\xE1T", "\xE1U", "\xE1V", "\xE1W",
    "\xE1X", "\xE1Y", "\xE1Z", "\x84P", "\x84Q", "\x84R", "\x84S", "\x84T",
};

// The maker's Code 93 fonts: their text becomes data, their geometry follows
// the bar height of the request; the kind drawn is Code 93. Returns the
// vertical offset (decipoints).
float FontVariant(BCDefStruct& c) {
    const float h = c.BarHeight;
    const float y = h * (c.BarcodeType == Kind::kWuk10250 ? 70.0f : -40.0f) / 7.0555f;
    if (c.BarcodeType == Kind::kWuk10251) c.TextMode = 1;
    c.WideRatio = 2.0f;
    c.BarHeight = h * 1.2f;
    const float narrow = c.BarHeight / 18.7f;
    c.DrawnType = Kind::kCode93;
    DecodeWUK_9of3(c);
    c.SymbolWidth = 1.5f * static_cast<float>(c.DataLength);
    const float r = c.WideRatio;
    const float widths[4] = {narrow, narrow * r, narrow * (r + 1), narrow * (r + 2)};
    std::copy(widths, widths + 4, c.BarWidths);
    std::copy(widths, widths + 4, c.SpaceWidths);
    WUKYOffset(c, y, 0);
    return y;
}

}  // namespace

std::string_view Barcode93Ext(std::uint8_t code) { return code < 128 ? kBarcode93Ext[code] : std::string_view(); }

char Code93CheckCharacter(std::string_view data, int maxWeight) {
    std::size_t sum = 0;
    int weight = 1;
    for (auto it = data.rbegin(); it != data.rend(); ++it) {
        const std::size_t v = kCode93Characters.find(*it);
        if (v != std::string_view::npos) sum += v * static_cast<std::size_t>(weight);
        weight = weight == maxWeight ? 1 : weight + 1;
    }
    return kCode93Characters[sum % 47];
}

namespace {

// Checks the data (full ASCII expanded for type 44, else in capitals) and
// sets the readable line; the error code.
std::uint8_t TestData(LinearSymbol& s, std::string_view data) {
    s.readable.assign(CText(data));
    if (s.type == Kind::kCode93Check) {
        const std::uint8_t error = ExpandFullAscii(data, kBarcode93Ext, code93_error::kFullAsciiHighByte, s.scratch);
        s.data.assign(s.scratch);
        return error;
    }
    // Capitals up to a zero byte; the check characters count what follows
    // it too, as the data's length does.
    s.data.assign(data);
    const std::size_t text = CText(s.data).size();
    for (std::size_t i = 0; i < text; ++i)
        if (s.data[i] >= 'a' && s.data[i] <= 'z') s.data[i] = static_cast<char>(s.data[i] - 32);
    const std::string_view checked = std::string_view(s.data).substr(0, text);
    s.readable.assign(checked);
    std::uint8_t error = 0;
    if (checked.find_first_not_of(kCode93Characters) != std::string_view::npos) error = code93_error::kOutsideSet;
    for (char ch : checked)
        if (static_cast<unsigned char>(ch) >= 128) return code93_error::kFullAsciiHighByte;
    return error;
}

// Appends the check character C (maxWeight 20) or K (15); a line that
// shows check characters gets both after K.
void AppendCheckCharacter(LinearSymbol& s, int maxWeight, bool show) {
    const char check = Code93CheckCharacter(s.data, maxWeight);
    s.data += check;
    s.checkChars += check;
    if (maxWeight == 15 && show) s.readable.append(CText(s.checkChars));
}

}  // namespace

std::uint8_t EncodeCode93(std::string_view data, const Code93Options& o, LinearSymbol& s) {
    s.Clear();
    s.type = o.type;
    const std::uint8_t e = TestData(s, data);
    if (e != 0) s.data = "ERROR";
    AppendCheckCharacter(s, 20, o.showCheckDigit);
    AppendCheckCharacter(s, 15, o.showCheckDigit);
    const std::string_view symbols = CText(s.data);
    s.elements.assign(kBarcodeDefCode93[47]);
    for (const char ch : symbols)
        if (const std::size_t v = kCode93Characters.find(ch); v != std::string_view::npos) s.elements += kBarcodeDefCode93[v];
    s.elements += kBarcodeDefCode93[48];
    s.startPattern = kBarcodeDefCode93[47];
    s.stopPattern = kBarcodeDefCode93[48];
    return e;
}

namespace {

// Draws the data as the kind drawn; y: the offset a font moved down by.
void DrawCode93(BCDefStruct& c, float y) {
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeCode93(SymbolData(c), {c.DrawnType, c.ShowCheckDigit != 0}, symbol);
    if (e != 0) c.ErrorCode = 0;
    if (c.TextSize == 0) c.TextSize = 3;
    DrawLinearSymbol(c, symbol, e);
    WUKYOffsetBack(c, y);
}

}  // namespace

void DruckeBCCode93(BCDefStruct& c) { DrawCode93(c, 0.0f); }

void DruckeBCCode93Font(BCDefStruct& c) { DrawCode93(c, FontVariant(c)); }

const char* Code93ErrorStep(std::uint8_t error) {
    switch (error) {
        case code93_error::kFullAsciiTooLong: return "the full ASCII expansion: past 250 characters";
        case code93_error::kFullAsciiHighByte: return "the data test: a byte above 127";
        case code93_error::kOutsideSet: return "the data test: a character outside the set";
        default: return nullptr;
    }
}

}  // namespace qor
