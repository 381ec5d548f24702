// The 2 of 5 family: check digits, length adjustment, the German postal
// readable line, and the fall-backs of whole requests. The symbols
// themselves are compared with zint and read back elsewhere
// (linear_patterns_test, linear_decode_test).
#include "barcode/two_of_five.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"
#include "barcode/element_pattern.h"
#include "barcode/linear_engine.h"

namespace qor::test {
namespace {

TEST(TwoOfFive, CheckDigits) {
    // Weights 3, 1, ... from the right: 1234 gives 4x3 + 3 + 2x3 + 1 = 22: 8.
    EXPECT_EQ(Mod10CheckDigit3("1234"), '8');
    EXPECT_EQ(Mod10CheckDigit3("0"), '0');
    // German postal: 4, 9, ... from the left: 1234567890123 gives 314: 6.
    EXPECT_EQ(PostCheckDigit("1234567890123"), '6');
    EXPECT_EQ(PostCheckDigit("12345678901"), '6');  // 284
}

struct LengthCase {
    KindNo type;
    const char* data;
    std::uint8_t autoLength;
    std::uint8_t error;
    const char* encoded;
    const char* readable;
};

TEST(TwoOfFive, InterleavedLengthAndCheckDigit) {
    const LengthCase cases[] = {
        {Kind::kInterleaved2of5, "123", 0, 28, "0123", "0123"},       // odd without check digit: a leading 0, error 28
        {Kind::kInterleaved2of5, "123", 1, 0, "0123", "0123"},        // the same, adjusted without error
        {Kind::kInterleaved2of5, "1234", 0, 0, "1234", "1234"},
        {Kind::kInterleaved2of5Check, "1234", 0, 27, "012348", "01234"},   // even with check digit: 0 first, then 22 gives 8
        {Kind::kInterleaved2of5Check, "1234", 1, 0, "012348", "01234"},
        {Kind::kInterleaved2of5Check, "12345", 0, 0, "123457", "12345"},   // 33 gives 7
        {Kind::kUpc128, "123", 0, 0, "1236", "123"},        // another type of odd length: 14 gives 6
    };
    for (const LengthCase& c : cases) {
        LinearSymbol s;
        EXPECT_EQ(EncodeInterleaved(c.data, c.data, {c.type, false, 3.0f, c.autoLength != 0}, s), c.error)
            << c.type << " " << c.data;
        EXPECT_EQ(s.data, c.encoded) << c.type << " " << c.data;
        EXPECT_EQ(s.readable, c.readable) << c.type << " " << c.data;
    }
}

// Interleaved 2 of 5 against zint 2.11.1's module dumps (`zint -b C25INTER
// -d DATA --dump`, --vers=1 with the check digit; zint puts a 0 in front of
// an odd count too), read as narrow (0) and wide (1) runs.
TEST(TwoOfFive, InterleavedElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kInterleaved2of5, "123456", "AE 8A E3 BA 28 E8 E2 BA"},
        {Kind::kInterleaved2of5, "12345", "A8 BB A2 38 AE 8B 8B BA"},
        {Kind::kInterleaved2of5Check, "12345", "AE 8A E3 BA 28 EB A2 3A"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        EncodeInterleaved(c.data, c.data, {c.type, false, 3.0f, true}, s);
        EXPECT_EQ(s.elements, ElementDigits(Runs(DumpBits(c.zintDump)), true)) << c.type << " " << c.data;
    }
    LinearSymbol s;
    EXPECT_EQ(EncodeInterleaved("999", "999", {Kind::kUsps25Digits10, false, 3.0f, false}, s), 0);  // USPS: fixed digits
    EXPECT_EQ(s.data, "0123456789");
    EXPECT_EQ(EncodeInterleaved("12x4", "12x4", {Kind::kInterleaved2of5, false, 3.0f, false}, s), 4);
    EXPECT_EQ(s.data, "123456");
}

TEST(TwoOfFive, GermanPostalReadableLine) {
    const std::string dot(1, '\xFE');
    EXPECT_EQ(PostReadableLine("12345678901236", true), "12345" + dot + "678" + dot + "901" + dot + "23 6");
    EXPECT_EQ(PostReadableLine("123456789016", false), "12" + dot + "345  678" + dot + "901 6");
    BarcodeRequest r = LinearBarcodeRequest(24642);
    r.SymbolOptions = 4;  // a readable line below
    EXPECT_NE(DrawRequest(r, "1234567890123").find("12345" + dot + "678" + dot + "901" + dot + "23 6"),
              std::string::npos);
}

// Leitcode and Identcode against zint 2.11.1's module dumps (`zint -b
// DPLEIT` or `DPIDENT -d DATA --dump`, which add the same check digit), read
// as narrow (0) and wide (1) runs.
TEST(TwoOfFive, GermanPostalElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kLeitcode, "1234567890123", "AE 8A E3 BA 28 E8 E2 A2 B8 EB A3 8B A2 B8 EE 22 BA"},
        {Kind::kLeitcode, "2161234567890", "A8 EA E2 3B A8 8E 2B A2 E2 EB BA 23 A2 E2 AE 3A 3A"},
        {Kind::kIdentcode, "12345678901", "AE 8A E3 BA 28 E8 E2 A2 B8 EB A3 8B A2 2E E8"},
        {Kind::kIdentcode, "56310243031", "AE 8E 2B 8E A8 A3 BA 22 3A E8 8E EB 88 AE E8"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        ASSERT_EQ(EncodeGermanPostal(c.data, {c.type, false, 3.0f}, s), 0) << c.data;
        EXPECT_EQ(s.elements, ElementDigits(Runs(DumpBits(c.zintDump)), true)) << c.type << " " << c.data;
    }
}

