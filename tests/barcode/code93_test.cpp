// Code 93: its check characters, the data checks, and whole requests that
// fail. The patterns themselves are compared with zint (linear_patterns_test).
#include "barcode/code93.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"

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
    std::uint32_t type;
    const char* data;
    std::uint8_t error;
    const char* encoded;
    const char* readable;
};

TEST(Code93, DataChecks) {
    const DataCase cases[] = {
        {43, "ab $", 0, "AB $", "AB $"},        // upper-cased
        {43, "A#", 23, "A#", "A#"},             // outside the 47 characters
        {43, "A\x94", 22, "A\x94", "A\x94"},    // a shift byte is no plain data
        {43, "A#\xE9", 22, "A#\xE9", "A#\xE9"}, // the byte above 127 decides
        {44, "a!", 0, "\xE1" "A\x81" "A", "a!"},   // full ASCII pairs; the line keeps the data
        {44, "\xE9", 22, "X", "\xE9"},
    };
    for (const DataCase& c : cases) {
        BarcodeContextTest t;
        std::strcpy(BC().BarcodeData, c.data);
        BC().DataLength = static_cast<std::uint32_t>(std::strlen(c.data));
        BC().BarcodeType = c.type;
        EXPECT_EQ(Test93Data(), c.error) << c.data;
        EXPECT_STREQ(BC().BarcodeData, c.encoded) << c.data;
        EXPECT_STREQ(BC().ReadableText, c.readable) << c.data;
    }
}

TEST(Code93, BothCheckCharactersGoToTheLineWhenShown) {
    BarcodeContextTest t;
    std::strcpy(BC().BarcodeData, "TEST93");
    BC().DataLength = 6;
    BC().ShowCheckDigit = '1';
    std::strcpy(BC().ReadableText, "TEST93");
    EXPECT_EQ(BerechnePruefZiffer93(20), 20);
    EXPECT_STREQ(BC().ReadableText, "TEST93");
    BerechnePruefZiffer93(15);
    EXPECT_STREQ(BC().BarcodeData, "TEST93+6");
    EXPECT_STREQ(BC().CheckChars.c_str(), "+6");
    EXPECT_STREQ(BC().ReadableText, "TEST93+6");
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
