/*
 * Runs line, circle, ring and rectangle commands through KyoBlock and compares the HP-GL/2 and PCL
 * text they give, along with the cursor and line state left in KYO. An optional function passed to
 * KyoBlock sets fields of KYO before the commands run, which is how a case gets its starting
 * cursor, fill or colour. Lengths come out in units of 720 to the inch and pen widths in
 * millimetres. The set-up text kSetUp0 appears only where it is due, and clearing cFormFeedSeen
 * keeps it out of the expected output.
 */
#include <gtest/gtest.h>

#include <string>

#include "prescribe/kyo_drawing_support.h"

namespace qor {
namespace {

using test::E;
using test::GlIn;
using test::GlOut;
using test::kSetUp0;
using test::KyoBlock;

TEST(KyoShapes, LineAttributesWriteTheirHpGl2AndRememberTheCode) {
    test::KyoSession kyo;
    struct Case {
        std::string commands, expected;
        // A pointer to the member that the command should change; the DPAT cases have none.
        std::int32_t KYO::*field;
        std::int32_t value;
    } cases[] = {
        {"SCAP 2;", GlIn + "LA1,1;" + GlOut, &KYO::iLineCap, 2},
        {"SCAP 1;", GlIn + "LA1,2;" + GlOut, &KYO::iLineCap, 1},
        {"SCAP 3;", GlIn + "LA1,4;" + GlOut, &KYO::iLineCap, 3},
        {"SCAP 4;", "", &KYO::iLineCap, 0},
        {"SLJN 1;", GlIn + "LA2,1;" + GlOut, &KYO::iLineJoin, 1},
        {"SLJN 4;", GlIn + "LA2,5;" + GlOut, &KYO::iLineJoin, 4},
        {"SLJN 0;", "", &KYO::iLineJoin, 0},
        {"SMLT 5;", kSetUp0 + GlIn + "LA3,5;" + GlOut, &KYO::iMiterLimit, 5},
        {"SMLT 0;", "", &KYO::iMiterLimit, 7},
        {"DPAT 1;", GlIn + "LT;" + GlOut, nullptr, 0},
        {"DPAT 7;", GlIn + "LT4,50,10,20,10;" + GlOut, nullptr, 0},
        {"DPAT 10;", GlIn + "LT4,110,10,20,10,10,10;" + GlOut, nullptr, 0},
        {"DPAT 0;", "", nullptr, 0},
        {"DPAT 11;", "", nullptr, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KyoBlock(kyo, c.commands,
                           [](KYO& k) {
                               // Starting values other than 0 tell a field that was cleared from
                               // one left alone. A refused SCAP or SLJN code sets its field to 0,
                               // while a refused SMLT keeps the 7.
                               k.iLineCap = k.iLineJoin = 3;
                               k.iMiterLimit = 7;
                           }),
                  c.expected)
            << c.commands;
        if (c.field != nullptr) {
            EXPECT_EQ(kyo.Kyo().*c.field, c.value) << c.commands;
        }
    }
}

TEST(KyoShapes, TheLineWidthIsUsedByLaterDrawings) {
    test::KyoSession kyo;
    // 20 points are 20 / 72 * 25.4 = 7.0556 mm for the pen and 20 / 72 * 720 = 200 in fLineWidth.
    // The radius of 36 points is half an inch, or 360.
    EXPECT_EQ(KyoBlock(kyo, "UNIT P; SPD 20; CIR 36;"), GlIn + "PW7.0556;PD;CI360.00;" + GlOut);
    EXPECT_EQ(kyo.Kyo().fLineWidth, 200.0f);
    // Widths of 0 and below are refused, so the circle is drawn with the width the block started
    // with, a hundredth of an inch.
    EXPECT_EQ(KyoBlock(kyo, "SPD 0; SPD -1; CIR 1;"), GlIn + "PW0.2540;PD;CI720.00;" + GlOut) << "kept";
    EXPECT_EQ(KyoBlock(kyo, "NEWP; SPD 1;"), kSetUp0 + GlIn + "PW25.4000;PM0;" + GlOut) << "inside a path";
}

// ARC angles count from the top, so 90 is added for the start angle of WG. The sweep is the end
// less the start, plus 360 if negative: from 90 to 0 it is 270. The hole of a ring is a second
// wedge with the inner radius and a shade of 0, drawn over the first.
TEST(KyoShapes, CirclesEllipsesAndRingSegments) {
    test::KyoSession kyo;
    const std::string wedge = E + "&fS" + GlIn + "PU;LA1,1;PW0;PD;WG";
    const std::string end = "FT1;PU;" + GlOut + E + "&f1S";
    // For PELP 2,1 the cursor first moves to the centre, 720 across and 360 down. The circle has
    // half the height as its radius, 360, and halving the horizontal scale range from 10000 to
    // 5000 doubles its width. The scale is put back afterwards.
    struct Case {
        const char* what;
        std::string commands, expected;
    } cases[] = {
        {"a circle", "CIR 0.5;", GlIn + "PW0.2540;PD;CI360.00;" + GlOut},
        {"no radius", "CIR 0; CIR -1;", ""},
        {"an ellipse stretches a circle", "PELP 2,1;",
         E + "&a+720.00h+360.00V" + GlIn + "SC0,5000,0,20000,0;PD;CI360.00;SC0,10000,0,20000,0;" + GlOut},
        {"an ellipse needs its height", "PELP 2; PELP 0,1;", ""},
        {"a quarter from the top", "ARC 0,1,0,90;", wedge + "720.00,90,90,2;" + end},
        {"a ring the other way round", "ARC 0.5,1,90,0;",
         wedge + "720.00,180,270,2;FT10,0;WG360.00,180,270,2;" + end},
        {"a whole ring", "ARC 0,1,0,360;", wedge + "720.00,90,-360,2;" + end},
        {"radii in the wrong order", "ARC 1,1,0,90; ARC -1,1,0,90; ARC 1;", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KyoBlock(kyo, c.commands), c.expected) << c.what;

    // Run only for the state it leaves behind.
    KyoBlock(kyo, "ARC 0,1,0,90;");
    EXPECT_EQ(kyo.Kyo().iLineCap, 2) << "the butt ends of the wedge are now in force";
    EXPECT_EQ(KyoBlock(kyo, "SCAP 1; ARC 0,1,0,90;"),
              GlIn + "LA1,2;" + GlOut + wedge + "720.00,90,90,2;" + end + GlIn + "LA1,2;" + GlOut)
        << "the user's line ends apply again";
    // The fill is chosen between the pen width and the pen down, so the text of wedge cannot be
    // reused here.
    EXPECT_EQ(KyoBlock(kyo, "ARC 0,1,0,90;", [](KYO& k) { k.iGreyPattern = 450; }),
              E + "&fS" + GlIn + "PU;LA1,1;PW0;" + test::FillOf(kyo, 450) + "PD;WG720.00,90,90,2;" + end);
}

TEST(KyoShapes, RectanglesAndTheirReferenceLetters) {
    test::KyoSession kyo;
    auto at = [](KYO& k) {
        k.fCursorX = 100;
        k.fCursorY = 200;
    };
    const std::string pen = E + "*t600R" + GlIn + "PW0.2540;";
    // A negative width is drawn from its left edge: the cursor goes back 720, the rectangle is
    // drawn with a positive width, and the last relative move returns to the start.
    EXPECT_EQ(KyoBlock(kyo, "BOX -1,1;", at), E + "&fS" + E + "&a-720.0000H" + kSetUp0 + pen + test::FillOf(kyo, 400) +
                                                  "ER720.0000,-720.0000;PU;PR720.0000,0;FT1;" + GlOut + E + "*t300R" +
                                                  E + "&f1S")
        << "to the left of the cursor, and back";
    EXPECT_EQ(kyo.Kyo().fCursorX, 100.0f);
    EXPECT_EQ(kyo.Kyo().cPageHasContent, 1);
    for (const std::uint8_t mode : {2, 5, 6, 1, 3}) {
        // In these modes the white parts of the fill cover what lies below, written as TR0; the
        // two others give TR1.
        const bool opaque = mode == 2 || mode == 5 || mode == 6;
        EXPECT_EQ(KyoBlock(kyo, "BLK 1,1;", [&](KYO& k) { k.cTransparencyMode = mode; }),
                  E + "&fS" + kSetUp0 + pen + test::FillOf(kyo, 500) + (opaque ? "TR0;RR" : "TR1;RR") +
                      "720.0000,-720.0000;PU;FT1;" + GlOut + E + "*t300R" + E + "&f1S")
            << int(mode);
    }
    EXPECT_EQ(KyoBlock(kyo, "NEWP; BOX 1,1,H; STRK;"),
              kSetUp0 + GlIn + "PM0;" + GlOut + GlIn + "PM0;" + GlOut + E + "%A" + pen + "ER720.0000,-720.0000;PU" +
                  GlIn + "PM2;FP;EP;" + GlOut)
        << "inside a path: no fill, no letter moves, collected";

    // The moves that follow the rectangle and the cursor that results from (100, 200). HP-GL/2
    // counts upwards and the cursor downwards, so the signs differ: for V the move is -360 and y
    // becomes 560. L adds a line of 120, and E adds the width, the height and a line: 200 + 360 +
    // 120 = 680.
    struct Letter {
        std::string commands, moves;
        float x, y;
    } letters[] = {
        {"BOX 1,0.5,H;", ";PR720.0000,0", 820, 200},
        {"BOX 1,0.5, v;", ";PR0,-360.0000", 100, 560},
        {"BOX 1,0.5,L;", ";PR0,-120.0000", 100, 320},
        {"BOX 1,0.5,N;", ";PR0,-120.0000", 0, 320},
        {"BOX 1,0.5,E;", ";PR0,-120.0000", 820, 680},
        {"BOX 1,0.5,X;", "", 100, 200},
        {"BOX 1,-0.5,V;", ";PR0,-360.0000;PR0,360.0000", 100, -160},
        {"BOX 1,-0.5,H;", ";PR720.0000,0;PR0,-360.0000", 820, 200},
    };
    for (const Letter& l : letters) {
        const std::string out = KyoBlock(kyo, l.commands, [&](KYO& k) {
            at(k);
            // This keeps the set-up out, so the searches below see only the output of the
            // rectangle.
            k.cFormFeedSeen = 0;
        });
        const std::size_t from = out.find(";PU");
        const std::size_t to = out.find(";FT1;");
        ASSERT_NE(from, std::string::npos) << l.commands;
        ASSERT_NE(to, std::string::npos) << l.commands;
        // Three characters are skipped for ";PU", so the moves keep their leading ';'.
        EXPECT_EQ(out.substr(from + 3, to - from - 3), l.moves) << l.commands;
        EXPECT_EQ(kyo.Kyo().fCursorX, l.x) << l.commands;
        EXPECT_EQ(kyo.Kyo().fCursorY, l.y) << l.commands;
    }
    // The relative moves of N only go down a line; the return to the left edge is a PCL move after
    // HP-GL/2 is left.
    EXPECT_NE(KyoBlock(kyo, "BOX 1,0.5,N;", at).find(";FT1;" + GlOut + E + "*t300R" + E + "&aH"), std::string::npos);
    EXPECT_EQ(KyoBlock(kyo, "BOX 1; BLK;"), "") << "no ',' after the width";
}

TEST(KyoShapes, RectanglesInTheColourModelDrawInBlack) {
    test::KyoSession kyo;
    EXPECT_EQ(KyoBlock(kyo, "BLK 1,1;",
                       [](KYO& k) {
                           k.iColourModel = 3;
                           // Index 0 is set to black and selected for the drawing. Afterwards
                           // these three values and the current index 2 must be written back, or
                           // later text would print in the wrong colour.
                           k.iIndex0Colour[0] = 10;
                           k.iIndex0Colour[1] = 20;
                           k.iIndex0Colour[2] = 30;
                           k.iCurrentColourIndex = 2;
                           // The rectangle is drawn at this resolution, so no "*t600R" comes first
                           // and nothing has to be restored at the end.
                           k.iRasterResolution = 300;
                           k.cFormFeedSeen = 0;
                       }),
              E + "&fS" + E + "*vabcI" + E + "*v0S" + GlIn + "SP1;" + GlOut + E + "*t300R" + GlIn + "PW0.2540;" +
                  test::FillOf(kyo, 500) + "TR1;RR720.0000,-720.0000;PU;FT1;" + GlOut + E + "&f1S" + E +
                  "*v10a20b30cI" + E + "*v2S" + GlIn + "SP0;" + GlOut);
}

// A dot resolution of 0 (ESC & u 0 D in the PCL data) makes every length in
// dots meaningless: the commands that need one are refused, and nothing
// infinite or undefined is written.
TEST(KyoShapes, ALengthInDotsOfNoResolutionIsRefused) {
    test::KyoSession kyo;
    auto noResolution = [](KYO& k) {
        k.iDotResolution = 0;
        k.cFormFeedSeen = 0;
        k.fCursorX = k.fCursorY = 0;
    };
    // Five dots at a resolution of 0 would be infinite and 0 dots would be 0 / 0, so even BLK 0,0
    // is refused.
    for (const char* c : {"UNIT D; CIR 5;", "UNIT D; PELP 5,5;", "UNIT D; ARC 1,5,0,90;", "UNIT D; BOX 5,5;",
                          "UNIT D; BLK 0,0;", "UNIT D; DZP 5,5;", "UNIT D; DRP 5,5;", "UNIT D; SPD 5; NEWP; PMZP 1,1;"})
        EXPECT_EQ(KyoBlock(kyo, c, noResolution), "") << c;
    // cFormFeedSeen is left alone here, so the set-up is due. The refused DRP must not use it up:
    // it comes out with the second DRP, whose length in inches does not need the resolution.
    EXPECT_EQ(KyoBlock(kyo, "UNIT D; DRP 5,5; UNIT I; DRP 1,0;",
                       [](KYO& k) {
                           k.iDotResolution = 0;
                           k.fCursorX = k.fCursorY = 0;
                       }),
              kSetUp0 + E + "&fS" + GlIn + "PW0.2540;PD;PR720.0000,-0.0000;PU;" + GlOut + E + "&f1S" + E +
                  "&a+720.0000H")
        << "the set-up stays due for the next drawing";
}

}  // namespace
}  // namespace qor
