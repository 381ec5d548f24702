// Code 39: its tables, the data checks, and whole symbols as PCL and
// PostScript. Expected bytes come from the standard's patterns: with bars
// and spaces of 4 dots (4.8 decipoints) a wide element is 8 dots (9.6),
// and bars 36 points high are 360 decipoints.
#include "barcode/code39.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <set>
#include <string>

#include "barcode/barcode_request.h"
#include "barcode/linear_engine.h"
#include "barcode/barcode_test_support.h"
#include "barcode/element_pattern.h"

namespace qor::test {
namespace {

TEST(Code39, EveryPatternHasNineElementsThreeWideAndAGap) {
    const auto table = BarcodeDefCode39();
    ASSERT_EQ(table.size(), 44u);
    std::set<std::string_view> distinct;
    for (std::string_view p : table) {
        ASSERT_EQ(p.size(), 10u) << p;
        EXPECT_EQ(std::count(p.begin(), p.end(), '1'), 3) << p;
        EXPECT_EQ(p.back(), '0') << p;
        distinct.insert(p);
    }
    EXPECT_EQ(distinct.size(), 44u);
    // Known module forms: '*' is 100101101101, 'A' 110101001011.
    LinearSymbol s;
    EncodeCode39("", {Kind::kCode39}, s);
    EXPECT_EQ(s.elements, "01001010000100101000");
    EncodeCode39("A", {Kind::kCode39}, s);
    EXPECT_EQ(s.elements.substr(10, 10), "1000010010");
}

TEST(Code39, CheckCharacterAndFullAscii) {
    EXPECT_EQ(Code39CheckCharacter("ABC"), 'X');      // 10 + 11 + 12 = 33
    EXPECT_EQ(Code39CheckCharacter("CODE 39"), 'R');  // 12+24+13+14+38+3+9 = 113, mod 43 = 27
    EXPECT_EQ(Barcode39Ext('a'), "+A");
    EXPECT_EQ(Barcode39Ext('#'), "/C");
    EXPECT_EQ(Barcode39Ext(0), "%U");
    EXPECT_EQ(Barcode39Ext(127), "%T");
    EXPECT_EQ(Barcode39Ext('A'), "");
}

struct DataCase {
    KindNo type;
    const char* data;
    std::uint32_t handling;
    std::uint8_t error;
    const char* encoded;  // ERROR: the stand-in of bad data
    const char* readable;
};

TEST(Code39, DataChecks) {
    const DataCase cases[] = {
        {Kind::kCode39, "*AB*", 0, 0, "AB", "AB"},           // framing asterisks dropped
        {Kind::kCode39, "**", 0, 9, "ERROR", "**"},          // two asterisks stay, and fail
        {Kind::kCode39, "*", 0, 9, "ERROR", "*"},
        {Kind::kCode39, "ab-1", 0, 0, "AB-1", "ab-1"},       // upper-cased, not refused
        {Kind::kCode39, "A#B", 0, 9, "ERROR", "A#B"},
        {Kind::kCode39, "A#B", 1, 0, "AB", "AB"},            // handler 1: dropped
        {Kind::kCode39, "A#B", 2, 0, "A", "A"},              // handler 2: cut before
        {Kind::kCode39, "a#b", 4, 0, "A/CB", "A#B"},         // handler 4: full ASCII of the upper-cased data
        {Kind::kCode39, "A\xE9", 4, 9, "ERROR", "A\xE9"},    // a byte above 127 is refused
        {Kind::kCode39Extended, "a\xE9", 0, 10, "ERROR", "a\xE9"},
        {Kind::kCode39Extended, "a b", 0, 0, "+A +B", "a b"},
        {Kind::kPharmaCentral, "123456", 0, 0, "-1234562", "PZN-1234562"},  // 2+6+12+20+30+42 = 112, mod 11 = 2
        {Kind::kPharmaCentral, "12345", 0, 11, "ERROR", "12345"},
        {Kind::kPharmaCentral, "12A456", 0, 4, "ERROR", "12A456"},
        {Kind::kPharmaCentral, "500000", 0, 12, "ERROR", "PZN-500000"},   // 5 x 2 = 10: remainder 10, no check digit
        // Danish: 9+14+24+24+20+12+6+40+63+0 = 212 = 19 x 11 + 3: check 11 - 3 = 8.
        {Kind::kCode39Danish, "1234567890", 0, 0, "12345678908DK", "12345678908DK"},
        // The letters count nothing: 8+12+12+8+15+30+63+56 = 204, remainder 6: 5.
        {Kind::kCode39Danish, "CK12345678", 0, 0, "CK123456785DK", "CK123456785DK"},
        {Kind::kCode39Danish, "CX12345678", 0, 40, "ERROR", "CX12345678"},
        {Kind::kCode39Danish, "123456789", 0, 40, "ERROR", "123456789"},
        {Kind::kCode39Danish, "12345A7890", 0, 4, "ERROR", "12345A7890"},
    };
    for (const DataCase& c : cases) {
        LinearSymbol s;
        EXPECT_EQ(EncodeCode39(c.data, {c.type, false, false, c.handling, 2.5f}, s), c.error) << c.data;
        EXPECT_EQ(s.data, c.encoded) << c.data;
        EXPECT_EQ(s.readable, c.readable) << c.data;
    }
    LinearSymbol s;
    EncodeCode39("a#b", {Kind::kCode39, false, false, 4, 2.5f}, s);
    EXPECT_EQ(s.type, Kind::kCode39Extended);  // drawn and labelled as full ASCII
}

TEST(Code39, CheckCharacterStartStopAndRatio) {
    LinearSymbol s;
    ASSERT_EQ(EncodeCode39("abc", {Kind::kCode39Check, true, true, 0, 2.5f}, s), 0);
    EXPECT_EQ(s.data, "ABCX");
    EXPECT_EQ(s.checkChars, "X");
    EXPECT_EQ(s.readable, "*abcX*");
    ASSERT_EQ(EncodeCode39("ABC", {Kind::kCode39Check, false, false, 0, 2.5f}, s), 0);
    EXPECT_EQ(s.readable, "ABC");
    // Full ASCII with the check character: over the expansion, +A = 41 + 10.
    ASSERT_EQ(EncodeCode39("a", {Kind::kCode39ExtendedCheck, false, false, 0, 2.5f}, s), 0);
    EXPECT_EQ(s.data, "+A8");
    // A ratio out of range: ERROR without check character, the data's line.
    EXPECT_EQ(EncodeCode39("ABC", {Kind::kCode39Check, false, true, 0, 1.5f}, s), 3);
    EXPECT_EQ(s.data, "ERROR");
    EXPECT_EQ(s.readable, "ABC");
    EXPECT_EQ(EncodeCode39("ABC", {Kind::kCode39Check, false, false, 0, 3.02f}, s), 3);
    EXPECT_EQ(EncodeCode39("ABC", {Kind::kCode39Check, false, false, 0, 1.98f}, s), 0);
}

TEST(Code39, FullAsciiLongerThan250IsAnError) {
    std::array<std::string_view, 128> table;
    for (std::size_t i = 0; i < table.size(); ++i) table[i] = Barcode39Ext(static_cast<std::uint8_t>(i));
    const std::string data(200, 'a');  // each becomes two characters
    std::string expansion;
    EXPECT_EQ(ExpandFullAscii(data, table, 10, expansion), 21);
    EXPECT_EQ(expansion.size(), 252u);
    LinearSymbol s;
    EXPECT_EQ(EncodeCode39(data, {Kind::kCode39Extended}, s), 21);
    EXPECT_EQ(s.data, "ERROR");
}

TEST(Code39, FrenchPostalForm) {
    // Weights 3 5 7 9 8 6 2 4 on the digits; s = 0 gives 5, otherwise
    // (s - s / 11) mod 10: 12345678 gives 192, 192 - 17 = 175, check 5;
    // 00000001 gives 4, 4 - 0: check 4; 99999999 gives 396, 396 - 36 = 360: 0.
    EXPECT_EQ(FrenchPostalCheckDigit("12345678"), '5');
    EXPECT_EQ(FrenchPostalCheckDigit("00000000"), '5');
    EXPECT_EQ(FrenchPostalCheckDigit("00000001"), '4');
    EXPECT_EQ(FrenchPostalCheckDigit("99999999"), '0');
    const struct {
        const char* data;
        std::uint8_t error;
    } forms[] = {{"RA12345678", 0}, {"rb12345678", 0}, {"RC12345678", 26}, {"XA12345678", 26},
                 {"RA1234567", 26},  {"RA1234567X", 26}};
    for (const auto& f : forms) {
        LinearSymbol s;
        // The ratio is no error of this form.
        EXPECT_EQ(EncodeCode39(f.data, {Kind::kCode39French, false, false, 0, 9.0f}, s), f.error) << f.data;
        if (f.error != 0) {
            EXPECT_EQ(s.data, "ERROR") << f.data;
            EXPECT_EQ(s.readable, f.data) << f.data;
        }
    }
    LinearSymbol s;
    ASSERT_EQ(EncodeCode39("ra12345678", {Kind::kCode39French}, s), 0);
    EXPECT_EQ(s.data, "RA123456785FR");
    EXPECT_EQ(s.checkChars, "5FR");
    EXPECT_EQ(s.readable, "RA 1234 5678 5FR");
}

// Code 39 against zint 2.11.1's module dumps (`zint -b CODE39 -d DATA
// --dump`, --vers=1 with the check character; EXCODE39 full ASCII), read as
// narrow (0) and wide (1) runs. zint has no space behind the stop
// character. It has no Danish or French postal form, and its PZN is the
// eight-digit form (the seven-digit one is worked out in DataChecks).
TEST(Code39, ElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kCode39, "AB", "96 D6 A5 AD 2D 2D A"},
        {Kind::kCode39, "CODE-39 $/+%.", "96 D6 D2 B5 A5 59 6D 65 4A DB 65 56 5A 9A D4 92 A4 A5 29 2A 49 65 6A 5B 4"},
        {Kind::kCode39Check, "ABC", "96 D6 A5 AD 2D B4 A9 6B 4B 68"},
        {Kind::kCode39Extended, "a#", "96 D4 A4 B5 2D 25 2D A5 4B 68"},
        {Kind::kCode39Extended, "Ab!~", "96 D6 A5 A5 25 69 69 29 6A 5A 92 56 B2 96 D"},
        {Kind::kCode39ExtendedCheck, "a", "96 D4 A4 B5 2D A5 A9 6D"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        EncodeCode39(c.data, {c.type}, s);
        const std::string zint = ElementDigits(Runs(DumpBits(c.zintDump)), true);
        EXPECT_EQ(s.elements.substr(0, s.elements.size() - 1), zint) << c.type << " " << c.data;
    }
}

TEST(Code39Symbol, FrenchPostalLineAndError) {
    // The engine sets a readable line below for the French form: two letters,
    // four digits, four digits, the check digit and FR, spaced.
    BarcodeRequest r;
    r.TypeCode = 24676;
    r.Height = 24.0f;
    char data[] = "ra12345678";
    r.Data = data;
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_NE(out.find("RA 1234 5678 5FR"), std::string::npos);
    char bad[] = "RA1234";
    r.Data = bad;
    const std::string error = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_NE(error.find("Err: 26"), std::string::npos);
    EXPECT_EQ(error.find("RA"), std::string::npos);
}

// A request for Code 39 of the data.
BarcodeRequest Code39Request(char* data, float height = 36.0f) {
    BarcodeRequest r;
    r.TypeCode = 24670;
    r.SymbolOptions = 1;  // no readable line
    r.Height = height;
    r.BarWidthList = "4";
    r.SpaceWidthList = "4";
    r.Data = data;
    return r;
}

const std::string Bn = E + "*c4.8h360vP";  // narrow bar
const std::string Bw = E + "*c9.6h360vP";  // wide bar
const std::string Mnw = E + "&a+14.4H";    // past a bar and a space, one of them wide
const std::string Mnn = E + "&a+9.6H";     // past a narrow bar and a narrow space
// Start/stop 010010100 and A 100001001, each followed by the narrow gap.
const std::string Star = Bn + Mnw + Bn + Mnn + Bw + Mnw + Bw + Mnw + Bn + Mnn;
const std::string A = Bw + Mnw + Bn + Mnn + Bn + Mnw + Bn + Mnn + Bw + Mnw;
const std::string SymbolA = E + "&a-360V" + Star + A + Star + E + "&a+360V";

TEST(Code39Symbol, PclBarsAndMoves) {
    char data[] = "A";
    BarcodeRequest r = Code39Request(data);
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), SymbolA);
}

