/*
 * Checks how text becomes numbers, mostly through tables that pair an input with its exact result.
 * The float reader is tested for where it stops, then against strtod for whole numbers, and then
 * under a locale with a decimal comma. ExactWholeNumber is tried directly, since it may decline an
 * input. The integer readers are checked at the ends of their ranges.
 */
#include "base/number_helpers.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>

namespace qor {

TEST(NumberHelpers, AtofReadsTheCollectedNumber) {
    struct Case { const char* in; float out; } cases[] = {
        {"  12,5", 12.0f},       // the comma ends the number
        {"- 3.5", -3.5f},        // blanks after a leading sign are dropped
        {"+  2", 2.0f},
        {"abc", 0.0f},
        {"", 0.0f},
        {"   ", 0.0f},
        {"1 2", 1.0f},           // a blank inside ends the number
        {"2 - 5", 2.0f},
        {"3.25xyz", 3.25f},
        {".5", 0.5f},
        {"7.", 7.0f},
        {"--1", 0.0f},
        {"-", 0.0f},
        {"\t5", 0.0f},           // only blanks are skipped
        {"1e5", 1.0f},           // no exponent
        {"0.1", 0.1f},
    };
    for (const auto& c : cases) EXPECT_EQ(ts_atof(c.in), c.out) << c.in;
    // At most 99 characters are collected.
    EXPECT_EQ(ts_atof((std::string(99, '1') + "5").c_str()), ts_atof(std::string(99, '1').c_str()));
    EXPECT_EQ(ts_atof(nullptr), 0.0f);
}

// Whole numbers take a short way; on both sides of its limit of 15 digits
// the result is strtod's, rounded to float as always.
TEST(NumberHelpers, WholeNumbersReadAsStrtodReadsThem) {
    // 16777217 is 2^24 + 1, which a float cannot hold, so both sides must round it to 16777216.
    // The inputs lie on both sides of 15 digits, and leading zeros and signs are included.
    for (const char* in : {"0", "7", "16777217", "999999999999999", "1000000000000001", "123456789012345678",
                           "000000000000000000001", "-16777217", "+33554435", "42 7", "9.", "12.5"})
        EXPECT_EQ(ts_atof(in), static_cast<float>(std::strtod(in, nullptr))) << in;

    struct Case { const char* in; bool whole; double value; } cases[] = {
        {"1234", true, 1234.0}, {"12 3", true, 12.0}, {"0012V", true, 12.0}, {"999999999999999", true, 999999999999999.0},
        {"1000000000000000", false, 0.0}, {"12.5", false, 0.0}, {"12.", false, 0.0}, {"", false, 0.0},
        {"-1", false, 0.0}, {" 1", false, 0.0},
    };
    for (const Case& c : cases) {
        // No case expects -1, so a call that returned true without storing a number would show up.
        double value = -1.0;
        EXPECT_EQ(ExactWholeNumber(c.in, value), c.whole) << c.in;
        if (c.whole) {
            EXPECT_EQ(value, c.value) << c.in;
        }
    }
}

TEST(NumberHelpers, AtofIgnoresTheMachineLocale) {
    const char* locales[] = {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "de_DE", "fr_FR"};
    // Copied into a string because a later setlocale call may overwrite the text its result points
    // to.
    const std::string saved = std::setlocale(LC_ALL, nullptr);
    const char* found = nullptr;
    for (const char* name : locales)
        if (std::setlocale(LC_ALL, name) != nullptr) {
            found = name;
            break;
        }
    if (found == nullptr) GTEST_SKIP() << "no locale with a decimal comma is installed";
    // All three results are taken first, so that the locale is put back before anything is
    // compared.
    const float point = ts_atof("3.5");
    const float comma = ts_atof("3,5");
    const std::int32_t whole = ts_atoi(" 42");
    std::setlocale(LC_ALL, saved.c_str());
    EXPECT_EQ(point, 3.5f) << found;
    EXPECT_EQ(comma, 3.0f) << found;
    EXPECT_EQ(whole, 42);
}

TEST(NumberHelpers, AtoiAndAtolSaturate) {
    // One past the largest value, 2147483648, gives the largest. Unlike ts_atof, a blank after the
    // sign gives 0 here.
    struct Case { const char* in; std::int32_t out; } cases[] = {
        {" -42x", -42}, {"+7", 7}, {"x1", 0}, {"", 0}, {"\t\n 9", 9}, {"- 5", 0},
        {"2147483647", 2147483647}, {"2147483648", std::numeric_limits<std::int32_t>::max()},
        {"-2147483648", std::numeric_limits<std::int32_t>::min()},
        {"-99999999999", std::numeric_limits<std::int32_t>::min()},
    };
    for (const auto& c : cases) EXPECT_EQ(ts_atoi(c.in), c.out) << c.in;
    EXPECT_EQ(ts_atol("123456789012"), 123456789012L);
    EXPECT_EQ(ts_atol("99999999999999999999999"), std::numeric_limits<long>::max());
}

}  // namespace qor
