// Code 128: the table, the choice of code sets, the check character and the
// UCC, UPC and UPS forms. The expected symbol values are worked out from the
// code-set rules by hand; decode round trips are in code128_ean_decode_test.cpp.
#include "barcode/code128.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "barcode/element_pattern.h"

namespace qor::test {
namespace {

TEST(Code128, TableHasElevenModulesASymbolAndThirteenTheStop) {
    const auto table = BarcodeDefCode128();
    ASSERT_EQ(table.size(), 107u);
    std::set<std::string_view> distinct(table.begin(), table.end());
    EXPECT_EQ(distinct.size(), 107u);
    for (std::size_t v = 0; v < 106; ++v) {
        int modules = 0;
        for (char e : table[v]) modules += e - '0' + 1;
        ASSERT_EQ(table[v].size(), 6u) << v;
        EXPECT_EQ(modules, 11) << v;
    }
    EXPECT_EQ(table[106], "1220001");  // stop: 2331112
    EXPECT_EQ(table[103], "100301");   // Start A: 211412
    EXPECT_EQ(table[0], "101111");     // value 0: 212222
}

// The encoder's symbol of the data.
struct Encoded {
    LinearSymbol symbol;
    std::uint8_t error = 0;
};

Encoded Encode128(KindNo type, const std::string& data, bool showCheck = false) {
    Encoded e;
    e.error = EncodeCode128(data, data, {type, showCheck}, e.symbol);
    return e;
}

// The symbol values of a symbol string.
std::vector<int> Values(const Encoded& e) {
    std::vector<int> v;
    for (char ch : e.symbol.data) v.push_back(static_cast<std::uint8_t>(ch) - 32);
    return v;
}

struct SetCase {
    KindNo type;
    std::string data;
    std::vector<int> values;  // without the check character
};

TEST(Code128, CodeSetsChosenAsTheRulesSay) {
    const SetCase cases[] = {
        {Kind::kCode128, "0123456789", {105, 1, 23, 45, 67, 89}},                 // all set C
        {Kind::kCode128, "01234567890", {105, 1, 23, 45, 67, 89, 100, 16}},       // odd: last digit in set B
        {Kind::kCode128, "AB1234", {104, 33, 34, 99, 12, 34}},                    // four digits: to set C
        {Kind::kCode128, "AB123", {104, 33, 34, 17, 18, 19}},                     // three: stay in set B
        {Kind::kCode128, "A\x01" "b", {104, 33, 101, 65, 100, 66}},               // control byte: set A and back
        {Kind::kCode128, "\x81" "123", {105, 102, 12, 100, 19}},                  // FNC1, odd digits: last in B
        {Kind::kCode128, "\x81" "1234", {105, 102, 12, 34}},
        {Kind::kCode128, "AB\x87", {104, 33, 34}},                                // a last switch byte is ignored
        {Kind::kCode128, "AB\x87" "12", {104, 33, 34, 99, 12}},                   // an explicit switch to set C
        {Kind::kCode128C, "123", {105, 1, 23}},                                    // set C: a leading 0
        {Kind::kCode128C, "1\x81" "23", {105, 100, 17, 102, 18, 19}},              // a digit without its pair: set B
        {Kind::kCode128A, "AB", {103, 33, 34}},
        {Kind::kCode128A, "ab", {103, 98, 65, 98, 66}},                            // set A: lower case behind SHIFT
        {Kind::kCode128B, "\x01", {104, 98, 65}},                                  // set B: control byte behind SHIFT
        {Kind::kCode128B, "a\x80" "b\x84", {104, 65, 98, 66, 100}},                // SHIFT and FNC4 bytes in set B
        {Kind::kEan128, "(10)123", {105, 102, 10, 12, 100, 19}},                 // GS1: FNC1, parentheses dropped
        {Kind::kEan128, "\x81" "12", {105, 102, 12}},                            // a leading FNC1 is not doubled
    };
    for (const SetCase& c : cases) {
        const Encoded e = Encode128(c.type, c.data);
        ASSERT_EQ(e.error, 0) << c.data;
        std::vector<int> v = Values(e);
        ASSERT_FALSE(v.empty());
        v.pop_back();  // the check character
        EXPECT_EQ(v, c.values) << c.type << " " << c.data;
    }
}

TEST(Code128, CheckCharacterIsTheWeightedSumModulo103) {
    const Encoded e = Encode128(Kind::kCode128B, "AB");
    // 104 + 33 x 1 + 34 x 2 = 205 = 103 + 102.
    EXPECT_EQ(Values(e), (std::vector<int>{104, 33, 34, 102}));
    EXPECT_EQ(e.symbol.readable, "AB");
}

TEST(Code128, ReadableLineOfOddSetCDataAndGs1) {
    {
        const Encoded e = Encode128(Kind::kCode128C, "12345");
        EXPECT_EQ(e.symbol.readable, "012345");
    }
    {
        const Encoded e = Encode128(Kind::kEan128, "(10)123");
        EXPECT_EQ(e.symbol.readable, "(10)123");  // the line keeps the parentheses
    }
    {
        const Encoded e = Encode128(Kind::kCode128, "\x81" "AB");
        EXPECT_EQ(e.symbol.readable, "AB");  // special bytes are not printed
    }
}

// An element string of variable length ends with FNC1 when another follows;
// those of predefined length (by the first two digits of the identifier) and
// the last one do not.
TEST(Code128, Gs1ElementStringsOfVariableLengthEndWithFnc1) {
    const std::string fnc1 = "\x81";
    const struct {
        std::string data;
        std::string elements;
    } cases[] = {
        {"(10)ABC123(21)XYZ", "10ABC123" + fnc1 + "21XYZ"},
        {"(01)09501101530003(17)250101(10)AB", "01095011015300031725010110AB"},
        {"(10)A(21)B(22)C", "10A" + fnc1 + "21B" + fnc1 + "22C"},
        {"(3103)001234(400)X(00)123456789012345675", "3103001234400X" + fnc1 + "00123456789012345675"},
        {"(10)A" + fnc1 + "(21)B", "10A" + fnc1 + "21B"},  // written by the job already
        {"(10)ABC", "10ABC"},
        {"10ABC", "10ABC"},
    };
    for (const auto& c : cases) EXPECT_EQ(Gs1ElementStrings(c.data), c.elements) << c.data;
    const Encoded e = Encode128(Kind::kEan128, "(10)AB(21)C");
    // Start C, FNC1, 10, CODE B, A, B, FNC1, 2, 1, C; the check: 105 + 102 + 10 x 2 +
    // 100 x 3 + 33 x 4 + 34 x 5 + 102 x 6 + 18 x 7 + 17 x 8 + 35 x 9 = 2018 = 19 x 103 + 61.
    EXPECT_EQ(Values(e), (std::vector<int>{105, 102, 10, 100, 33, 34, 102, 18, 17, 35, 61}));
    EXPECT_EQ(e.symbol.readable, "(10)AB(21)C");
}

struct ErrorCase {
    KindNo type;
    std::string data;
    std::uint8_t error;
};

TEST(Code128, RefusedDataPrintTheFallBack) {
    const ErrorCase cases[] = {
        {Kind::kCode128, "A\xE9", 14},                          // a byte of 136 or more
        {Kind::kCode128C, "12A4", 63},                           // a letter in set C data
        {Kind::kCode128C, "12\x82", 47},                         // FNC2 in set C
        {Kind::kUpsCode128, "1234", 16},                           // UPS: not 17 characters
        {Kind::kUccCode128, "123", 20},                            // UCC: not 19 digits
        {Kind::kUccCode128, "12345678901234567A9", 4},
        {Kind::kUpc128, "123", 17},                            // UPC 128: not 19 characters
        {Kind::kUpc128, "12345678901234567A9", 4},
    };
    for (const ErrorCase& c : cases) {
        const Encoded e = Encode128(c.type, c.data);
        EXPECT_EQ(e.error, c.error) << c.data;
        // "123456" drawn as it stands: values 17 to 22, no start, no check.
        EXPECT_EQ(e.symbol.data, "123456") << c.data;
    }
}

TEST(Code128, AFirstByteOf136OrMoreIsDropped) {
    const Encoded e = Encode128(Kind::kCode128, "\xF0" "AB");
    EXPECT_EQ(e.error, 0);
    EXPECT_EQ(Values(e), (std::vector<int>{104, 33, 34, 102}));
}

TEST(Code128, UccUpcAndUpsCheckDigits) {
    {
        const Encoded e = Encode128(Kind::kUccCode128, "0000000000000000001");  // digit sum 1: check 9
        EXPECT_EQ(Values(e), (std::vector<int>{105, 102, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 4}));
        EXPECT_EQ(e.symbol.readable, "00000000000000000019");
    }
    {
        // Weights 3, 1, ... from the right: the sum is 7 short of a ten.
        const Encoded e = Encode128(Kind::kUpc128, "1234567890123456788", true);
        std::vector<int> v = Values(e);
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 11),
                  (std::vector<int>{105, 12, 34, 56, 78, 90, 12, 34, 56, 78, 83}));
        EXPECT_EQ(e.symbol.readable, "12345678901234567883");
    }
    {
        // From the third digit, weights 1, 2, 1, ...: 86, check 4.
        const Encoded e = Encode128(Kind::kUpsCode128, "00123456789012345");
        std::vector<int> v = Values(e);
        EXPECT_EQ(std::vector<int>(v.begin(), v.begin() + 10),
                  (std::vector<int>{105, 0, 12, 34, 56, 78, 90, 12, 34, 54}));
        EXPECT_EQ(e.symbol.readable, "001234567890123454");
    }
}