TEST(Code39Symbol, Direction90IsSetBeforeAndAfter) {
    char data[] = "A";
    BarcodeRequest r = Code39Request(data);
    r.PrintDirection = 90;
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), E + "&a90P" + SymbolA + E + "&a90P");
    r.PrintDirection = 45;
    char again[] = "A";
    r.Data = again;
    EXPECT_EQ(DruckeVelmoorBarcode(r), nullptr);
}

TEST(Code39Symbol, NegativeHeightMovesAroundTheSymbol) {
    char data[] = "A";
    BarcodeRequest r = Code39Request(data, -36.0f);
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), E + "&a+360V" + SymbolA + E + "&a-360V");
}

TEST(Code39Symbol, LeadingAndTrailingBlanksStayAroundIt) {
    // Blank mode strips the blanks; in plain Code 39 a trailing blank is data.
    char data[] = "  A  ";
    BarcodeRequest r = Code39Request(data);
    r.TypeCode = 24672;
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), "  " + SymbolA + "  ");
}

TEST(Code39Symbol, SixtyNineCharactersAtMost) {
    std::string data(69, 'A');
    BarcodeRequest r = Code39Request(data.data());
    EXPECT_NE(TakeText(DruckeVelmoorBarcode(r)), "");
    std::string longer(70, 'A');
    r.Data = longer.data();
    EXPECT_EQ(DruckeVelmoorBarcode(r), nullptr);
}