TEST(TwoOfFive, GermanPostalDataAndErrors) {
    const std::string dot(1, '\xFE');
    const struct {
        KindNo type;
        const char* data;
        float ratio;
        std::uint8_t error;
        const char* encoded;
    } cases[] = {
        {Kind::kLeitcode, "1234567890123", 3.0f, 0, "12345678901236"},
        {Kind::kLeitcode, "123456789012", 3.0f, 2, "12345678901236"},   // the stand-in
        {Kind::kLeitcode, "12345678901x3", 3.0f, 4, "12345678901236"},
        {Kind::kLeitcode, "1234567890123", 4.0f, 3, "12345678901236"},  // good data, nothing to draw
        {Kind::kLeitcode, "123456789012", 4.0f, 2, "12345678901236"},   // bad data: the stand-in is drawn
        {Kind::kIdentcode, "12345678901", 3.0f, 0, "123456789016"},
        {Kind::kIdentcode, "1234567890", 3.0f, 5, "123456789016"},
    };
    for (const auto& c : cases) {
        LinearSymbol s;
        EXPECT_EQ(EncodeGermanPostal(c.data, {c.type, false, c.ratio}, s), c.error) << c.data;
        EXPECT_EQ(s.data, c.encoded) << c.data;
        EXPECT_EQ(s.checkChars, s.data.substr(s.data.size() - 1)) << c.data;
        EXPECT_EQ(s.readable, PostReadableLine(s.data, c.type.kind == Kind::kLeitcode)) << c.data;
    }
}