// Whole symbols against zint 2.11.1's module dumps (`zint -b CODE128 -d
// DATA --dump`; GS1-128: `-b GS1_128`, the identifiers in brackets), where
// both choose the same code sets.
TEST(Code128, EncoderModulesMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kCode128, "AB1234", "D2 14 62 2C 5D EB 39 16 3D 76 3A C"},
        {Kind::kCode128, "0123456789", "D3 99 B3 B7 5D 88 59 B7 A1 A6 3A C"},
        {Kind::kCode128, "Code 128", "D2 11 1A 3D 42 6B 21 B3 27 36 72 E9 94 33 1D 6"},
        {Kind::kCode128, "A1B2C3", "D2 14 62 73 45 8C E5 11 B2 E4 EC C7 58"},
        {Kind::kCode128, "ABC12345678", "D2 14 62 2C 44 6B BD 67 22 C7 16 C2 9C CB 1D 6"},
        {Kind::kCode128, "1234567890123", "D3 96 72 2C 71 6C 29 BD AC E5 EE CB 92 7B 1D 6"},
        {Kind::kEan128, "(01)12345678901231", "D3 9E BB 36 59 C8 B1 C5 B0 A6 F6 B3 9B 1A 19 63 AC"},
        {Kind::kEan128, "(10)1234(21)AB", "D3 9E BB 22 59 C8 B1 EB B7 25 EE A3 11 63 44 63 AC"},
        {Kind::kEan128, "(01)12345678901231(10)ABC1", "D3 9E BB 36 59 C8 B1 C5 B0 A6 F6 B3 9B 1B 22 5E EA 31 16 22 34 E6 CA 18 EB"},
    };
    for (const Case& c : cases) {
        const Encoded e = Encode128(c.type, c.data);
        ASSERT_EQ(e.error, 0) << c.data;
        const std::string ours = WidthModules(e.symbol.elements);
        const std::string zint = DumpBits(c.zintDump);
        EXPECT_EQ(zint.substr(0, ours.size()), ours) << c.data;
        EXPECT_EQ(zint.find('1', ours.size()), std::string::npos) << c.data;
    }
}