TEST(Code39Symbol, LongFullAsciiKeepsEveryCharacter) {
    // 69 lower-case letters become 138 characters, 140 with start and stop:
    // 1,400 elements, every one drawn.
    std::string data(69, 'a');
    BarcodeRequest r = Code39Request(data.data());
    r.TypeCode = 24680;
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_EQ(std::count(out.begin(), out.end(), 'P'), 140 * 5);
    EXPECT_EQ(out.find("Err"), std::string::npos);
}

TEST(Code39Symbol, MakersFontDrawnAtTheFontsGeometry) {
    // WUK_3OF9_10000, 20 points (7.0556 mm): offset 7.0556 x 62 / 7.0555 =
    // 62.00 dp, bars 1.5 times as high (10.583 mm, 300 dp), narrow 10.583 /
    // 19.29 mm (15.552 dp), ratio 3 (46.656 dp). The font's asterisks frame
    // the data; '@' is its blank.
    char data[] = "*A@*";
    BarcodeRequest r = Code39Request(data, 20.0f);
    r.TypeCode = 10000;
    const std::string bn = E + "*c15.552h300vP", bw = E + "*c46.656h300vP";
    const std::string mnw = E + "&a+62.208H", mnn = E + "&a+31.104H";
    const std::string star = bn + mnw + bn + mnn + bw + mnw + bw + mnw + bn + mnn;
    const std::string a = bw + mnw + bn + mnn + bn + mnw + bn + mnn + bw + mnw;
    const std::string blank = bn + mnw + bw + mnw + bn + mnn + bw + mnw + bn + mnn;  // 011000100 then the gap
    // No readable line: the font types print none.
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)),
              E + "&a+62.00V" + E + "&a-300V" + star + a + blank + star + E + "&a+300V" + E + "&a-62.00V");
}

