// The PCL writer: its numbers against snprintf digit for digit, its
// sequences, and its fixed buffer against snprintf's cut.
#include "io/pcl_writer.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace qor {
namespace {

std::string Written(const PclNum& n) {
    std::string out;
    PclWriter(out).Number(n);
    return out;
}

template <typename... Args>
std::string Printed(const char* format, Args... args) {
    char text[1024];
    const int n = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, static_cast<std::size_t>(n));
}

// Values where rounding, sign and size are hard: exact ties in binary
// (0.125, 2.5), decimal "ties" that are not exact (2.675, 1.005), values just
// beside a tie, negative zero, the largest and smallest doubles, infinities.
std::vector<double> HardValues() {
    std::vector<double> v = {0.0,      -0.0,      0.5,       1.5,        2.5,        -0.5,        -2.5,
                             0.125,    0.375,     -0.125,    2.675,      1.005,      1.0005,      0.0005,
                             0.045,    0.055,     9.995,     99.995,     999.9995,   0.05,        0.15,
                             0.25,     0.35,      1e-7,      -1e-7,      123456.5,   1e15 + 0.5,  4503599627370495.5,
                             1e16,     1e22,      1e23,      1.7e308,    DBL_MAX,    -DBL_MAX,    DBL_MIN,
                             DBL_TRUE_MIN,        28.346455, 28.34645449, 2.0 / 3.0, -2.0 / 3.0,  1.0 / 3.0,
                             1234.5678, 70.866,   -70.866,   4294967295.5, -2147483648.5, 0.9995,  0.99949999,
                             // Beside the largest value written from its digits exactly.
                             9e14,     -9e14,     8.999999999999999e14, 899999999999999.875, 1e14 + 0.125,
                             123456789012.34565,  -0.00005,  0.00005,   0.000049999,  5e-5 + 1e-19,
                             std::numeric_limits<double>::infinity(), -std::numeric_limits<double>::infinity()};
    // Small powers of two, where the whole number is all in the bits shifted out.
    for (int e : {-1, -2, -14, -15, -16, -17, -50, -60, -66, -67, -68, -69, -70, -1000}) {
        v.push_back(std::ldexp(1.0, e));
        v.push_back(std::ldexp(3.0, e));
        v.push_back(-std::ldexp(5.0, e));
    }
    for (double x : {0.125, 2.675, 0.5, 1.005, 28.35}) {
        v.push_back(std::nextafter(x, 0.0));
        v.push_back(std::nextafter(x, 10.0));
    }
    // The floats the emulations and the barcode output compute, widened.
    for (float f : {0.1f, 2.675f, 14.173f, 283.465f, 1.0f / 3.0f, -0.05f, 16777217.0f}) v.push_back(f);
    return v;
}