TEST(Code128, SymbolDrawsOneBarPerElementAndTheStop) {
    char data[] = "A";
    BarcodeRequest r;
    r.TypeCode = 24702;  // set B
    r.SymbolOptions = 1;
    r.Height = 36.0f;
    r.BarWidthList = "4";  // 4.8 decipoints a module
    r.Data = data;
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    // Start B 211214, A 111323, check (104 + 33) mod 103 = 34: 131123, stop 2331112.
    auto bar = [](int m) { return E + "*c" + std::to_string(m * 48 / 10) + (m * 48 % 10 ? "." + std::to_string(m * 48 % 10) : "") + "h360vP"; };
    auto move = [](int m) { return E + "&a+" + std::to_string(m * 48 / 10) + (m * 48 % 10 ? "." + std::to_string(m * 48 % 10) : "") + "H"; };
    std::string expected = E + "&a-360V";
    for (const char* widths : {"211214", "111323", "131123", "2331112"}) {
        const std::string w = widths;
        for (std::size_t i = 0; i < w.size(); i += 2) {
            const int b = w[i] - '0';
            expected += bar(b);
            expected += move(i + 1 < w.size() ? b + (w[i + 1] - '0') : b);
        }
    }
    expected += E + "&a+360V";
    EXPECT_EQ(out, expected);
}

TEST(Code128, FontTypesTakeTheFontsGeometry) {
    struct Case {
        KindNo type;
        float height;  // mm
        float narrow;
        const char* move;  // the vertical move before the symbol, decipoints
    };
    const Case cases[] = {
        {Kind::kWuk11000, 16.6f, 1.0f, ""},
        {Kind::kHp28685, 6.1f, 0.1f, "+56.20"},  // 6.1 x 65 / 7.0555
        {Kind::kHp28687, 2.985f, 0.1f, "+27.50"},
        {Kind::kHpCode128Bitmap, 15.5f, 1.0f, "+142.80"},
        {Kind::kHpCode128BitmapWide, 8.0f, 1.0f, "+73.70"},   // narrow: h x 0.125
    };
    for (const Case& c : cases) {
        BarcodeContextTest again;
        std::strcpy(BC().BarcodeData, "AB");
        BC().DataLength = 2;
        SetKind(c.type);
        BC().BarHeight = c.height;
        BC().PresetWidths = 1;
        DrawKind(c.type);
        EXPECT_NEAR(BC().BarWidths[0], c.narrow, 1e-4) << c.type;
        EXPECT_NEAR(BC().BarWidths[1], 2 * c.narrow, 1e-4) << c.type;
        EXPECT_NEAR(BC().SpaceWidths[3], 4 * c.narrow, 1e-4) << c.type;
        EXPECT_FLOAT_EQ(BC().WideRatio, 2.0f);
        const std::string out = again.Output();
        if (*c.move != '\0') {
            EXPECT_EQ(out.substr(0, 4 + std::strlen(c.move)), E + "&a" + c.move + "V") << c.type;
            const std::string back = E + "&a-" + std::string(c.move + 1) + "V";
            EXPECT_EQ(out.substr(out.size() - back.size()), back) << c.type;
        } else {
            EXPECT_EQ(out.substr(0, 4), E + "&a-") << c.type;  // straight to the top of the bars
        }
    }
}

}  // namespace
}  // namespace qor::test
