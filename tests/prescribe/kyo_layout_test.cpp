/*
 * Checks the commands that move the cursor, set margins, line spacing, page size and orientation,
 * both by the PCL they write and by the KYO state they leave. Positions are kept in decipoints,
 * 720 to the inch, and scaled before they are written. The table runs whole jobs; the state tests
 * stop a job behind its EXIT and read the fields there. The last tests call the shared functions
 * directly on the live state, which those functions also change, so fields are set again before
 * each repeated call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";
// Shift-out selects the secondary font, set to 100 characters per inch, so that a margin column is
// 1/100 inch: SLM 1 is column 100. Shift-in goes back to the primary font, whose own pitch would
// otherwise decide the column width.
const std::string kSlm1 = "\x0e" + E + ")sp100hsb4099T" + E + "&a100L\x0f";
// The top margin of the reset (283 decipoints) as VMI in 1/48 inch, one line
// of top margin, and the VMI back at 6 lines per inch (120 x 0.0666666).
const std::string kTop283 = E + "&l18.9c1e8.0C";

// Each block starts after a reset: unit inch, 300 dots per inch, scale 100,
// left margin 0, top margin 283, cursor unknown, portrait.
TEST(KyoLayout, CommandsWritePcl) {
    test::KyoSession kyo;
    kyo.Start("");
    const std::string hpgl = DoInitHPGL2();
    // MAP counts x from the left margin but writes it from the paper's edge: with SLM 1, -0.5
    // gives 720 - 360 = 360, and -2 would give -720, so 0 is written. PCL counts y from the top
    // margin, which is why MZP writes the paper's upper edge as -283. RGST turns the sign of y
    // around, so -0.5 becomes 360.00Z.
    struct Case {
        const char* what;
        std::string block, expected;
    } cases[] = {
        {"MAP from the margins", "MAP 1, 0.5;", E + "&ahv720.00h360.00V"},
        {"MAP x; y; takes y behind the semicolon", "MAP 1; 0.5;", E + "&ahv720.00h360.00V"},
        {"MAP left of the margin stops at the paper's edge", "SLM 1; MAP -2, 0;", kSlm1 + E + "&ahv0.00h0.00V"},
        {"MAP left of the margin within it", "SLM 1; MAP -0.5, 0;", kSlm1 + E + "&ahv360.00h0.00V"},
        {"MZP from the paper's corner, negative values 0", "MZP 1, -1;", E + "&ah720.00hv-283.00V"},
        {"MRP past the left edge becomes the move to 0", "MAP 0, 0; MRP -5, 0;", E + "&ahv0.00h0.00V" + E + "&a0.0000H"},
        {"MRP", "MRP 0.5, -0.25;", E + "&a+360.0000H" + E + "&a-180.000000V"},
        {"PMRP as MRP", "PMRP 0, 1;", E + "&a+720.000000V"},
        {"MRPA along an angle", "MRPA 1, 90;", E + "&a+720.00H" + E + "&a-0.00V"},
        {"MRPA without an angle", "MRPA 1;", ""},
        {"PDIR in portrait", "PDIR 90;", E + "&a90P"},
        {"PDIR of another angle", "PDIR 45;", ""},
        {"RGST", "RGST 1, -0.5;", E + "&l720.00u360.00Z"},
        {"SCP and RPP", "SCP; RPP;", E + "&fS" + E + "&f1S"},
        {"RPP on an empty stack", "RPP;", E + "&f1S"},
        {"SLM 0", "SLM 0;", E + "&aL"},
        {"STM with the cursor unknown", "STM 1;", E + "&l48.0c1e8.0C" + E + "&a600.0V"},
        {"STM 0", "MAP 0,1; STM 0;", E + "&ahv0.00h720.00V" + E + "&lE"},
        {"SLPI", "SLPI 8;", E + "&l6.00C"},
        {"SLPI 0", "SLPI 0;", ""},
        {"SLS", "SLS 0.25;", E + "&l12.00C"},
        {"SPL only with the page commands on", "SPL 66;", ""},
        {"SPSZ on a new page", "SPSZ 8;", E + "&l26A" + hpgl + E + "&aL" + kTop283 + E + "&a0H" + E + "&a120V"},
        {"SPSZ on a page with content", "MAP 0,0; SPSZ 5;",
         E + "&ahv0.00h0.00V\f" + E + "&l1A" + hpgl + E + "&aL" + kTop283 + E + "&a0H" + E + "&a120V"},
        {"SPSZ without a PCL size", "SPSZ 2; SPSZ 12;", ""},
        {"SPSZ without a PCL size ends the page", "MAP 0,0; SPSZ 12;", E + "&ahv0.00h0.00V\f"},
        {"SPO L", "SPO L;",
         E + "&aP" + E + "9" + E + "&a90P" + E + "9" + E + "&l-120.0z0.0U" + E + "&fS" + E + "&a10000hV" + E + "*c0T" +
             E + "&f1S" + E + "&aL" + kTop283 + E + "&ah120V"},
        {"SPO P in portrait", "SPO P;", ""},
        {"PDIR in landscape", "SPO L; PDIR 270;", ""},
    };
    for (const Case& c : cases) {
        std::string expected = c.expected;
        // The row's own expected text is empty and is replaced here, because PDIR's output comes
        // after everything SPO L writes.
        if (std::string(c.what) == "PDIR in landscape") {
            // The orientation as above, then 270 + 90 less a turn.
            expected = kyo.Run("!R! SPO L; EXIT;");
            // Cuts off the exit text of the helper job, so that the direction can be added where
            // PDIR writes it; the comparison below puts the exit text back at the end.
            expected.resize(expected.size() - kExit.size());
            expected += E + "&a0P";
        }
        EXPECT_EQ(kyo.Run("!R! " + c.block + " EXIT;"), expected + kExit) << c.what;
    }
}

// The x behind EXIT is where RunUntil stops, which leaves the state as the block made it. Each
// call is a new job and starts from the reset values.
TEST(KyoLayout, TheStateFollowsTheCommands) {
    test::KyoSession kyo;
    kyo.RunUntil("!R! STM 1; SLPI 8; SBM 10; EXIT;x", "x");
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorY, 600.0f);
    // 720 decipoints divided by 8 lines per inch.
    EXPECT_FLOAT_EQ(kyo.Kyo().fLineSpacing, 90.0f);
    EXPECT_FLOAT_EQ(kyo.Kyo().fBottomMargin, 7200.0f - 113.0f);
    kyo.RunUntil("!R! SLPI 0; PDIR 90; MAP 1, 2; RPP; EXIT;x", "x");
    // SLPI 0 stores the 0 although it writes no PCL, as the table above shows.
    EXPECT_FLOAT_EQ(kyo.Kyo().fLineSpacing, 0.0f);
    // RPP lowers the count even when nothing has been pushed, so it can go below zero.
    EXPECT_EQ(kyo.Kyo().iCursorPushCount, -1);
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 90u);
    // C is pushed first and P eight times after it. With room for eight letters it is the oldest,
    // C, that goes, not the newest push that is refused.
    kyo.RunUntil("!R! UNIT C; SCU; UNIT P; SCU; SCU; SCU; SCU; SCU; SCU; SCU; SCU; EXIT;x", "x");
    EXPECT_STREQ(kyo.Kyo().cUnitStack, "PPPPPPPP") << "eight letters at most";
    kyo.RunUntil("!R! UNIT C; SCU; UNIT P; RPU; EXIT;x", "x");
    EXPECT_STREQ(kyo.Kyo().cUnitStack, "C");
    kyo.RunUntil("!R! RPU; EXIT;x", "x");
    EXPECT_STREQ(kyo.Kyo().cUnitStack, "I") << "the last letter stays";
    kyo.RunUntil("!R! MAP 1, 1; SCP; MAP 2, 2; RPP; EXIT;x", "x");
    // RPP brings back the position of the first MAP: one inch plus the top margin of 283, so the
    // stored y counts from the paper's edge although the PCL does not.
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorY, 720.0f + 283.0f);
    EXPECT_EQ(kyo.Kyo().iCursorPushCount, 0);
}

TEST(KyoLayout, PageCommandsAndScaling) {
    test::KyoSession kyo;
    // With x at 50 and y at 200 percent, MAP 1, 1 becomes 360 and 1440, and the 8/48 inch of SLPI
    // 6 becomes 16. SPL 66 is written because the page commands are on; SPL 0 still writes
    // nothing.
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_PERFORM_PAGE_COMMANDS=ON\nPRE_XSCALE=50\nPRE_YSCALE=200\n");
    EXPECT_EQ(kyo.Run("!R! SPL 66; SPL 0; MAP 1, 1; SLPI 6; EXIT;"),
              "I" + E + "&l66F" + E + "&ahv360.00h1440.00V" + E + "&l16.00C" + kExit);
}

TEST(KyoLayout, SharedOperations) {
    test::KyoSession kyo;
    kyo.Start("");
    KYO& k = kyo.Kyo();
    EXPECT_EQ(SetKyoPageSize(1), 80);
    EXPECT_EQ(SetKyoPageSize(51), 77);
    // A size without a PCL counterpart gives 0.
    EXPECT_EQ(SetKyoPageSize(16), 0);
    k.iFontModeFlags = 0;
    k.fFixedHMI = 10.0f;
    k.fFixedVMI = 6.0f;
    std::string text;
    AddCpiLineSpacing(text);
    EXPECT_EQ(text, E + "&k10.0000H" + E + "&l6.00C");
    // With no fixed HMI the stored HMI text is written in its place, after the shift-in, so that
    // it acts on the primary font.
    k.fFixedHMI = 0.0f;
    std::strcpy(k.cStoredHMI_String, "<hmi>");
    text.clear();
    // Half an inch is column 50 at 100 per inch, and 360 decipoints for the cursor. The returned
    // length can equal the size of the whole text only because the text was cleared before.
    const std::size_t length = SetLeftMargin(text, 0.5f);
    EXPECT_EQ(length, text.size());
    EXPECT_EQ(text, "\x0e" + E + ")sp100hsb4099T" + E + "&a50L\x0f<hmi>" + E + "&l6.00C");
    EXPECT_FLOAT_EQ(k.fCursorX, 360.0f);
}

// The last orientation texts are kept: each value the text is made from must
// change it when asked again (the state writes all of them), and the text
// comes back when the value does.
TEST(KyoLayout, AKeptOrientationTextFollowsEveryValueItIsMadeFrom) {
    // A cursor x of -0 compares equal to the 0 it replaces, so a check of the kept text by plain
    // float comparison would miss that change. The landscape moves are changed at 90 degrees, the
    // portrait ones at 0.
    struct Case {
        const char* what;
        std::int32_t angle;
        void (*change)(KYO&);
    } cases[] = {
        {"the angle", 0, [](KYO& k) { k.fXMove = 0.0f; }},
        {"x move", 0, [](KYO& k) { k.fXMove = 5.0f; }},
        {"y move", 0, [](KYO& k) { k.fYMove = 5.0f; }},
        {"landscape x move", 90, [](KYO& k) { k.fXMoveLandscape = 5.0f; }},
        {"landscape y move", 90, [](KYO& k) { k.fYMoveLandscape = 5.0f; }},
        {"left margin", 0, [](KYO& k) { k.fLeftMargin = 360.0f; }},
        {"top margin", 0, [](KYO& k) { k.fTopMargin = 300.0f; }},
        {"line spacing", 0, [](KYO& k) { k.fLineSpacing = 90.0f; }},
        {"cursor x", 0, [](KYO& k) { k.fCursorX = 100.0f; }},
        {"cursor x of -0", 0, [](KYO& k) { k.fCursorX = -0.0f; }},
        {"cursor y", 0, [](KYO& k) { k.fCursorY = 100.0f; }},
        {"fixed HMI", 0, [](KYO& k) { k.fFixedHMI = 10.0f; }},
        {"fixed VMI", 0, [](KYO& k) { k.fFixedVMI = 6.0f; }},
        {"stored HMI", 0, [](KYO& k) { std::strcpy(k.cStoredHMI_String, "<other>"); }},
        {"font mode", 0, [](KYO& k) { k.iFontModeFlags = 3; }},
        {"page content", 0, [](KYO& k) { k.cPageHasContent = 1; }},
    };
    for (const Case& c : cases) {
        test::KyoSession kyo;
        kyo.Start("");
        KYO& k = kyo.Kyo();
        // Sets every field the cases vary, since SetKyoOrientation itself changes the state and a
        // second call without this would start from other values.
        auto base = [&k] {
            k.iFontModeFlags = 0;
            k.fXMove = k.fYMove = k.fXMoveLandscape = k.fYMoveLandscape = 1.0f;
            k.fLeftMargin = 720.0f;
            k.fTopMargin = 150.0f;
            k.fLineSpacing = 120.0f;
            k.fCursorX = k.fCursorY = 0.0f;
            k.fFixedHMI = k.fFixedVMI = 0.0f;
            std::strcpy(k.cStoredHMI_String, "<hmi>");
            k.cPageHasContent = 0;
        };
        base();
        // The angle case asks for 90 first and for 0 after the change; the others keep their
        // angle, so that only the field differs.
        const std::int32_t before = std::string_view(c.what) == "the angle" ? 90 : c.angle;
        // Text already in the string must survive: the function appends, and the comparisons below
        // put the same prefix before texts built from empty strings.
        std::string first = "kept ";
        SetKyoOrientation(before, first);
        c.change(k);
        std::string changed;
        SetKyoOrientation(c.angle, changed);
        EXPECT_NE("kept " + changed, first) << c.what;
        base();
        std::string again;
        SetKyoOrientation(before, again);
        EXPECT_EQ("kept " + again, first) << c.what;
    }
}

// Callers that drop the orientation text skip building it while it surely
// fits; the bound must hold for the longest text within the limits.
TEST(KyoLayout, OrientationTextBound) {
    test::KyoSession kyo;
    kyo.Start("");
    KYO& k = kyo.Kyo();
    k.iFontModeFlags = 0;            // the fixed HMI and VMI are written
    k.cPageHasContent = 0;           // the cursor goes to the top line
    // Fills the stored HMI text to its full size less the terminator, the longest it can be.
    std::memset(k.cStoredHMI_String, '9', sizeof k.cStoredHMI_String - 1);
    k.cStoredHMI_String[sizeof k.cStoredHMI_String - 1] = '\0';
    // Five digits before the point; the minus sign added below makes each number one character
    // longer still.
    const float big = 98999.99f;
    std::size_t longest = 0;
    // An HMI of 0 brings in the stored text, any other the formatted number, so both forms are
    // measured at both angles.
    for (const float hmi : {0.0f, -big}) {
        for (const std::int32_t angle : {0, 90}) {
            // Set inside the loop because the call at its end overwrites state the next round
            // needs.
            k.fXMove = k.fYMove = k.fXMoveLandscape = k.fYMoveLandscape = -big;
            k.fLeftMargin = k.fTopMargin = k.fLineSpacing = k.fFixedVMI = -big;
            k.fCursorX = k.fCursorY = big;  // only a cursor of 0 or more is written
            k.fFixedHMI = hmi;
            // The size passed must exceed the longest text by at least one, so the bound itself is
            // already too small.
            ASSERT_TRUE(KyoOrientationTextFits(kKyoOrientationTextMost + 1));
            EXPECT_FALSE(KyoOrientationTextFits(kKyoOrientationTextMost));
            std::string text;
            longest = std::max(longest, SetKyoOrientation(angle, text).size());
        }
    }
    EXPECT_LE(longest, kKyoOrientationTextMost);
    // Each field in turn is put out of range. 1e30 has 31 digits before the point, and NaN fails
    // every ordered comparison, so the check has to ask whether a value lies within the limits,
    // not whether it lies beyond them.
    for (float* field : {&k.fXMove, &k.fLeftMargin, &k.fCursorY, &k.fFixedHMI}) {
        const float kept = *field;
        *field = 1e30f;
        EXPECT_FALSE(KyoOrientationTextFits(1000));
        *field = std::numeric_limits<float>::quiet_NaN();
        EXPECT_FALSE(KyoOrientationTextFits(1000));
        *field = kept;
    }
}

}  // namespace
}  // namespace qor
