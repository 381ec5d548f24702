// The 2 of 5 family: check digits, length adjustment, the German postal
// readable line, and the fall-backs of whole requests. The symbols
// themselves are compared with zint and read back elsewhere
// (linear_patterns_test, linear_decode_test).
#include "barcode/two_of_five.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"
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
    std::uint32_t type;
    const char* data;
    std::uint8_t autoLength;
    std::uint8_t error;
    const char* encoded;
    const char* readable;
};

TEST(TwoOfFive, InterleavedLengthAndCheckDigit) {
    const LengthCase cases[] = {
        {1, "123", 0, 28, "0123", "0123"},       // odd without check digit: a leading 0, error 28
        {1, "123", 1, 0, "0123", "0123"},        // the same, adjusted without error
        {1, "1234", 0, 0, "1234", "1234"},
        {2, "1234", 0, 27, "012348", "01234"},   // even with check digit: 0 first, then 22 gives 8
        {2, "1234", 1, 0, "012348", "01234"},
        {2, "12345", 0, 0, "123457", "12345"},   // 33 gives 7
        {52, "123", 0, 0, "1236", "123"},        // another type of odd length: 14 gives 6
    };
    for (const LengthCase& c : cases) {
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, c.data);
        std::strcpy(BC().ReadableText, c.data);
        BC().BarcodeType = c.type;
        BC().AutoLengthAdjust = c.autoLength;
        EXPECT_EQ(BerechnePruefZiffer2of5Int(), c.error) << c.type << " " << c.data;
        EXPECT_STREQ(BC().BarcodeData, c.encoded) << c.type << " " << c.data;
        EXPECT_STREQ(BC().ReadableText, c.readable) << c.type << " " << c.data;
    }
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

}  // namespace
}  // namespace qor::test
