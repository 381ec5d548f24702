/*
 * Checks, byte for byte, the PCL and HP-GL/2 text that the path and line commands produce, and the
 * emulation state they leave behind. Tests either send a command block through KyoBlock or Run, or
 * call the path functions directly. NEWP writes the set-up straight to the output, while what a
 * path collects waits in a buffer until a path end writes it. Expected coordinates follow from 720
 * units to the inch, with y negated because the page's y grows downwards and the pen's upwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "base/tracked_memory.h"
#include "prescribe/kyo_drawing_support.h"
#include "support/failing_allocation.h"

namespace qor {
namespace {

using test::E;
using test::GlIn;
using test::GlOut;
using test::kSetUp0;
using test::KyoBlock;

// Enters polygon mode. Opening a path puts one of these in the path buffer and the path end writes
// another in front of it, so a path opened by NEWP shows two; PDZP without an open path shows one.
const std::string PM0 = GlIn + "PM0;" + GlOut;
// PM2 closes the polygon, FP fills it and EP draws its edge. A path end with a fill rule puts the
// fill choice and FP0 or FP1 between PM2 and this FP.
const std::string kPathEnd = GlIn + "PM2;FP;EP;" + GlOut;

// The set-up as the table of orientation and direction chooses it.
std::string GlSetUp(const std::string& direction, const std::string& anchor, const std::string& after, bool lineEnds) {
    // The cursor is pushed (&fS), moved to the anchor, where *c0T fixes the picture frame, and
    // popped (&f1S), so the set-up leaves the job's cursor where it was. The turn in "after" must
    // follow the pop. The scale is HP-GL/2's 1016 plotter units per inch over 720: 1.4111.
    return E + direction + E + "*c10000x20000Y" + E + "&fS" + E + anchor + E + "*c0T" + E + "&f1S" + after + GlIn +
           "SP1;SC0,1.4111,0,1.4111,2;WU0;" + (lineEnds ? "LA1,2;" : "") + GlOut;
}

void At(KYO& k, float x, float y) {
    k.fCursorX = x;
    k.fCursorY = y;
}

TEST(KyoPaths, TheSetUpFollowsOrientationAndPrintDirection) {
    test::KyoSession kyo;
    const std::string top = GlSetUp("&aP", "&ahv-283.0V", "", true);
    const std::string p90 = GlSetUp("&ap90P", "&a10000hV", "", true);
    // The one set-up in this table without LA1,2, the square line ends; reverse portrait at 180
    // shares it.
    const std::string p180 = GlSetUp("&aP", "&ahv283.0V", E + "&a180P", false);
    const std::string p270 = GlSetUp("&ap90P", "&a100000hV", E + "&a270P", true);
    const std::string l90 = GlSetUp("&ap90P", "&ahV", "", true);
    struct Case {
        std::uint32_t orientation, direction;
        std::string expected;
    } cases[] = {
        {0, 0, top},
        {0, 90, p90},
        {0, 180, p180},
        {0, 270, p270},
        {1, 0, GlSetUp("&aP", "&a100000hV", "", true)},
        {1, 90, l90},
        {1, 180, GlSetUp("&aP", "&a10000hV", E + "&a180P", true)},
        {1, 270, GlSetUp("&ap90P", "&ahV", E + "&a270P", true)},
        {2, 180, p180},  // reverse portrait draws as portrait
        {3, 0, top},     // reverse landscape at 0 as portrait, at 90 as landscape
        {3, 90, l90},
    };
    // Ties the builder above to the shared constant, so the tests below that expect kSetUp0 rest
    // on the same text as this table.
    EXPECT_EQ(top, kSetUp0);
    for (const Case& c : cases) {
        KYO& k = kyo.Kyo();
        k.iPclOrientation = c.orientation;
        k.iPrintDirection = c.direction;
        // Raised again for each case because the call clears it.
        k.cFormFeedSeen = 1;
        EXPECT_EQ(DoInitHPGL2(), c.expected) << c.orientation << " " << c.direction;
        EXPECT_EQ(k.cFormFeedSeen, 0);
    }
    kyo.Kyo().iPclOrientation = kyo.Kyo().iPrintDirection = 0;
    kyo.Kyo().iGreyPattern = 0;
    // The flag is still 0 from the loop, yet the whole set-up comes back: DoInitHPGL2 does not
    // itself ask whether one is due.
    EXPECT_EQ(DoInitHPGL2(), kSetUp0 + GlIn + "FT1;" + GlOut) << "fill choice 0 selects solid fill";
}

TEST(KyoPaths, APathIsCollectedAndWrittenWhenStrokedOrFilled) {
    test::KyoSession kyo;
    // Starting at 0,0 makes each relative step a plain product of 720. In the PMZP case the v437
    // is 720 less the 283 that the set-up's anchor lies above the cursor origin.
    auto origin = [](KYO& k) { At(k, 0, 0); };
    const std::string fill = test::FillOf(kyo, 500);
    struct Case {
        const char* what;
        std::string commands, expected;
    } cases[] = {
        {"an empty polygon", "NEWP; STRK;", kSetUp0 + PM0 + PM0 + kPathEnd},
        {"fill rule 1", "NEWP; FILL 1;", kSetUp0 + PM0 + PM0 + GlIn + "PM2;" + fill + "FP0;FP;EP;" + GlOut},
        {"FILL without a rule strokes", "NEWP; FILL;", kSetUp0 + PM0 + PM0 + kPathEnd},
        {"a closed path keeps the rule for STRK", "NEWP; CLSP; FILL 2; STRK;",
         kSetUp0 + PM0 + PM0 + GlIn + "PM2;" + fill + "FP1;FP;EP;" + GlOut},
        {"STRK without a path", "STRK;", ""},
        {"the steps of PDRP are owed as cursor moves", "NEWP; PDRP 1,0.5,0.5,1; STRK;",
         kSetUp0 + PM0 + PM0 + E + "&fS" + GlIn + "PD;PR720.0000,-360.0000,360.0000,-720.0000;PU;" + GlOut + E +
             "&f1S" + E + "&a+1080.0000H" + E + "&a+1080.0000V" + kPathEnd + E + "&a+1080.00H" + E + "&a+1080.00V"},
        {"DRP inside an open path is collected whole", "NEWP; DRP 1,0; STRK;",
         kSetUp0 + PM0 + PM0 + E + "&fS" + GlIn + "PW0.2540;PD;PR720.0000,-0.0000;PU;" + GlOut + E + "&f1S" + E +
             "&a+720.0000H" + kPathEnd + E + "&a+720.00H"},
        {"PDZP collects without an open path", "PDZP 1,1; STRK;",
         PM0 + kSetUp0 + GlIn + "PW0.2540;PD;PR720.0000,-720.0000;PU;" + GlOut + kPathEnd},
        {"PMZP opens the path; the set-up due is written first", "PMZP 1,1; STRK;",
         kSetUp0 + PM0 + PM0 + GlIn + "PM2;EP;" + GlOut + E + "&ah720.00hv437.00V" + kPathEnd},
        {"PCRP draws at once inside the path", "NEWP; PCRP 1,0,1,1,0,1;",
         kSetUp0 + GlIn + "PM2;EP;PR;PD;BR720.0000,-0.0000,720.0000,-720.0000,0.0000,-720.0000;PU;" + GlOut},
        {"PCZP is collected, shifted off the page edge", "NEWP; PCZP 0,1,1,1,1,0; STRK;",
         kSetUp0 + PM0 + PM0 + E + "&a+3.6H" + GlIn + fill +
             "PW0.2540;PD;BR0.0000,-720.0000,720.0000,-720.0000,720.0000,0.0000;PU;" + GlOut + E + "&a-3.6H" +
             kPathEnd},
        {"PCZP of fewer than six values draws nothing", "NEWP; PCZP 1,1; STRK;", kSetUp0 + PM0 + PM0 + kPathEnd},
        {"curves and character paths need an open path", "PCRP 1,1,1,1,1,1; PCZP 1,1,1,1,1,1; CPTH 'A';", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KyoBlock(kyo, c.commands, origin), c.expected) << c.what;

    // The steps add up to 1 + 0.5 = 1.5 inches each way, or 1080 units. The cursor keeps that sum
    // after the path end, while the owed move goes back to 0.
    KyoBlock(kyo, "NEWP; PDRP 1,0.5,0.5,1; STRK;", origin);
    EXPECT_EQ(kyo.Kyo().fCursorX, 1080.0f);
    EXPECT_EQ(kyo.Kyo().fPathMoveX, 0.0f) << "cleared by the path end";
    EXPECT_EQ(kyo.Kyo().cSubState, 0);
    EXPECT_EQ(kyo.Kyo().pPathBuffer, nullptr);
    // Without CLSP, FILL ends the path at once. After CLSP it only stores the rule, so the buffer
    // stays allocated and a later STRK writes the end, with FP1 for rule 2.
    KyoBlock(kyo, "NEWP; CLSP; FILL 2;", origin);
    EXPECT_EQ(kyo.Kyo().iFillRule, 2) << "kept until a path end";
    EXPECT_NE(kyo.Kyo().pPathBuffer, nullptr);
}

TEST(KyoPaths, ExitAbandonsAnOpenPath) {
    test::KyoSession kyo;
    // The set-up was already out when EXIT came, so it remains. The collected line and its owed
    // cursor moves are dropped, and STRK in the next block finds no path to end.
    EXPECT_EQ(kyo.Run("!R! NEWP; PDRP 1,1; EXIT;!R! STRK; EXIT;"), kSetUp0 + test::kKyoExit + test::kKyoExit);
}

TEST(KyoPaths, CharacterPathEndsThePathAndOpensANewOne) {
    test::KyoSession kyo;
    // *c28d6F gives the current font the id 28, FN28 makes it the alternate font and SA selects
    // that. DT sets byte 3 as the end of label text, hence the \x03 behind each LB string.
    const std::string label = E + "*c28d6F" + GlIn + "SP1;DT\x03,1;SA;FN28;";
    auto noFont = [](KYO& k) { k.iActualFontNumber = 0; };
    // Order matters here: the old path ends first, then the label is drawn, then a new path opens,
    // whose two PM0 and path end come from the STRK.
    EXPECT_EQ(KyoBlock(kyo, "NEWP; CPTH 'AB'; STRK;", noFont),
              kSetUp0 + PM0 + PM0 + kPathEnd + label + "CF1,1;LBAB\x03;" + GlOut + PM0 + PM0 + kPathEnd);
    EXPECT_EQ(kyo.Kyo().cSubState, 0) << "the NEWP behind it opened a path that STRK ended";
    auto grey = [](KYO& k) {
        k.iActualFontNumber = 0;
        k.iGreyPattern = 450;
        k.iPrintDirection = 90;
        // With the flag down no set-up is due, so the expected text begins at PM0. No STRK follows
        // either, so the newly opened path stays in the buffer and out of the output.
        k.cFormFeedSeen = 0;
    };
    EXPECT_EQ(KyoBlock(kyo, "NEWP; CPTH \"A\";", grey),
              PM0 + PM0 + kPathEnd + label + "DI0,1;" + test::FillOf(kyo, 450) + "CF3,1;LBA\x03;DI1,0;" + GlOut);
    EXPECT_EQ(KyoBlock(kyo, "NEWP; CPTH 'AB; CPTH ''; CPTH AB;", noFont), kSetUp0) << "no closed text, no path end";
}

TEST(KyoPaths, LinesMoveFromTheCursorByPrintDirection) {
    test::KyoSession kyo;
    // The pen is 0.2540 mm, a hundredth of an inch or 7.2 units. Half of that is the 3.6 by which
    // a line along a page edge is shifted inwards and then back.
    const std::string pw = GlIn + "PW0.2540;PD;PR";
    // A block at print direction 90 starts in landscape (the orientation
    // follows the direction at the block start); 180 stays portrait.
    const std::string p90 = GlSetUp("&ap90P", "&ahV", "", true);
    const std::string p180 = GlSetUp("&aP", "&ahv283.0V", E + "&a180P", false);
    // DZP measures from the page edge, DAP from the margins and DRP from the cursor. DZP 0,1 from
    // y 100 draws 720 - 100 = 620 units; DAP 1,1 from 720,283 ends at y 283 + 720 = 1003. DRP
    // draws between a cursor push and pop, so the sum of its steps is then written as a separate
    // move.
    struct Case {
        const char* what;
        std::string commands;
        float x, y;
        std::uint32_t direction;
        std::string expected;
        // The cursor is kept in page terms whatever the print direction. At 180 degrees the pen's
        // steps change sign, but DRP 1,0,-0.5,-1 still ends at 720 - 360 = 360 and 0 - 720 = -720.
        float toX, toY;
    } cases[] = {
        {"DZP from the left edge shifts by half the width", "DZP 0,1;", 0, 100, 0,
         kSetUp0 + E + "&a+3.6H" + pw + "0.0000,-620.0000;PU;" + GlOut + E + "&a-3.6H", 0, 720},
        {"DZP along the top edge", "DZP 1,0;", 100, 0, 0,
         kSetUp0 + E + "&a+3.6V" + pw + "620.0000,-0.0000;PU;" + GlOut + E + "&a-3.6V", 720, 0},
        {"DAP from the margins", "DAP 1,1;", 720, 283, 0, kSetUp0 + pw + "0.0000,-720.0000;PU;" + GlOut, 720, 1003},
        {"DAP at 90 degrees", "DAP 1,1;", 720, 283, 90, p90 + pw + "720.0000,0.0000;PU;" + GlOut, 720, 1003},
        {"DAP: a negative x is 0, a missing y 0", "DAP -1;", 10, 283, 0, kSetUp0 + pw + "-10.0000,-0.0000;PU;" + GlOut,
         0, 283},
        {"DRP", "DRP 1,0;", 0, 0, 0,
         kSetUp0 + E + "&fS" + pw + "720.0000,-0.0000;PU;" + GlOut + E + "&f1S" + E + "&a+720.0000H", 720, 0},
        {"DRP passes an item that is not a number", "DRP a,1,0;", 0, 0, 0,
         kSetUp0 + E + "&fS" + pw + "720.0000,-0.0000;PU;" + GlOut + E + "&f1S" + E + "&a+720.0000H", 720, 0},
        {"DRP of two steps at 180 degrees", "DRP 1,0,-0.5,-1;", 0, 0, 180,
         p180 + E + "&fS" + pw + "-720.0000,0.0000,360.0000,-720.0000;PU;" + GlOut + E + "&f1S" + E +
             "&a+360.0000H" + E + "&a-720.0000V",
         360, -720},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KyoBlock(kyo, c.commands,
                           [&](KYO& k) {
                               At(k, c.x, c.y);
                               k.iPrintDirection = c.direction;
                           }),
                  c.expected)
            << c.what;
        EXPECT_EQ(kyo.Kyo().fCursorX, c.toX) << c.what;
        EXPECT_EQ(kyo.Kyo().fCursorY, c.toY) << c.what;
        EXPECT_EQ(kyo.Kyo().cPageHasContent, 1) << c.what;
    }
}

// The angle runs clockwise from straight up: x is the length times the sine, y minus the length
// times the cosine. So 90 gives 1,-0 and 180 with length 2 gives 0,2. The step is compared with a
// DRP of two decimals, as the signs of zero show in the output.
TEST(KyoPaths, DrpaIsReadAsADrpStep) {
    test::KyoSession kyo;
    auto origin = [](KYO& k) { At(k, 0, 0); };
    EXPECT_EQ(KyoBlock(kyo, "DRPA 1,90;", origin), KyoBlock(kyo, "DRP 1.00,-0.00;", origin)) << "to the right";
    EXPECT_EQ(KyoBlock(kyo, "DRPA 1,-90;", origin), KyoBlock(kyo, "DRP -1.00,0.00;", origin)) << "-90 is 270";
    EXPECT_EQ(KyoBlock(kyo, "DRPA 2,540; UOM 600;", origin),
              KyoBlock(kyo, "DRP 0.00,2.00; UOM 600;", origin)) << "540 is 180, and the block reads on";
    EXPECT_EQ(KyoBlock(kyo, "DRPA 1;", origin), "") << "no angle";
    // Only the set-up is compared: the case asks that the command returns and draws, not which way
    // the reduced angle points.
    EXPECT_EQ(KyoBlock(kyo, "DRPA 1,100000000000000000000000000000000000;", origin).substr(0, kSetUp0.size()), kSetUp0)
        << "a huge angle is brought into range at once";
    EXPECT_EQ(KyoBlock(kyo, "DRPA " + std::string(60, '9') + ",0;", origin), "") << "a length beyond any float";
}

TEST(KyoPaths, ALengthBeyondAnyFloatIsRefused) {
    test::KyoSession kyo;
    // Sixty nines are about 1e60, while a float ends near 3.4e38; converted unchecked, the value
    // would print as inf or nan among the coordinates.
    const std::string huge(60, '9');
    for (const std::string& c : {"DZP " + huge + ",1;", "DRP " + huge + ",1;", "NEWP; PCZP 1,1,1,1,1," + huge + ";"}) {
        const std::string out = KyoBlock(kyo, c, [](KYO& k) { At(k, 0, 0); });
        EXPECT_EQ(out.find("inf"), std::string::npos) << c;
        EXPECT_EQ(out.find("nan"), std::string::npos) << c;
    }
}

TEST(KyoPaths, APathThatCannotGrowKeepsWhatItHas) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    OpenNewPath();
    ASSERT_EQ(k.iPathBufferUsed, PM0.size());
    // Text that is too long is refused whole; no part of it enters the buffer.
    AddToPathExecCommands(std::string(20000, 'x'));
    EXPECT_EQ(k.iPathBufferUsed, PM0.size()) << "longer than one path end can write";
    // The next append needs memory and does not get it. The PM0 already collected must survive, so
    // that the same append succeeds afterwards and the path still ends properly.
    test::FailAllocation(1);
    AddToPathExecCommands("abc");
    test::FailAllocation(0);
    EXPECT_EQ(k.iPathBufferUsed, PM0.size());
    AddToPathExecCommands("abc");
    EXPECT_EQ(SetPathEnd(), PM0 + PM0 + "abc" + kPathEnd);
    EXPECT_EQ(k.iPathBufferUsed, 0u);
}

}  // namespace
}  // namespace qor