TEST(PclWriterNumbers, FixedDecimalsAreThoseOfPrintf) {
    std::vector<double> values = HardValues();
    std::mt19937_64 random(57);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> exponent(-12, 40);
    for (int i = 0; i < 20000; ++i) values.push_back(unit(random) * std::pow(10.0, exponent(random)));
    // Values of two or three decimals, where printf's rounding of ties shows.
    for (int i = -20000; i <= 20000; ++i) values.push_back(i / 1000.0), values.push_back(i / 8.0 + i / 1000.0);
    for (const double v : values) {
        for (const int decimals : {0, 1, 2, 3, 4, 6}) {
            ASSERT_EQ(Written(num::Fixed(v, decimals)), Printed("%.*f", decimals, v)) << v << " with " << decimals;
            ASSERT_EQ(Written(num::Fixed(v, decimals).Plus()), Printed("%+.*f", decimals, v)) << v << " with " << decimals;
        }
    }
    // Doubles of every bit pattern below 2^50 in magnitude, where up to four
    // decimals are worked out without to_chars.
    for (int i = 0; i < 100000; ++i) {
        const std::uint64_t bits = (random() & 0x800FFFFFFFFFFFFFull) | ((random() % 1074) << 52);
        double v;
        std::memcpy(&v, &bits, sizeof v);
        for (const int decimals : {0, 1, 2, 3, 4})
            ASSERT_EQ(Written(num::Fixed(v, decimals)), Printed("%.*f", decimals, v)) << v << " with " << decimals;
    }
    // Values of few binary digits (floats widened, small multiples of powers
    // of two), whose whole product with the scale fits 64 bits, the bits
    // shifted out up to 64 and beyond included.
    for (int i = 0; i < 20000; ++i) {
        float f;
        const auto bits = static_cast<std::uint32_t>(random());
        std::memcpy(&f, &bits, sizeof f);
        if (!std::isfinite(f)) continue;
        for (const int decimals : {0, 1, 2, 3, 4})
            ASSERT_EQ(Written(num::Fixed(f, decimals)), Printed("%.*f", decimals, static_cast<double>(f))) << f;
    }
    for (int e = -80; e <= 50; ++e) {
        for (const double m : {1.0, 3.0, 5.0, 25.0, 125.0, 1023.0, 1e6 + 1}) {
            for (const int decimals : {0, 1, 2, 3, 4}) {
                const double v = std::ldexp(m, e);
                ASSERT_EQ(Written(num::Fixed(v, decimals)), Printed("%.*f", decimals, v)) << v << " with " << decimals;
                ASSERT_EQ(Written(num::Fixed(-v, decimals)), Printed("%.*f", decimals, -v)) << -v << " with " << decimals;
            }
        }
    }
    const double nan = std::numeric_limits<double>::quiet_NaN();
    EXPECT_EQ(Written(num::Fixed(nan, 2)), Printed("%.2f", nan));
    EXPECT_EQ(Written(num::Fixed(-nan, 2)), Printed("%.2f", -nan));
    EXPECT_EQ(Written(num::Fixed(nan, 1).Plus()), Printed("%+.1f", nan));
    EXPECT_EQ(Written(num::Fixed(-0.0, 1).Plus()), "-0.0");
    EXPECT_EQ(Written(num::Fixed(0.125, 2)), "0.12");
    EXPECT_EQ(Written(num::Fixed(-0.0, 2)), "-0.00");
}

TEST(PclWriterNumbers, WholeNumbersAreThoseOfPrintf) {
    std::mt19937_64 random(44);
    std::vector<long long> values = {0, 1, -1, 9, 10, -10, 99, 100, INT_MAX, INT_MIN, LLONG_MAX, LLONG_MIN};
    for (int i = 0; i < 5000; ++i) values.push_back(static_cast<long long>(random()) >> (random() % 63));
    for (const long long v : values) {
        const int i = static_cast<int>(v);
        const auto u = static_cast<unsigned>(v);
        const auto ul = static_cast<unsigned long>(v);
        ASSERT_EQ(Written(i), Printed("%i", i));
        ASSERT_EQ(Written(i), Printed("%d", i));
        ASSERT_EQ(Written(static_cast<long>(v)), Printed("%li", static_cast<long>(v)));
        ASSERT_EQ(Written(v), Printed("%lld", v));
        ASSERT_EQ(Written(u), Printed("%u", u));
        ASSERT_EQ(Written(ul), Printed("%lu", ul));
        ASSERT_EQ(Written(static_cast<std::size_t>(v)), Printed("%zu", static_cast<std::size_t>(v)));
        // Widths: spaces in front, zeros behind the sign.
        ASSERT_EQ(Written(PclNum(u).Width(5)), Printed("%5u", u));
        ASSERT_EQ(Written(PclNum(i % 1000).Width(2, true)), Printed("%02i", i % 1000));
        ASSERT_EQ(Written(PclNum(static_cast<long>(v % 10000)).Width(3, true)), Printed("%03li", static_cast<long>(v % 10000)));
    }
    // The small values, which have a path of their own, the values beside them, and in a sequence.
    for (int i = -10; i <= 10010; ++i) {
        ASSERT_EQ(Written(i), Printed("%i", i));
        ASSERT_EQ(Written(static_cast<unsigned>(i)), Printed("%u", static_cast<unsigned>(i)));
        ASSERT_EQ(PclText([&](PclWriter& w) { w.Cursor().ToX(i).ToY(i); }), Printed("\x1b&a%ih%iV", i, i));
    }
    // Small types are written as numbers, as printf's promotion writes them.
    EXPECT_EQ(Written(static_cast<std::uint8_t>(200)), "200");
    EXPECT_EQ(Written(static_cast<std::int16_t>(-300)), "-300");
    EXPECT_EQ(Written(PclNum(-1).Width(4, true)), Printed("%04i", -1));
    EXPECT_EQ(Written(num::Fixed(-1.5, 1).Width(6, true)), Printed("%06.1f", -1.5));
    EXPECT_EQ(Written(num::Fixed(-1.5, 1).Width(6)), Printed("%6.1f", -1.5));
}

