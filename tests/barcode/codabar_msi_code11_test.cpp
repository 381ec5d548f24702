// Codabar, MSI and Code 11: data checks, check characters and the
// fall-backs of whole requests. The symbols are compared with zint and read
// back elsewhere (linear_patterns_test, linear_decode_test).
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"
#include "support/kind_numbers.h"
#include "barcode/codabar.h"
#include "barcode/code11.h"
#include "barcode/element_pattern.h"
#include "barcode/msi.h"

namespace qor::test {
namespace {

TEST(Codabar, StartStopAndCharacters) {
    const struct {
        const char* data;
        std::uint8_t error;
        const char* encoded;
    } cases[] = {
        {"1234", 0, "A1234B"},      // start A and stop B added
        {"a1234d", 0, "A1234D"},    // upper-cased, its own start and stop
        {"C-$:/.+", 0, "C-$:/.+B"},
        {"1234C", 0, "A1234C"},     // a stop of its own
        {"A12D4", 8, "A12D4"},      // a stop inside the data
        {"A12E", 8, "A12E"},
        {"E123", 8, "E123"},        // no start character the symbol has
    };
    for (const auto& c : cases) {
        std::string framed;
        EXPECT_EQ(FrameCodabarData(c.data, framed), c.error) << c.data;
        EXPECT_EQ(framed, c.encoded) << c.data;
        LinearSymbol s;
        EXPECT_EQ(EncodeCodabar(c.data, {Kind::kCodabar, 2.0f}, s), c.error) << c.data;
        EXPECT_EQ(s.data, c.error == 0 ? framed : "A1234B") << c.data;
        EXPECT_EQ(s.readable, s.data) << c.data;
    }
    // 16 + 1 + 2 + 3 + 4 + 17 = 43: (16 - 11) mod 16 = 5; 16 + 17 = 33: 15 '+'.
    EXPECT_EQ(CodabarCheckCharacter("A1234B"), '5');
    EXPECT_EQ(CodabarCheckCharacter("AB"), '+');
}

TEST(Codabar, Requests) {
    // The AIM form shows its check character before the stop character.
    BarcodeRequest r = LinearBarcodeRequest(24751);
    r.SymbolOptions = 4;
    EXPECT_NE(DrawRequest(r, "1234").find("A12345B"), std::string::npos);
    // A ratio out of range: error 29 and the fall-back A1234B, drawn with
    // the widths as given.
    r = LinearBarcodeRequest(24750);
    r.BarWidthList = r.SpaceWidthList = "5,20";
    const std::string bad = DrawRequest(r, "99");
    EXPECT_NE(bad.find("Err: 29"), std::string::npos);
    EXPECT_EQ(bad, DrawRequest(r, "A1234B"));
    EXPECT_NE(DrawRequest(LinearBarcodeRequest(24750), "12X4").find("Err: 8"), std::string::npos);
    // Canon's first Codabar font prints its line without start and stop, the
    // other two print none.
    EXPECT_NE(DrawRequest(LinearBarcodeRequest(50003), "A1234B").find(E + "&p4X1234" + E), std::string::npos);
    r = LinearBarcodeRequest(50003);
    r.SpaceWidthList = "24";
    EXPECT_EQ(DrawRequest(r, "A1234B").find("1234"), std::string::npos);
}

// The encoder's elements against zint 2.11.1's module dumps (`zint -b
// CODABAR -d DATA --dump`, --vers=1 with the modulo-16 check character),
// read as narrow (0) and wide (1) runs; zint gives the start and stop
// characters as the data do.
TEST(Codabar, EncoderElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintData;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kCodabar, "1234", "A1234B", "B2 55 95 2D 95 5A 52 58"},
        {Kind::kCodabarAim, "1234", "A1234B", "B2 55 95 2D 95 5A 5A 94 96"},
        {Kind::kCodabar, "C-$:/.+D", "C-$:/.+D", "A4 D4 D5 95 AD B6 B6 DA B6 D4 C8"},
        {Kind::kCodabarAim, "C-$:/.+D", "C-$:/.+D", "A4 D4 D5 95 AD B6 B6 DA B6 D5 35 32"},
        {Kind::kCodabarAim, "a98765d", "a98765d", "B2 5A 54 D5 2D 4A DA 95 35 4C 8"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        ASSERT_EQ(EncodeCodabar(c.data, {c.type, 2.0f}, s), 0) << c.data;
        const std::string zint = ElementDigits(Runs(DumpBits(c.zintDump)), true);
        // The gap behind the stop character is no run of zint's.
        EXPECT_EQ(s.elements.substr(0, s.elements.size() - 1), zint) << c.type << " " << c.zintData;
    }
}

TEST(Msi, CheckDigits) {
    // Doubled every other digit from the right: 1234 gives 8 + 3 + 4 + 1 = 16: 4.
    EXPECT_EQ(MsiMod10Digit("1234"), '4');
    EXPECT_EQ(MsiMod10Digit("6"), '7');                  // 12: 1 + 2 = 3
    // 69 nines: 35 doubled (9 each) and 34 plain: 621: 9.
    EXPECT_EQ(MsiMod10Digit(std::string(69, '9')), '9');
    // Weights 2 to 7 from the right: 1234567 gives 106, remainder 7: 4.
    EXPECT_EQ(MsiMod11Digit("1234567"), '4');
    EXPECT_EQ(MsiMod11Digit("6"), '\0');                 // 12: remainder 1, no digit
    EXPECT_EQ(MsiMod11Digit("0"), '0');
}

TEST(Msi, Requests) {
    BarcodeRequest r = LinearBarcodeRequest(24763);
    r.SymbolOptions = 104;  // readable line below, with its check digits
    // Modulo 11 and 10 where the remainder is 1: only the modulo-10 digit.
    EXPECT_NE(DrawRequest(r, "6").find("67"), std::string::npos);
    EXPECT_EQ(DrawRequest(r, "6").find("670"), std::string::npos);
    r.TypeCode = 24762;
    // Two modulo-10 digits: 1234 gives 4, 12344 gives 8 + 4 + 6 + 2 + 2 = 22: 8.
    EXPECT_NE(DrawRequest(r, "1234").find("123448"), std::string::npos);
    const std::string bad = DrawRequest(LinearBarcodeRequest(24760), "12A");
    EXPECT_NE(bad.find("Err: 4"), std::string::npos);
    EXPECT_EQ(bad.substr(0, bad.find(E + "&f31745")), DrawRequest(LinearBarcodeRequest(24760), "12345"));
}

TEST(Code11, CheckCharactersAndErrors) {
    // C: weights 1 to 10 from the right: 123-45 gives 71, mod 11 = 5; K over
    // 123-455 with weights 1 to 9 gives 101: 2. A value of 10 is '-'.
    EXPECT_EQ(Code11CheckCharacter("123-45", 10), '5');
    EXPECT_EQ(Code11CheckCharacter("123-455", 9), '2');
    EXPECT_EQ(Code11CheckCharacter("-", 10), '-');
    BarcodeRequest r = LinearBarcodeRequest(24812);
    r.SymbolOptions = 104;
    EXPECT_NE(DrawRequest(r, "123-45").find("123-4552"), std::string::npos);
    for (const char* data : {"1A3", "123A"}) {
        const std::string bad = DrawRequest(LinearBarcodeRequest(24810), data);
        EXPECT_NE(bad.find("Err: 19"), std::string::npos) << data;
        EXPECT_EQ(bad.substr(0, bad.find(E + "&f31745")), DrawRequest(LinearBarcodeRequest(24810), "12345"));
    }
}

// The encoder's elements against zint 2.11.1's module dumps (`zint -b
// MSI_PLESSEY --vers=N -d DATA --dump`: 0 no check digit, 1 modulo 10, 2
// modulo 10 twice), read as narrow (0) and wide (1) runs.
TEST(Msi, EncoderElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kMsi, "1234567", "D2 4D 26 92 6D 34 93 4D 36 93 6D 2"},
        {Kind::kMsiCheck10, "1234567", "D2 4D 26 92 6D 34 93 4D 36 93 6D 34 92"},
        {Kind::kMsiCheck1010, "1234567", "D2 4D 26 92 6D 34 93 4D 36 93 6D 34 92 4D 2"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        ASSERT_EQ(EncodeMsi(c.data, c.data, {c.type, false}, s), 0) << c.data;
        const std::string zint = ElementDigits(Runs(DumpBits(c.zintDump)), true);
        EXPECT_EQ(s.elements, zint) << c.type << " " << c.data;
    }
    LinearSymbol s;
    EXPECT_EQ(EncodeMsi("12A", "12A", {Kind::kMsiCheck10, true}, s), 4);
    EXPECT_EQ(s.data, "123455");  // the stand-in and its digit: 1 + 4 + 6 + 2 + 2 = 15
    EXPECT_EQ(s.readable, "12A5");
}