TEST(Code39Symbol, PostScript) {
    char data[] = "A";
    BarcodeRequest r = Code39Request(data);
    r.OutputMode = kBarcodePostScript;
    // Scale 23.7: bars 300.990 high, narrow 4.013, wide 8.026.
    auto move = [](const std::string& x, const std::string& y) {
        return "newpath moveto\r\n" + x + " " + y + " rmoveto\r\ncurrentpoint closepath\r\n";
    };
    auto bar = [&](const std::string& width, const std::string& half) {
        return move(half, "0.000") + "newpath moveto\r\n" + width +
               " setlinewidth\r\n0 300.990 rlineto\r\n0 -300.990 rmoveto\r\ncurrentpoint stroke closepath\r\n" +
               move("-" + half, "0.000");
    };
    const std::string bn = bar("4.013", "2.007");
    const std::string bw = bar("8.026", "4.013");
    const std::string mnw = move("12.040", "0.000");
    const std::string mnn = move("8.026", "0.000");
    const std::string star = bn + mnw + bn + mnn + bw + mnw + bw + mnw + bn + mnn;
    const std::string a = bw + mnw + bn + mnn + bn + mnw + bn + mnn + bw + mnw;
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), "0 setlinecap\r\ncurrentpoint\r\n" + move("0.000", "-300.990") + star +
                                                     a + star + move("0.000", "300.990") + "moveto\r\n");
}