TEST(TwoOfFive, FallBacksAndErrors) {
    {
        // A Leitcode with a ratio of 4: no symbol, only error 3.
        BarcodeRequest r = LinearBarcodeRequest(24642);
        r.BarWidthList = r.SpaceWidthList = "5,20";
        const std::string out = DrawRequest(r, "1234567890123");
        EXPECT_EQ(out.find("*c"), std::string::npos);
        EXPECT_NE(out.find("Err: 3"), std::string::npos);
    }
    {
        // A Leitcode of 12 digits: the fixed digits and error 2.
        const std::string out = DrawRequest(LinearBarcodeRequest(24642), "123456789012");
        EXPECT_NE(out.find("*c"), std::string::npos);
        EXPECT_NE(out.find("Err: 2"), std::string::npos);
    }
    {
        const std::string out = DrawRequest(LinearBarcodeRequest(24643), "1234567890");
        EXPECT_NE(out.find("Err: 5"), std::string::npos);
    }
    {
        // USPS data of the wrong length print fixed digits without an error,
        // and the readable line shows the digits the bars hold.
        EXPECT_EQ(DrawRequest(LinearBarcodeRequest(24645), "999").find("Err"), std::string::npos);
        EXPECT_EQ(DrawRequest(LinearBarcodeRequest(24644), "999").find("Err"), std::string::npos);
        BarcodeRequest r = LinearBarcodeRequest(24645);
        r.SymbolOptions = 4;
        const std::string out = DrawRequest(r, "999");
        EXPECT_NE(out.find(E + "&p8X12345678" + E), std::string::npos);
        EXPECT_EQ(out.find("999"), std::string::npos);
    }
    {
        // Industrial 2 of 5 with a letter: the fall-back 12345 and error 4;
        // the same symbol as for those digits.
        const std::string bad = DrawRequest(LinearBarcodeRequest(24650), "12A45");
        const std::string good = DrawRequest(LinearBarcodeRequest(24650), "12345");
        EXPECT_NE(bad.find("Err: 4"), std::string::npos);
        EXPECT_EQ(bad.substr(0, good.size()), good);
    }
    {
        // Interleaved 2 of 5 with a letter: 123456; a bad ratio: error 3.
        const std::string bad = DrawRequest(LinearBarcodeRequest(24640), "1A");
        EXPECT_EQ(bad.substr(0, bad.find(E + "&f31745")), DrawRequest(LinearBarcodeRequest(24640), "123456"));
        EXPECT_NE(bad.find("Err: 4"), std::string::npos);
        BarcodeRequest r = LinearBarcodeRequest(24640);
        r.BarWidthList = r.SpaceWidthList = "5,6";
        EXPECT_NE(DrawRequest(r, "1234").find("Err: 3"), std::string::npos);
    }
}

// Industrial and Matrix 2 of 5 against zint 2.11.1's module dumps (`zint -b
// C25IND` or `C25MATRIX -d DATA --dump`, --vers=1 with the check digit),
// read as narrow (0) and wide (1) runs.
TEST(TwoOfFive, IndustrialAndMatrixElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* zintDump;  // of 123456
    };
    const Case cases[] = {
        {Kind::kIndustrial2of5, "EE BA AE BA BB BA AA EB BA EA BB AB AE"},
        {Kind::kIndustrial2of5Check, "EE BA AE BA BB BA AA EB BA EA BB AB AE AE B8"},
        {Kind::kMatrix2of5, "F5 75 D1 77 15 77 77 51 D7 A8"},
        {Kind::kMatrix2of5Check, "F5 75 D1 77 15 77 77 51 D7 75 EA"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        ASSERT_EQ(EncodeTwoOfFiveIndustrial("123456", "123456", {c.type, false, 3.0f}, s), 0) << c.type;
        std::string ours = s.elements;
        // A space after the stop is no run of zint's.
        if (ours.size() % 2 == 0) ours.pop_back();
        EXPECT_EQ(ours, ElementDigits(Runs(DumpBits(c.zintDump)), true)) << c.type;
    }
    LinearSymbol s;
    EXPECT_EQ(EncodeTwoOfFiveIndustrial("123456", "123456", {Kind::kIndustrial2of5Check, true, 3.5f}, s), 3);  // ratio out of range
    EXPECT_EQ(s.data, "123457");  // the stand-in and its check digit: 15 + 4 + 9 + 2 + 3 = 33
    EXPECT_EQ(s.readable, "123457");
    EXPECT_EQ(EncodeTwoOfFiveIndustrial("12a", "12a", {Kind::kIndustrial2of5, false, 3.0f}, s), 4);
}

}  // namespace
}  // namespace qor::test
