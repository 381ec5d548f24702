// Code 93: its check characters, the data checks, and whole requests that
// fail. The patterns themselves are compared with zint (linear_patterns_test).
#include "barcode/code93.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"
#include "barcode/element_pattern.h"

namespace qor::test {
namespace {

TEST(Code93, CheckCharactersOfTheStandardsExample) {
    // TEST93: C = (3 + 18 + 87 + 112 + 70 + 174) mod 47 = 41 '+'; K over
    // TEST93+ = 617 mod 47 = 6.
    EXPECT_EQ(Code93CheckCharacter("TEST93", 20), '+');
    EXPECT_EQ(Code93CheckCharacter("TEST93+", 15), '6');
    // Weights start again from 1 after the largest: 21 characters '1' give
    // 1 x (1 + ... + 20) + 1 x 1 = 211, mod 47 = 23 'N'.
    EXPECT_EQ(Code93CheckCharacter(std::string(21, '1'), 20), 'N');
}

struct DataCase {
    KindNo type;
    const char* data;
    std::uint8_t error;
    const char* encoded;
    const char* readable;
};

TEST(Code93, DataChecks) {
    const DataCase cases[] = {
        {Kind::kCode93, "ab $", 0, "AB $", "AB $"},        // upper-cased
        {Kind::kCode93, "A#", 23, "ERROR", "A#"},          // outside the 47 characters
        {Kind::kCode93, "A\x94", 22, "ERROR", "A\x94"},    // a shift byte is no plain data
        {Kind::kCode93, "A#\xE9", 22, "ERROR", "A#\xE9"}, // the byte above 127 decides
        {Kind::kCode93Check, "a!", 0, "\xE1" "A\x81" "A", "a!"},   // full ASCII pairs; the line keeps the data
        {Kind::kCode93Check, "\xE9", 22, "ERROR", "\xE9"},
    };
    for (const DataCase& c : cases) {
        LinearSymbol s;
        EXPECT_EQ(EncodeCode93(c.data, {c.type, false}, s), c.error) << c.data;
        ASSERT_GE(s.data.size(), 2u);
        EXPECT_EQ(s.data.substr(0, s.data.size() - 2), c.encoded) << c.data;  // less C and K
        EXPECT_EQ(s.readable, c.readable) << c.data;
    }
}

TEST(Code93, BothCheckCharactersGoToTheLineWhenShown) {
    LinearSymbol s;
    ASSERT_EQ(EncodeCode93("TEST93", {Kind::kCode93, true}, s), 0);
    EXPECT_EQ(s.data, "TEST93+6");
    EXPECT_EQ(s.checkChars, "+6");
    EXPECT_EQ(s.readable, "TEST93+6");
    ASSERT_EQ(EncodeCode93("TEST93", {Kind::kCode93, false}, s), 0);
    EXPECT_EQ(s.readable, "TEST93");
}

// Whole symbols against zint 2.11.1's module dumps (`zint -b CODE93 -d DATA
// --dump`, which adds C and K too).
TEST(Code93, EncoderModulesMatchZint) {
    struct Case {
        KindNo type;
        const char* data;
        const char* zintDump;
    };
    const Case cases[] = {
        {Kind::kCode93, "TEST93", "AF 69 B2 5A CD 34 2A 85 76 91 57 A"},
        {Kind::kCode93, "CODE 93", "AF 68 A5 99 4C 97 4A 15 42 C9 45 2B D"},
        {Kind::kCode93, "A-B.C$D/E+F%G", "AF 6A 25 DA 4E A6 8B 95 94 B7 64 AE D8 AD 75 A2 B1 CA AF 4"},
        {Kind::kCode93Check, "a!", "AF 4C B5 1D 6D 45 B2 6D 5E 8"},
    };
    for (const Case& c : cases) {
        LinearSymbol s;
        ASSERT_EQ(EncodeCode93(c.data, {c.type, false}, s), 0) << c.data;
        const std::string ours = WidthModules(s.elements);
        const std::string zint = DumpBits(c.zintDump);
        EXPECT_EQ(zint.substr(0, ours.size()), ours) << c.data;
        EXPECT_EQ(zint.find('1', ours.size()), std::string::npos) << c.data;
    }
}

TEST(Code93, BadDataPrintERRORAndTheErrorNumber) {
    BarcodeRequest r = LinearBarcodeRequest(24690);
    const std::string out = DrawRequest(r, "A#B");
    EXPECT_NE(out.find("Err: 23"), std::string::npos);
    // ERROR with its C and K: start, 7 characters and the stop with its
    // termination bar, three bars a character.
    EXPECT_EQ(std::count(out.begin(), out.end(), 'P'), 9 * 3 + 1);
}

}  // namespace
}  // namespace qor::test