// The encoder's elements against zint 2.11.1's module dumps (`zint -b
// CODE11 -d DATA --dump`: --vers=2 no check character, --vers=1 C, none
// given C and K), read as narrow (0) and wide (1) runs.
TEST(Code11, EncoderElementsMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kCode11, "123-45", "B2 D6 96 CA B5 6D B5 64"},
        {Kind::kCode11C, "123-45", "B2 D6 96 CA B5 6D B5 B5 64"},
        {Kind::kCode11Check, "123-45", "B2 D6 96 CA B5 6D B5 B5 2D 64"},
        {Kind::kCode11, "0123456789-", "B2 AD AD 2D 95 6D B5 35 4D A5 AA D5 9"},
        {Kind::kCode11Check, "0123456789-", "B2 AD AD 2D 95 6D B5 35 4D A5 AA D5 69 AB 2"},
        {Kind::kCode11Check, "7", "B2 A6 A6 B5 64"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        ASSERT_EQ(EncodeCode11(c.data, c.data, {c.type, false}, s), 0) << c.data;
        const std::string zint = ElementDigits(Runs(DumpBits(c.zintDump)), true);
        // The space behind the stop character is no run of zint's.
        EXPECT_EQ(s.elements.substr(0, s.elements.size() - 1), zint) << c.type << " " << c.data;
    }
    LinearSymbol s;
    EXPECT_EQ(EncodeCode11("1A3", "1A3", {Kind::kCode11C, true}, s), 19);
    EXPECT_EQ(s.data, "123452");  // the stand-in and its C: 5 + 8 + 9 + 8 + 5 = 35, mod 11 = 2
    EXPECT_EQ(s.readable, "1A32");
}

}  // namespace
}  // namespace qor::test
