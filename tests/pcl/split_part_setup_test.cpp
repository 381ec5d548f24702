/*
 * Checks the two texts put together for a part of a split job: the job's opening sequences with
 * PJL or the reset taken out, and the sequences that select the current font again.
 */
#include "pcl/split_part_setup.h"

#include <gtest/gtest.h>

#include <string>

#include "pcl/pcl_fields.h"

namespace qor {

TEST(SplitPartSetup, JobInitWithoutPjl) {
    // The literal is broken before E because E is a hex digit and would otherwise be read as part
    // of the \x1B escape.
    const std::string head = "\x1B%-12345X@PJL SET A=1\n@PJL ENTER LANGUAGE=PCL\r\n\x1B" "E\x1B&l1O";
    EXPECT_EQ(PrepareJobInitForSplit(head, false, false), head);
    EXPECT_EQ(PrepareJobInitForSplit(head, true, false), "\x1B" "E\x1B&l1O");
    EXPECT_EQ(PrepareJobInitForSplit(head, true, true), "\x1B&l1O");
    EXPECT_EQ(PrepareJobInitForSplit("\x1B%-12345X@PJL A\n@PJL B\n\x1B" "E", true, true), "");
    EXPECT_EQ(PrepareJobInitForSplit("\x1B" "E", false, true), "");
    // With no line end to stop at, the removal of PJL takes everything.
    EXPECT_EQ(PrepareJobInitForSplit("@PJL without line end", true, false), "");
}

TEST(SplitPartSetup, FontSelection) {
    // Index 1 is the primary font and 0 the secondary. A negative id is written without its sign,
    // so -12 gives 12X.
    FontSelection fonts[3];
    fonts[0].Height = 10.5;
    fonts[1].Height = 12.0;
    struct Case {
        long id;
        const char* last;
        bool primary;
        const char* expected;
    } cases[] = {
        {-12, "", false, "\x1B)12X\x1B)s10.50V"},
        {7, "", true, "\x1B(7X\x1B(s12.00V"},
        {7, "\x1B(19U", true, "\x1B(19U\x1B(7X\x1B(s12.00V"},
        {kNoSelectedFont, "", true, ""},
    };
    for (const auto& c : cases) EXPECT_EQ(SplitFontSelection(c.id, c.last, fonts, c.primary), c.expected) << c.id;

    // Without an id: the active font's own values; the last letter is raised.
    fonts[1] = FontSelection{};
    fonts[1].Pitch = 10.0;
    fonts[1].Style = "0";
    fonts[1].StrokeWeight = "3";
    fonts[1].Typeface = 4099;
    EXPECT_EQ(SplitFontSelection(kNoSelectedFont, "\x1B(0N", fonts, true), "\x1B(0N\x1B(s0p10.00h0s3b4099T");
    fonts[0] = fonts[1];
    fonts[0].Spacing = 1;
    fonts[0].Height = 9.0;
    fonts[0].Typeface = 0;
    fonts[0].SymbolSet = "\x1B)8U";
    // Spacing 1 leaves out the pitch although 10.0 was copied, typeface 0 is left out too, and the
    // font's own symbol set replaces the last one passed in.
    EXPECT_EQ(SplitFontSelection(kNoSelectedFont, "\x1B(0N", fonts, false), "\x1B)8U\x1B)s1p9.00v0s3B");
}

}  // namespace qor
