/*
 * Checks how lengths in the units I, C, P and D become decipoints (1/720 inch) and back, how the
 * scale percentages change a length, and what UNIT and UOM leave behind. The first two tests set
 * the session's fields and call the functions directly; the last runs command text, then reads the
 * fields.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

TEST(KyoUnits, ConversionsInBothDirections) {
    test::KyoSession kyo;
    struct Case {
        float value;
        char unit;
        std::uint32_t dpi;
        float decipoints;
    } cases[] = {
        {1.0f, 'I', 300, 720.0f},  {2.54f, 'C', 300, 720.0f}, {72.0f, 'P', 300, 720.0f},
        {300.0f, 'D', 300, 720.0f}, {600.0f, 'D', 600, 720.0f}, {1.0f, 'D', 300, 2.4f},
        {0.5f, 'I', 300, 360.0f},  {3.0f, 'X', 300, 0.0f},    {3.0f, 'i', 300, 0.0f},
    };
    for (const Case& c : cases) {
        // A dot is 720 / dpi decipoints: 600 dots at 600 dpi make 720, one dot at 300 dpi makes
        // 2.4.
        kyo.Kyo().iDotResolution = c.dpi;
        EXPECT_FLOAT_EQ(fConvertValueToDeziDots(c.value, c.unit), c.decipoints) << c.value << c.unit << c.dpi;
        // An unknown unit, lower-case 'i' included, gives 0 both ways, so its value cannot come
        // back and 720 is tried instead.
        if (c.decipoints != 0.0f) EXPECT_FLOAT_EQ(fConvertDeziDotsToValue(c.decipoints, c.unit), c.value) << c.unit;
        else EXPECT_EQ(fConvertDeziDotsToValue(720.0f, c.unit), 0.0f) << c.unit;
    }
}

TEST(KyoUnits, ScalingLeavesValuesUnchangedAtExactlyAHundredPercent) {
    test::KyoSession kyo;
    const float odd = 1234.5678f;
    const float same = MyZoom(odd, 0);
    // Compares the bits, so a result one rounding step away from the input fails too.
    EXPECT_EQ(std::memcmp(&same, &odd, sizeof odd), 0);
    kyo.Kyo().fYScalePercent = 50.0f;
    EXPECT_FLOAT_EQ(MyZoom(720.0f, 1), 360.0f);
    EXPECT_FLOAT_EQ(MyZoom(720.0f, 0), 720.0f) << "the horizontal scale is still 100";
    kyo.Kyo().fXScalePercent = 98.0f;
    EXPECT_FLOAT_EQ(MyZoom(100.0f, 2), 98.0f);
}

TEST(KyoUnits, UnitAndUomCommands) {
    test::KyoSession kyo;
    struct Case {
        std::string block, output;
        char unit;
        std::uint32_t dpi;
    } cases[] = {
        {"UNIT C;", "", 'C', 300},
        {"UNIT c;", "", 'C', 300},
        {"UNIT   p ;", "", 'P', 300},
        {"UNIT M;", "", 'I', 300},
        {"UOM 600;", E + "&u600D" + E + "&k12.00H", 'I', 600},
        {"UOM 601;", E + "&u300D" + E + "&k12.00H", 'I', 300},
        {"UOM(300);", "", 'I', 300},
        {"UOM(601);", "", 'I', 300},
        {"UOM(7200);", E + "&u7200D" + E + "&k12.00H", 'I', 7200},
        {"UOM 96; UNIT D;", E + "&u96D" + E + "&k12.00H", 'D', 96},
    };
    // An operand of 601 ends at 300 dpi either way, but only the form without brackets writes the
    // resolution out.
    for (const Case& c : cases) {
        EXPECT_EQ(kyo.RunUntil("!R! " + c.block + " EXIT;", E + "*vT"), c.output + E + "*vT") << c.block;
        EXPECT_EQ(kyo.Kyo().cUnitStack[0], c.unit) << c.block;
        EXPECT_EQ(kyo.Kyo().iDotResolution, c.dpi) << c.block;
    }
}

}  // namespace
}  // namespace qor