TEST(PclWriterNumbers, TrimmedDecimalsOfTheBarcodeOutput) {
    // Three decimals, the zeros at their end dropped, a "9" behind another
    // "9" at the end dropped, no point without decimals, no negative zero.
    const std::pair<double, const char*> cases[] = {
        {12.5, "12.5"},     {8.0, "8"},           {0.0, "0"},        {-0.0, "0"},       {0.999, "0.9"},
        {1.0, "1"},         {-70.866, "-70.866"}, {12.3999, "12.4"}, {9.99, "9.9"},     {199.0, "199"},
        {99.9, "99.9"},     {1.0999, "1.1"},      {1.099, "1.09"},   {-0.0001, "-0"},   {0.0005, "0.001"},
        {0.0015, "0.002"},  {14.173, "14.173"},   {1e6, "1000000"},  {-12.05, "-12.05"}, {10.999, "10.9"},
    };
    for (const auto& [value, text] : cases) EXPECT_EQ(Written(num::Trimmed(value)), text) << value;
    EXPECT_EQ(Written(num::Trimmed(std::numeric_limits<double>::infinity())), "inf");
}

TEST(PclWriterSequences, ParametersCombineAndTheLastLetterEndsTheSequence) {
    std::string out;
    PclWriter w(out);
    w.Cursor().Right(num::Fixed(12.5, 2)).Down(num::Fixed(-3, 1));
    w.Rectangle().Width(num::Trimmed(14.173)).Height(num::Trimmed(283.465)).Fill();
    w.Font(true).Spacing(1).PointSize(num::Fixed(10, 2)).Style(0).Weight(3).Typeface(4148u);
    w.Macro().MacroId(10u).MacroControl(2);
    w.PushCursor().MoveUp(num::Fixed(70.866, 3)).PopCursor().Uel().Reset();
    const std::uint8_t row[] = {0xFF, 0x00, 0x1B};
    w.RasterRow(row);
    EXPECT_EQ(out, "\x1b&a+12.50h+-3.0V"
                   "\x1b*c14.173h283.465vP"
                   "\x1b)s1p10.00v0s3b4148T"
                   "\x1b&f10y2X"
                   "\x1b&fS\x1b&a-70.866V\x1b&f1S\x1b%-12345X\x1b"
                   "E"
                   "\x1b*b3W\xFF" + std::string(1, '\0') + "\x1b");
}

TEST(PclWriterSequences, AFixedBufferCutsAsSnprintfDoes) {
    for (std::size_t size = 1; size <= 24; ++size) {
        std::vector<char> buffer(size, 'x');
        PclFixedBuffer fixed(buffer.data(), size);
        PclFixedWriter w(fixed);
        w.Cursor().ToX(num::Fixed(1234.5, 2)).ToY(-77);
        w.Text("abc");
        char expected[32];
        const int n = std::snprintf(expected, size, "%c&a%.2fh%iVabc", 27, 1234.5, -77);
        EXPECT_STREQ(fixed.c_str(), expected) << size;
        EXPECT_EQ(fixed.cut(), static_cast<std::size_t>(n) >= size) << size;
    }
}

}  // namespace
}  // namespace qor
