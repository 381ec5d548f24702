#include "barcode/codabar.h"

#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_workspace.h"
#include "barcode/linear_engine.h"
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

char CodabarCheckCharacter(std::string_view data) {
    std::size_t sum = 0;
    for (char ch : data) {
        const std::size_t v = kCodabarCharacters.find(ch);
        if (v != std::string_view::npos) sum += v;
    }
    return kCodabarCharacters[(16 - sum % 16) % 16];
}

std::uint8_t FrameCodabarData(std::string_view data, std::string& framed) {
    framed.assign(CText(data));
    for (char& ch : framed)
        if (ch >= 'a' && ch <= 'z') ch = static_cast<char>(ch - 32);
    if (!framed.empty() && framed[0] < 'A') framed.insert(framed.begin(), 'A');
    const std::size_t bad = framed.find_first_not_of(kCodabarData, 1);
    if (framed.empty() || !StartStop(framed[0])) {
        // A start other than A to D would leave the symbol without one.
        return codabar_error::kBadStartStop;
    }
    if (bad == std::string::npos) {
        framed += 'B';
    } else if (bad + 1 != framed.size() || !StartStop(framed[bad])) {
        return codabar_error::kBadStartStop;
    }
    return 0;
}

std::uint8_t EncodeCodabar(std::string_view data, const CodabarOptions& o, LinearSymbol& s) {
    s.Clear();
    s.type = o.type;
    std::uint8_t e = FrameCodabarData(data, s.data);
    if (e != 0) DebugInLogFile("ERROR: Illegal character Codabar", 10);
    if (!WideRatioInRange(o.wideRatio)) {
        e = codabar_error::kRatioOutOfRange;
        DebugInLogFile("ERROR: Illegal stroke Relation", 10);
    }
    if (e != 0) s.data = "A1234B";
    // The check character stands before the stop character.
    if (s.type == Kind::kCodabarAim) s.data.insert(s.data.end() - 1, CodabarCheckCharacter(s.data));
    s.readable = s.data;
    // Every character is of the set now.
    auto pattern = [](char ch) { return kBarcodeDefCodabar[kCodabarCharacters.find(ch) % 20]; };
    for (const char ch : s.data) s.elements += pattern(ch);
    s.startPattern = pattern(s.data.front());
    s.stopPattern = pattern(s.data.back());
    return e;
}

namespace {

// Draws the data as the kind drawn; font: a font's, whose width follows its
// framed text.
void DrawCodabar(BCDefStruct& c, bool font) {
    LinearSymbol& symbol = c.Work->symbol;
    const std::uint8_t e = EncodeCodabar(SymbolData(c), {c.DrawnType, c.WideRatio}, symbol);
    if (font) {
        // A font's symbol is as wide as its framed text is long.
        FrameCodabarData(SymbolData(c), symbol.scratch);
        c.SymbolWidth = 3.0f * static_cast<float>(symbol.scratch.size()) + 5.0f;
    }
    if (c.BarcodeType == Kind::kCanonCodabarFont1) {
        // The font's start and stop characters are not shown.
        const std::string_view line(c.ReadableText);
        symbol.readable.assign(line.size() >= 2 ? line.substr(1, line.size() - 2) : std::string_view());
    }
    if (!WideRatioInRange(c.WideRatio)) c.WideRatio = 3.01f;
    // Bad data draw the stand-in symbol; the error follows it.
    c.ErrorCode = 0;
    DrawLinearSymbol(c, symbol, e);
}

}  // namespace

void DruckeBCCodabar(BCDefStruct& c) { DrawCodabar(c, false); }

void DruckeBCCodabarFont(BCDefStruct& c) {
    const Kind t = c.BarcodeType;
    const float h = c.BarHeight;
    if (t == Kind::kWuk15007 || t == Kind::kCanonCodabarFont1) c.TextMode = 1;
    if (t == Kind::kCanonCodabarFont2 || t == Kind::kCanonCodabarFont3) c.TextMode = 0;
    c.BarHeight = h * 1.2f;
    SetNarrowWide(c, c.BarHeight / (t <= Kind::kWuk15007 ? 20.5f : 20.0f), 2.0f);
    c.DrawnType = Kind::kCodabar;
    c.TextFont = 2;
    c.TextSize = 1;
    DrawCodabar(c, true);
}

void DruckeBCCanonCodabar(BCDefStruct& c) {
    if (c.BarcodeType == Kind::kCanonCodabarFont1) {
        c.TextMode = 1;
        DebugInLogFile("one of the CANON codabar fonts encountered", 101);
    }
    DruckeBCCodabarFont(c);
}

const char* CodabarErrorStep(std::uint8_t error) {
    switch (error) {
        case codabar_error::kBadStartStop: return "the data test: no start or stop character A to D, or a character outside the set";
        case codabar_error::kRatioOutOfRange: return "the wide to narrow ratio";
        default: return nullptr;
    }
}

}  // namespace qor
