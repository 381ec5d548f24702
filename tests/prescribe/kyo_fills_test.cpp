/*
 * Checks how PRESCRIBE fill, pattern, dash, transparency and graphics state commands change the
 * KYO state, and what they write. Most tests run a block through a KyoSession, which stops at the
 * EXIT text so that the state can be read afterwards. Others set the state by hand and call the
 * output function directly. The fill choice is held in iGreyPattern and iRasterResolution:
 * commands set the two, and KyoAddFillSelection later turns them into a pattern download or an
 * HP-GL/2 fill type. SCG and RPG save and bring back this same state.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_support.h"
#include "prescribe/kyo_text_paths.h"
#include "support/bytes_shown.h"

namespace qor {
namespace {

using test::E;
using test::Hex;

const std::string kExit = E + "*vT";

// A 16 x 16 pattern download of ESC * c 1 g 44 W: the 12-byte header (format
// 20, pixel encoding 1, 16 x 16 dots at dpi) and the rows given as hex words.
std::string PatternRecord(const char* rows, int dpi) {
    // The brace list keeps the zero bytes; a string literal converted to std::string would end at
    // the first of them.
    std::string r = {0x14, 0, 1, 0, 0, 16, 0, 16};
    // The resolution stands twice, high byte first: 600 is 02 58 02 58. These 4 bytes and the 8
    // above make the 12-byte header, and 16 rows of 2 bytes bring the record to the 44 announced.
    for (int i = 0; i < 2; ++i) {
        r += static_cast<char>(dpi >> 8);
        r += static_cast<char>(dpi & 0xFF);
    }
    for (const char* p = rows; *p != '\0';) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        // Takes exactly four hex digits, so a row word must be written in full: 0606, not 606.
        const unsigned word = std::stoul(std::string(p, 4), nullptr, 16);
        r += static_cast<char>(word >> 8);
        r += static_cast<char>(word & 0xFF);
        p += 4;
    }
    return r;
}

// Rows of the grey patterns as the printer's pattern table gives them.
const char* const kRows0 = "0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000 0000";
const char* const kRows1 = "0000 0000 0400 0000 0000 0000 0004 0000 0000 0000 0400 0000 0000 0000 0004 0000";
const char* const kRows7 = "0606 0606 0606 0000 6060 6060 6060 0000 0606 0606 0606 0000 6060 6060 6060 0000";
const char* const kRows9 = "0F0F 0F0F 0F0F 0606 70F0 F0F0 F0F0 6060 0F0F 0F0F 0F0F 0606 F0F0 F0F0 F0F0 6060";
const char* const kRows12 = "9F9F 1F1F 0F0F 9F9F F9F9 F1F1 F1F0 F9F9 9F9F 1F1F 0F0F 9F9F F9F9 F1F1 F0F1 F9F9";
const char* const kRows13 = "FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF FFFF";

// The download is PCL, so HP-GL/2 is left first. Outside text it is entered again and FT22,1 fills
// with the pattern just loaded as number 1; in text the output ends in PCL mode.
std::string Download(const char* rows, int dpi, bool inText) {
    return E + "%1A" + E + "*c1g44W" + PatternRecord(rows, dpi) + (inText ? "" : E + "%1BFT22,1;");
}

// Greys run from 400 (white) to 500 (black). Pattern numbers 1, 5 and 12 are first turned into
// greys, the cases fitting 500 - 9 x (n - 1): 5 gives 464 and 12 gives 401. From 13 on, the tested
// numbers select an HP-GL/2 fill type and download nothing.
TEST(KyoFills, TheFillSelectionWritesTheFillChoice) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::int32_t grey, resolution;
        std::uint8_t inText;
        std::string expected;
        std::int32_t greyAfter;
    } cases[] = {
        {"black, resolution not set: 600", 500, -300, 0, Download(kRows13, 600, false), 500},
        {"white", 400, 600, 0, Download(kRows0, 600, false), 400},
        {"404 rounds up to the first shade", 404, 300, 0, Download(kRows1, 300, false), 404},
        {"half grey", 450, -300, 0, Download(kRows7, 600, false), 450},
        {"in text: no return to HP-GL/2", 450, -300, 1, Download(kRows7, 600, true), 450},
        {"pattern 5 becomes grey 464 for good", 5, -300, 0, Download(kRows9, 600, false), 464},
        {"pattern 12 becomes 401, still white", 12, -300, 0, Download(kRows0, 600, false), 401},
        {"pattern 1 is black", 1, -300, 0, Download(kRows13, 600, false), 500},
        {"486 is the darkest shade", 486, 300, 0, Download(kRows12, 300, false), 486},
        {"patterns 13 to 27 are HP-GL/2 hatches", 13, -300, 0, "FT21,1;", 13},
        {"pattern 20", 20, -300, 0, "FT21,3;", 20},
        {"pattern 26", 26, -300, 0, "FT21,5;", 26},
        {"pattern 27", 27, -300, 0, "FT21,6;", 27},
        {"pattern 40", 40, -300, 0, "FT10,15;", 40},
        {"the FPAT choice", 80, -300, 0, "FT10,15;", 80},
    };
    for (const Case& c : cases) {
        kyo.Kyo().iGreyPattern = c.grey;
        kyo.Kyo().iRasterResolution = c.resolution;
        std::string out;
        KyoAddFillSelection(out, c.inText);
        EXPECT_EQ(Hex(out), Hex(c.expected)) << c.what;
        // The conversion of a pattern number is written back to the state, so a later fill starts
        // from the grey; the other values stay as they were.
        EXPECT_EQ(kyo.Kyo().iGreyPattern, c.greyAfter) << c.what;
    }
}

// GPAT g gives 500 - 100 x g, so 0.25 gives 475. A value outside 0 to 1, or a PAT number outside 1
// to 60, is ignored: PAT 99 leaves the 475 set before it. A resolution of 1200 is taken as 300,
// and FPAT selects the choice 80.
TEST(KyoFills, FillChoiceCommands) {
    test::KyoSession kyo;
    struct Case {
        const char* commands;
        std::int32_t grey, resolution;
    } cases[] = {
        {"GPAT 0.5;", 450, -300},  {"GPAT 0;", 500, -300},     {"GPAT 1;", 400, -300},
        {"GPAT 1.5;", 500, -300},  {"GPAT -0.5;", 500, -300},  {"GPAT 99999;", 500, -300},
        {"PAT 5;", 5, -300},       {"PAT 1, 300;", 1, 300},    {"PAT 60,600;", 60, 600},
        {"PAT 7,1200;", 7, 300},   {"PAT 61;", 500, -300},     {"PAT 0, 600;", 500, -300},
        {"FPAT 1,2,3;", 80, -300}, {"GPAT 0.25; PAT 99;", 475, -300},
    };
    // Each run starts from the defaults: the 300 of PAT 7 is back at -300 for PAT 61.
    for (const Case& c : cases) {
        kyo.RunUntil("!R! " + std::string(c.commands) + " EXIT;", kExit);
        EXPECT_EQ(kyo.Kyo().iGreyPattern, c.grey) << c.commands;
        EXPECT_EQ(kyo.Kyo().iRasterResolution, c.resolution) << c.commands;
    }
    kyo.RunUntil("!R! FPAT 1, 255, -3, 0, 7; EXIT;", kExit);
    // The negative row becomes 0, and so do the three rows not given.
    const std::int32_t rows[8] = {1, 255, 0, 0, 7, 0, 0, 0};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(kyo.Kyo().iFpatRows[i], rows[i]) << i;
    // A fill after PAT 5 carries the download of grey 464.
    kyo.RunUntil("!R! PAT 5; EXIT;", kExit);
    std::string out;
    KyoAddFillSelection(out, 0);
    EXPECT_EQ(Hex(out), Hex(Download(kRows9, 600, false)));
}

TEST(KyoFills, XpatDefinesUserPatterns) {
    test::KyoSession kyo;
    // Three characters make two bytes: (c0 << 2 | c1 >> 4 & 3), (c1 << 4 | c2 - '0').
    const std::string data48 = "@@0" + std::string("A12") + std::string(42, '0');
    kyo.RunUntil("!R! XPAT 101, " + data48 + "; EXIT;", kExit);
    // XPAT numbers count from 100, so 101 is entry 1. The 48 characters make 16 groups of two
    // bytes, the 32 bytes of a 16 x 16 pattern.
    const std::uint8_t* p = kyo.Kyo().cXpatPatterns[1];
    EXPECT_EQ(p[0], 0x00);  // '@' << 2 = 0x100 kept to 8 bits, | ('@' >> 4 & 3) = 0
    EXPECT_EQ(p[1], 0x00);  // '@' << 4 = 0x400 -> 0x00, | 0
    // 'A' << 2 is 0x104, kept as 0x04; '1' >> 4 is 3; together 0x07.
    EXPECT_EQ(p[2], static_cast<std::uint8_t>(('A' << 2) | (('1' >> 4) & 3)));
    // '1' << 4 is 0x310, kept as 0x10; with the 2 it is 0x12.
    EXPECT_EQ(p[3], static_cast<std::uint8_t>(('1' << 4) | 2));
    EXPECT_EQ(p[31], static_cast<std::uint8_t>(('0' << 4) | 0));
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[0][0], 0xFF) << "other patterns untouched";

    // The data may follow the ';' on the next lines, blanks between them.
    kyo.RunUntil("!R! XPAT 105;\r\n A12 A12 A12 A12; EXIT;", kExit);
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[5][0], static_cast<std::uint8_t>(('A' << 2) | (('1' >> 4) & 3)));
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[5][8], 0xFF) << "four groups: eight bytes";
    // Fewer than ten characters behind the ';' are not pattern data.
    kyo.RunUntil("!R! XPAT 100; EXIT;", kExit);
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[0][0], 0xFF);
    // An incomplete group writes its first byte; numbers outside 100 to 105 do nothing.
    kyo.RunUntil("!R! XPAT 102, A1; XPAT 99, A12; XPAT 106, A12; EXIT;", kExit);
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[2][0], static_cast<std::uint8_t>(('A' << 2) | (('1' >> 4) & 3)));
    // The second byte needs the third character of the group, so it keeps its default.
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[2][1], 0xFF);
}

// SDP 11 to 20 fill rows 0 to 9. The first value of each pair goes to one of the places 0 to 9 and
// the second to the place ten further on, in decipoints: 0.5 inch is 360.
TEST(KyoFills, SdpKeepsDashPatternsInDecipoints) {
    test::KyoSession kyo;
    // SDP 20 has 22 values; the last pair, 3 and 3, has no place left. Had it overwritten a pair,
    // 2160 would stand there instead of 720.
    kyo.RunUntil("!R! SDP 11, 1, 2, 0.5, 0.25; SDP 20,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,1,3,3; SDP 10, 1, 1;"
                 " EXIT;",
                 kExit);
    const auto& d = kyo.Kyo().fUserDashPatterns;
    EXPECT_FLOAT_EQ(d[0][0], 720.0f);
    EXPECT_FLOAT_EQ(d[0][10], 1440.0f);
    EXPECT_FLOAT_EQ(d[0][1], 360.0f);
    EXPECT_FLOAT_EQ(d[0][11], 180.0f);
    EXPECT_FLOAT_EQ(d[0][2], 0.0f);
    EXPECT_FLOAT_EQ(d[9][9], 720.0f);
    EXPECT_FLOAT_EQ(d[9][19], 720.0f) << "ten pairs at most";
    // Scaled vertically, in the current unit; a second SDP clears the first.
    kyo.Start("!R! UNIT D; SDP 11, 30; EXIT;");
    kyo.Kyo().fYScalePercent = 50.0f;
    kyo.Continue(4096, 4096, kExit);
    // 30 dots at 300 dpi are 72 decipoints, and 50 percent of that is 36.
    EXPECT_FLOAT_EQ(kyo.Kyo().fUserDashPatterns[0][0], 36.0f);
    EXPECT_FLOAT_EQ(kyo.Kyo().fUserDashPatterns[0][10], 0.0f);
}

// A valid SIMG writes its text and sets the source and pattern flags. SIMG 2 writes only the
// source part, so after SIMG 6 the pattern flag stays 1. SIMG 7 and INV 2 are outside their ranges
// and change nothing.
TEST(KyoFills, TransparencyCommands) {
    test::KyoSession kyo;
    struct Case {
        const char* commands;
        std::string output;
        std::uint8_t mode;
        std::int32_t source, pattern;
        std::uint8_t invert;
    } cases[] = {
        {"SIMG 1;", E + "*vN", 1, 0, 0, 0},         {"SIMG 2;", E + "*v1N", 2, 1, 0, 0},
        {"SIMG 3;", E + "*vnO", 3, 0, 0, 0},        {"SIMG 4;", E + "*vn1O", 4, 0, 1, 0},
        {"SIMG 5;", E + "*v1nO", 5, 1, 0, 0},       {"SIMG 6;", E + "*v1n1O", 6, 1, 1, 0},
        {"SIMG 6; SIMG 7;", E + "*v1n1O", 6, 1, 1, 0}, {"SIMG 6; SIMG 2;", E + "*v1n1O" + E + "*v1N", 2, 1, 1, 0},
        {"INV 1;", "", 1, 0, 0, 1},                 {"INV 1; INV 2;", "", 1, 0, 0, 1},
        {"INV 1; INV 0;", "", 1, 0, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(kyo.RunUntil("!R! " + std::string(c.commands) + " EXIT;", kExit), c.output + kExit) << c.commands;
        EXPECT_EQ(kyo.Kyo().cTransparencyMode, c.mode) << c.commands;
        EXPECT_EQ(kyo.Kyo().iSourceTransparency, c.source) << c.commands;
        EXPECT_EQ(kyo.Kyo().iPatternTransparency, c.pattern) << c.commands;
        EXPECT_EQ(kyo.Kyo().cInvertText, c.invert) << c.commands;
    }
    // An unknown mode writes the plain source transparency and falls back to 1.
    kyo.Kyo().cTransparencyMode = 5;
    char out[16];
    // The 4 returned is the length of ESC * v N without a terminator.
    EXPECT_EQ(SetSourcePatternTransparent(0, out, sizeof out), 4u);
    EXPECT_EQ(std::string(out), E + "*vN");
    EXPECT_EQ(kyo.Kyo().cTransparencyMode, 1);
}

TEST(KyoFills, GraphicsStatesAreSavedAndRestored) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R! SCG; SCG; RPG; RPG; RPG; EXIT;"),
              E + "&fS" + E + "&fS" + E + "&f1S" + E + "&f1S" + kExit)
        << "the third RPG finds the stack empty";
    // What changed after SCG is written back by RPG, in this order: cursor,
    // transparency, raster resolution; the fill and the patterns come back
    // silently.
    EXPECT_EQ(kyo.RunUntil("!R! SCG; PAT 1,300; SIMG 4; GPAT 0.5; XPAT 100, A12; SDP 12, 1; RPG; EXIT;", kExit),
              E + "&fS" + E + "*vn1O" + E + "&f1S" + E + "*vN" + E + "*t300R" + kExit);
    EXPECT_EQ(kyo.Kyo().iGreyPattern, 500);
    EXPECT_EQ(kyo.Kyo().iRasterResolution, -300);
    EXPECT_EQ(kyo.Kyo().cTransparencyMode, 1);
    EXPECT_EQ(kyo.Kyo().cXpatPatterns[0][0], 0xFF);
    EXPECT_FLOAT_EQ(kyo.Kyo().fUserDashPatterns[1][0], 0.0f);
    // RPG takes the saved state off the stack, which is empty again after the matching RPG.
    EXPECT_EQ(kyo.Kyo().pKyoGraphicsStates, nullptr);
    // Line attributes and the cursor come back too; a miter limit of 0 is
    // not restored.
    kyo.Start("!R! SCG; EXIT;!R! RPG; EXIT;");
    // Set behind Start and ahead of the first Continue, so that SCG saves these values.
    kyo.Kyo().iLineJoin = 2;
    kyo.Kyo().iLineCap = 1;
    kyo.Kyo().iMiterLimit = 5;
    kyo.Kyo().fCursorX = 100.0f;
    EXPECT_EQ(kyo.Continue(4096, 4096, kExit), E + "&fS" + kExit);
    // The first Continue stopped behind the first EXIT. Values changed here, between SCG and RPG,
    // differ from the saved ones, so RPG has something to bring back.
    kyo.Kyo().iLineJoin = 3;
    kyo.Kyo().iLineCap = 3;
    kyo.Kyo().iMiterLimit = 9;
    kyo.Kyo().fCursorX = 50.0f;
    kyo.Kyo().fLineWidth = 20.0f;
    // The cursor comes first, then the joins (LA2), the line ends (LA1) and the miter limit (LA3),
    // each in its own HP-GL/2 passage. A cap of 1 is written as 2, a join of 2 as 2.
    EXPECT_EQ(kyo.Continue(4096, 4096, kExit), E + "&f1S" + E + "%1BLA2,2;" + E + "%1A" + E + "%1BLA1,2;" + E +
                                                   "%1A" + E + "%1BLA3,5;" + E + "%1A" + kExit);
    EXPECT_EQ(kyo.Kyo().iLineJoin, 2);
    EXPECT_EQ(kyo.Kyo().iLineCap, 1);
    EXPECT_EQ(kyo.Kyo().iMiterLimit, 5);
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorX, 100.0f);
    // The line width returns in the state only, with no text: 7.2 decipoints are 3 dots at 300
    // dpi.
    EXPECT_FLOAT_EQ(kyo.Kyo().fLineWidth, 7.2f);
    kyo.Start("!R! SCG; EXIT;!R! RPG; EXIT;");
    kyo.Continue(4096, 4096, kExit);
    // The saved limit is still 0 here, so the 9 stays and no LA3 is written.
    kyo.Kyo().iMiterLimit = 9;
    EXPECT_EQ(kyo.Continue(4096, 4096, kExit), E + "&f1S" + kExit);
    EXPECT_EQ(kyo.Kyo().iMiterLimit, 9);
}

}  // namespace
}  // namespace qor