TEST(Code39Symbol, ReadableLineBelowInCourier) {
    // Bars of 12 dots: narrow 14.4, wide 28.8 decipoints. Line 2 x 0.2 x the
    // bar height (5.08 mm), 2 characters of 0.82 x that wide (8.331 mm, pitch
    // 6.098), offset 1.15 x 5.08 mm (165.600 dp), moved left by half of the
    // symbol (4 characters of 13 modules: 26.416 mm) and the line.
    char data[] = "AB";
    BarcodeRequest r = Code39Request(data);
    r.SymbolOptions = 4;
    r.BarWidthList = "12";
    r.SpaceWidthList = "12";
    const std::string bn = E + "*c14.4h360vP", bw = E + "*c28.8h360vP";
    const std::string mnw = E + "&a+43.2H", mnn = E + "&a+28.8H";
    const std::string star = bn + mnw + bn + mnn + bw + mnw + bw + mnw + bn + mnn;
    const std::string a = bw + mnw + bn + mnn + bn + mnw + bn + mnn + bw + mnw;
    const std::string b = bn + mnn + bw + mnw + bn + mnw + bn + mnn + bw + mnw;  // B: 001001001
    const std::string line = E + "&f31745yX" + "\x0e" + E + ")10U" + E + ")sp4099T" + E + ")s6.098H" + E + ")ss3B" +
                             E + "&fS" + E + "&a+165.600V" + E + "&fS" + E + "&a-492.480H" + E + "&p2XAB" + E +
                             "&f1S" + E + "&f1S" + "\x0f" + E + "&f1x9X" + E + "&f3x8X";
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), E + "&a-360V" + star + a + b + star + E + "&a+360V" + line);
}

TEST(Code39Symbol, ErrorPrintsERRORAndTheMark) {
    // '#' is no Code 39 character: error 9. The symbol encodes ERROR (7
    // characters of 2.201 mm); the mark's first line is 5 mm high (Courier,
    // 6 characters 24.6 mm wide, pitch 6.195) 6.25 mm below, then an X as
    // high as the bars (12.7 mm: 10.414 mm wide, pitch 2.439).
    char data[] = "A#B";
    BarcodeRequest r = Code39Request(data, -36.0f);
    const std::string text = TakeText(DruckeVelmoorBarcode(r));
    auto mark = [](const std::string& pitch, const std::string& offset, const std::string& centre,
                   const std::string& line) {
        return E + "&f31745yX" + "\x0e" + E + ")10U" + E + ")sp4099T" + E + ")s" + pitch + "H" + E + ")ssB" + E +
               "&fS" + E + "&a+" + offset + "V" + E + "&fS" + E + "&a-" + centre + "H" + E + "&p" +
               std::to_string(line.size()) + "X" + line + E + "&f1S" + E + "&f1S" + "\x0f" + E + "&f1x9X" + E +
               "&f3x8X";
    };
    const std::string marks = mark("6.195", "177.165", "567.061", "Err: 9") + mark("2.439", "0.000", "366.000", "X");
    ASSERT_GT(text.size(), marks.size());
    EXPECT_EQ(text.substr(text.size() - marks.size()), marks);
    // The symbol before it: *ERROR* (no moves for the negative height).
    EXPECT_EQ(text.substr(0, 8), E + "&a-360V");
    EXPECT_EQ(std::count(text.begin(), text.end(), 'P'), 7 * 5);  // five bars a character
}

TEST(Code39Symbol, ErrorMarkOfAnEmptyContextIsThePlainMark) {
    BarcodeContextTest t;
    BCError_Print(BC(), 300);
    // "Err: 44" 5 mm high and an X 10 mm high, centred on a symbol of no width.
    const std::string out = t.Output();
    EXPECT_NE(out.find(E + ")s6.195H" + E + ")ssB"), std::string::npos) << out;
    EXPECT_NE(out.find(E + "&a-406.772H" + E + "&p7XErr: 44"), std::string::npos) << out;
    EXPECT_NE(out.find(E + ")s3.098H"), std::string::npos) << out;
    EXPECT_NE(out.find(E + "&a-116.220H" + E + "&p1XX"), std::string::npos) << out;
}

}  // namespace
}  // namespace qor::test
