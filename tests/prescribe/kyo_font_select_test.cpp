/*
 * Runs PRESCRIBE font commands through a KyoSession and compares both the PCL they write and the
 * KYO state they leave. Block runs a command block from the defaults, with font 6 current.
 * BlockAfter splits the run so that a test can change the state between Start and Continue, for
 * example by linking in defined fonts with AddFont. Both cut off the exit sequence, and since the
 * state stays after a run, each state check belongs to the run just before it.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "base/tracked_memory.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";
// Font 1 and 17 (landscape), 18 and 2 at 100 % with font mode 15.
const std::string kFont1 = E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l8.00C";
// The landscape font writes the same selection as font 1. Only the direction text in front and the
// font number tell them apart, so a search for kFont17 also finds font 1.
const std::string kFont17 = kFont1;
const std::string kFont18 = E + "(sp10.00h1sb4099T" + E + "&k12.00H" + E + "&l8.00C";
// A proportional font has a height and no HMI here. Its line spacing of 100 gives 100 * 48 / 720 =
// 6.67, where the 120 of font 1 gives 8.00.
const std::string kFont2 = E + "(s1p10.00vsb25093T" + E + "&l6.67C";

std::string WithoutExit(std::string out) {
    if (out.size() >= kExit.size() && out.ends_with(kExit)) out.resize(out.size() - kExit.size());
    return out;
}

// The output of the commands in one block (without EXIT's ESC * v T); the
// state stays for a look.
std::string Block(test::KyoSession& kyo, const std::string& commands) {
    return WithoutExit(kyo.RunUntil("!R! " + commands + " EXIT;", kExit));
}

// The same after the state was prepared.
template <typename Prepare>
std::string BlockAfter(test::KyoSession& kyo, const std::string& commands, Prepare prepare) {
    // The state has to be prepared after Start, which brings back the defaults, and before
    // Continue, which carries out the commands.
    kyo.Start("!R! " + commands + " EXIT;");
    prepare(kyo.Kyo());
    return WithoutExit(kyo.Continue(4096, 4096, kExit));
}

// Links a defined font in at the head of the list, so the font added last comes first. In the
// tests a direction flag of 1 turns the page to landscape and -1 leaves it as it is. The texts are
// copied with their terminator and have to fit the arrays of the record.
void AddFont(KYO& k, std::int32_t id, const std::string& selection, const std::string& direction, float pitch,
             std::int32_t symbolSet, std::int32_t directionFlag) {
    KyoFontRecord* r = ts_create<KyoFontRecord>();
    // ASSERT_NE returns from this helper only; the test that called it goes on without the font.
    ASSERT_NE(r, nullptr);
    r->fontNumber = id;
    std::memcpy(r->selection, selection.c_str(), selection.size() + 1);
    std::memcpy(r->direction, direction.c_str(), direction.size() + 1);
    r->pitch = pitch;
    r->symbolSet = symbolSet;
    r->directionFlag = directionFlag;
    r->next = k.pFontList;
    k.pFontList = r;
}

std::string Selection(KYO& k) { return k.cActualFont_FSET_String; }

TEST(KyoFontSelect, FontSelectsAResidentFont) {
    test::KyoSession kyo;
    struct Case {
        std::string commands, output;
        std::int32_t number;
        float pitch;
    } cases[] = {
        {"FONT 1;", kFont1, 1, 10.0f},
        {"FONT1;", kFont1, 1, 10.0f},
        {"font 1.9;", kFont1, 1, 10.0f},
        {"FONT 2;", kFont2, 2, 0.0f},
        {"FONT 80;", "", 6, 12.0f},  // no font, no defined font: nothing
        {"FONT 2; FONT 1;", kFont2 + kFont1, 1, 10.0f},
    };
    // The second run of each row uses buffers of 16 bytes. The first sequence of font 1 alone has
    // 17 characters, so the output has to be continued from one buffer to the next.
    for (const Case& c : cases) {
        EXPECT_EQ(Block(kyo, c.commands), c.output) << c.commands;
        EXPECT_EQ(kyo.Kyo().iActualFontNumber, c.number) << c.commands;
        EXPECT_EQ(kyo.Kyo().fActualFontPitch, c.pitch) << c.commands;
        // The same in buffers of 16 bytes.
        EXPECT_EQ(kyo.Run("!R! " + c.commands + " EXIT;", 16, 16), c.output + kExit) << c.commands;
    }
}

TEST(KyoFontSelect, ALandscapeFontTurnsThePage) {
    test::KyoSession kyo;
    std::string out = Block(kyo, "FONT 17;");
    EXPECT_EQ(out.rfind(E + "&aP", 0), 0u) << "the direction text first";
    EXPECT_NE(out.find(E + "&a90P"), std::string::npos);
    EXPECT_TRUE(out.ends_with(kFont17));
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 90u);
    // A second landscape font finds the page turned already.
    out = Block(kyo, "FONT 17; FONT 18;");
    EXPECT_TRUE(out.ends_with(kFont17 + kFont18));
    // A portrait font turns it back.
    out = Block(kyo, "FONT 17; FONT 1;");
    // kFont1 and kFont17 are equal, so find stops at the first of them, the selection of font 17;
    // what remains is what FONT 1 wrote.
    const std::string back = out.substr(out.find(kFont17) + kFont17.size());
    EXPECT_EQ(back.rfind(E + "&aP", 0), 0u);
    EXPECT_EQ(back.find(E + "&a90P"), std::string::npos);
    EXPECT_TRUE(back.ends_with(kFont1));
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 0u);
    // Without font mode 8 the direction is not the font's business.
    EXPECT_EQ(Block(kyo, "FTMD 7; FONT 17;"), kFont17);
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 0u);
}

// FONT and ALTF both find a defined font by its number, but only ALTF makes its symbol set
// current: 341 is 10 * 32 + 'U' - 64, the code of 10U. ALTF 5 finds no font and leaves font 6
// current, yet the stored HMI is emptied there too.
TEST(KyoFontSelect, DefinedFontsByFontAndAltf) {
    test::KyoSession kyo;
    const std::string sel = E + "(10U" + E + "(s1p12.00v0s3b4148T";
    auto fonts = [&](KYO& k) {
        AddFont(k, 1000, sel, "", 0.0f, 341, -1);
        AddFont(k, 1001, "SEL", "DIR", 10.0f, -1, 1);
        std::strcpy(k.cStoredHMI_String, "HMI");
    };
    // Two calls of font 1001 write DIR once, because the page is already turned at the second.
    // Font 1000 has the flag -1 and leaves the page at 90.
    struct Case {
        std::string commands, output;
        std::int32_t number, symbolSet;
        std::uint32_t direction;
    } cases[] = {
        {"FONT 1000;", sel, 1000, 0, 0},  // FONT does not take the font's symbol set
        {"ALTF 1000;", sel, 1000, 341, 0},
        {"ALTF 1001;", "DIRSEL", 1001, 0, 90},  // a landscape font turns the page
        {"ALTF 1001; ALTF 1001;", "DIRSELSEL", 1001, 0, 90},
        {"ALTF 1001; ALTF 1000;", "DIRSEL" + sel, 1000, 341, 90},
        {"ALTF 5;", "", 6, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(BlockAfter(kyo, c.commands, fonts), c.output) << c.commands;
        EXPECT_EQ(kyo.Kyo().iActualFontNumber, c.number) << c.commands;
        EXPECT_EQ(kyo.Kyo().iActualSymbolSet, c.symbolSet) << c.commands;
        EXPECT_EQ(kyo.Kyo().iPrintDirection, c.direction) << c.commands;
        EXPECT_STREQ(kyo.Kyo().cStoredHMI_String, "") << c.commands;
    }
    EXPECT_EQ(BlockAfter(kyo, "ALTF 1001;", fonts), "DIRSEL");
    EXPECT_EQ(kyo.Kyo().fActualFontPitch, 10.0f);
}

// A spacing entry with the font's number replaces the fixed HMI and VMI when FONT selects that
// font; font 2 has no entry and sets both to 0. The start values 3 and 4 differ from either
// result, so a missed change shows.
TEST(KyoFontSelect, FontTakesTheSpacingSfaGaveTheNumber) {
    test::KyoSession kyo;
    auto spacing = [](KYO& k) {
        KyoFontSpacing* s = ts_create<KyoFontSpacing>();
        s->fontNumber = 1;
        s->hmi = 12.5f;
        s->vmi = 7.0f;
        k.pFontSpacingList = s;
        k.fFixedHMI = 3.0f;
        k.fFixedVMI = 4.0f;
    };
    // Font mode 0: the spacing follows the selection.
    EXPECT_EQ(BlockAfter(kyo, "FTMD 0; FONT 1;", spacing), kFont1 + E + "&k12.5000H" + E + "&l7.00C");
    // Font mode 15: the font sets its own spacing; the kept values are only recorded.
    EXPECT_EQ(BlockAfter(kyo, "FONT 1;", spacing), kFont1);
    EXPECT_EQ(kyo.Kyo().fFixedHMI, 12.5f);
    EXPECT_EQ(kyo.Kyo().fFixedVMI, 7.0f);
    EXPECT_EQ(BlockAfter(kyo, "FONT 2;", spacing), kFont2);
    EXPECT_EQ(kyo.Kyo().fFixedHMI, 0.0f);
    EXPECT_EQ(kyo.Kyo().fFixedVMI, 0.0f);
}

// FSET changes the attributes it names and keeps the others: FSET 1p9v still ends in 8T, the
// typeface of font 6. Numbers come out in one form, 12 as 12.00, and a typeface of 0 is written as
// 4102, 20484 as 24580. At font mode 15 a height of 10 points sets the line spacing to 100, hence
// 6.67.
TEST(KyoFontSelect, FsetMergesAttributesIntoTheCurrentFont) {
    test::KyoSession kyo;
    struct Case {
        std::string commands, output, selection;
    } cases[] = {
        // Font 6 is current after the reset; its attributes are the base.
        {"FSET 1p12v0s3b4148T;", E + "(s1p12.00v0s3b4148T" + E + "&l8.00C", E + "(s1p12.00v0s3b4148T"},
        {"FSET 1P12V0S3B4148t;", E + "(s1p12.00v0s3b4148T" + E + "&l8.00C", E + "(s1p12.00v0s3b4148T"},
        {"FSET  0p12h0s0b0T ;", E + "(s0p12.00h0s0b4102T" + E + "&l8.00C", E + "(s0p12.00h0s0b4102T"},
        {"FSET 1p10v0s0b20484T;", E + "(s1p10.00v0s0b24580T" + E + "&l6.67C", E + "(s1p10.00v0s0b24580T"},
        {"FSET 1p9v;", E + "(s1p9.00v0s0b8T", E + "(s1p9.00v0s0b8T"},  // no line spacing for 9 points
        {"FTMD 0; FSET 1p10v;", E + "(s1p10.00v0s0b8T", E + "(s1p10.00v0s0b8T"},
        {"FSET 0p10h0s0b4099T; FSET 3b;",
         E + "(s0p10.00h0s0b4099T" + E + "&l8.00C" + E + "(s0p10.00h0s3b4099T" + E + "&l8.00C",
         E + "(s0p10.00h0s3b4099T"},
        {"FSET ;", "", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Block(kyo, c.commands), c.output) << c.commands;
        EXPECT_EQ(Selection(kyo.Kyo()), c.selection) << c.commands;
    }
    // Rests on the order of the rows: the empty FSET has to stay last, as the state read here is
    // that of the last run.
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 6) << "an empty FSET changes nothing";
    Block(kyo, "FSET 1p10v;");
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 0);
    EXPECT_EQ(kyo.Kyo().fLineSpacing, 100.0f);
}

// The horizontal scale acts in opposite ways on the two kinds of font: at 50 % a pitch of 10
// becomes 20 characters per inch, while a height of 12 points becomes 6.
TEST(KyoFontSelect, FsetScalesThePitchOrHeightAndBuildsOnADefinedFont) {
    test::KyoSession kyo;
    auto half = [](KYO& k) { k.fXScalePercent = 50.0f; };
    EXPECT_EQ(BlockAfter(kyo, "FSET 0p10h0s0b4099T;", half), E + "(s0p20.00h0s0b4099T");
    EXPECT_EQ(BlockAfter(kyo, "FSET 1p12v0s0b4148T;", half), E + "(s1p6.00v0s0b4148T" + E + "&l4.00C");
    const std::string sel = E + "(10U" + E + "(s1p12.00v0s3b4148T";
    EXPECT_EQ(BlockAfter(kyo, "FSET 0b;",
                         [&](KYO& k) {
                             AddFont(k, 1000, sel, "", 0.0f, 341, -1);
                             // Makes the defined font current without a command, so that its text
                             // is the base for FSET and nothing is written before it.
                             k.iActualFontNumber = 1000;
                         }),
              E + "(10U" + E + "(s1p12.00v0s0b4148T" + E + "&l8.00C");
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 0);
}

// The code of a symbol set is number * 32 + letter - 64, so 19M gives 19 * 32 + 13 = 621. The
// product for 123456789 is about 3.95 billion, beyond 32 bits with a sign, so the code stops at
// the limit. CSET puts the new set in front of a selection in force, whereas INTL after an FSET
// writes nothing in the last row.
TEST(KyoFontSelect, SymbolSetsByCsetAndIntl) {
    test::KyoSession kyo;
    struct Case {
        std::string commands, output;
        std::int32_t symbolSet;
        std::string selection;
    } cases[] = {
        {"CSET 10U;", E + "(10U", 341, ""},  // an empty selection text stays empty
        {"CSET  19M ;", E + "(19M", 621, ""},
        {"FSET 0p10h0s0b4099T; CSET 8U;", E + "(s0p10.00h0s0b4099T" + E + "&l8.00C" + E + "(8U", 277,
         E + "(8U" + E + "(s0p10.00h0s0b4099T"},
        {"FTMD 0; SCPI 10; CSET 0N;", E + "&k12.00H" + E + "(0N" + E + "&k12.00H", 14, ""},
        {"CSET 10;", "", 0, ""},  // no letter: nothing
        // A number too large for a code: the selection as it stands, the code at the end of its range.
        {"CSET 123456789U;", E + "(123456789U", INT32_MAX, ""},
        {"CSET -123456789U;", E + "(-123456789U", INT32_MIN, ""},
        {"INTL 1;", E + "(1F", 38, ""},
        {"INTL 2,4;", E + "(0N", 14, ""},
        {"INTL 2, 3;", E + "(8U", 277, ""},
        {"INTL 4,4;", E + "(0D", 4, ""},
        {"INTL 10;", E + "(12U", 405, ""},
        {"INTL 14;", E + "(0D", 4, ""},
        {"INTL 15;", E + "(11U", 373, ""},
        {"INTL 20;", E + "(0N", 14, ""},
        {"FSET 1p10v; INTL 1;", E + "(s1p10.00v0s0b8T" + E + "&l6.67C", 0, E + "(s1p10.00v0s0b8T"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Block(kyo, c.commands), c.output) << c.commands;
        EXPECT_EQ(kyo.Kyo().iActualSymbolSet, c.symbolSet) << c.commands;
        EXPECT_EQ(Selection(kyo.Kyo()), c.selection) << c.commands;
    }
}

// SCF puts the current font on a stack, as its number if it has one and otherwise as its selection
// text; RPF takes it off and selects it again.
TEST(KyoFontSelect, ScfAndRpfSaveAndRestoreFonts) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    // A font number comes back through the table.
    EXPECT_EQ(Block(kyo, "SCF; FONT 2; RPF;"), kFont2 + E + "(sp12.00hsb8T" + E + "&k10.00H" + E + "&l6.53C");
    EXPECT_EQ(k.iActualFontNumber, 6);
    EXPECT_EQ(k.fActualFontPitch, 12.0f);
    // A selection text comes back as it was.
    EXPECT_EQ(Block(kyo, "FSET 1p12v0s3b4148T; SCF; FONT 1; RPF;"),
              E + "(s1p12.00v0s3b4148T" + E + "&l8.00C" + kFont1 + E + "(s1p12.00v0s3b4148T");
    EXPECT_EQ(Selection(k), E + "(s1p12.00v0s3b4148T");
    EXPECT_EQ(k.iActualFontNumber, 0);
    EXPECT_EQ(k.fActualFontPitch, 0.0f);
    // A defined font by its record.
    EXPECT_EQ(BlockAfter(kyo, "ALTF 1000; SCF; FONT 1; RPF;",
                         [](KYO& k) { AddFont(k, 1000, "SEL", "", 10.0f, 0, -1); }),
              "SEL" + kFont1 + "SEL");
    EXPECT_EQ(k.iActualFontNumber, 1000);
    EXPECT_EQ(k.fActualFontPitch, 10.0f);
    // Nothing saved: the font of the built-in init text.
    EXPECT_EQ(Block(kyo, "RPF;"), E + "(10U" + E + "(sp10hsb4099T");
    EXPECT_EQ(k.iActualFontNumber, 0);
    EXPECT_EQ(k.fActualFontPitch, 10.0f);
    // Eight places: a ninth SCF drops the oldest.
    std::string nine;
    for (int n = 1; n <= 9; ++n) nine += "FONT " + std::to_string(n) + "; SCF; ";
    Block(kyo, nine);
    // Place 0 is the top. After nine saves it holds 9, while 1, the first one saved, has dropped
    // out and 2 has moved to place 7.
    EXPECT_STREQ(k.cSavedFontStack[0], "9");
    EXPECT_STREQ(k.cSavedFontStack[7], "2");
    Block(kyo, nine + "RPF; RPF; RPF; RPF; RPF; RPF; RPF; RPF;");
    EXPECT_EQ(k.iActualFontNumber, 2);
    EXPECT_STREQ(k.cSavedFontStack[0], "");
    // No font number and no selection text: nothing is saved.
    BlockAfter(kyo, "SCF;", [](KYO& k) { k.iActualFontNumber = 0; });
    EXPECT_STREQ(k.cSavedFontStack[0], "");
}

// With nothing saved RPF falls back on the init text, from which it takes the font sequences and
// leaves out the rest, here the < and >. The configured text is also written at the start of the
// block, so it heads both expected outputs.
TEST(KyoFontSelect, RpfTakesTheFontOfTheConfiguredInitText) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=<\\x1B(8U\\x1B(s1p12v0s3b4148T>\n");
    EXPECT_EQ(Block(kyo, "FONT 1; RPF;"), "<" + E + "(8U" + E + "(s1p12v0s3b4148T>" + kFont1 + E + "(8U" + E +
                                               "(s1p12v0s3b4148T");
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=\\x1B&l1O\n");
    EXPECT_EQ(Block(kyo, "FSET 0p10h0s0b4099T; RPF;"),
              E + "&l1O" + E + "(s0p10.00h0s0b4099T" + E + "&l8.00C" + E + "(s0p10.00h0s0b4099T")
        << "an init text without a font leaves the selection as it was";
}

// The font restored turns the page as FONT would: the direction text is
// decided by the direction before the lookup, which the lookup itself
// changes (deciding after it, the text of a turned page was never written).
TEST(KyoFontSelect, RpfTurnsThePageForARestoredLandscapeFont) {
    test::KyoSession kyo;
    const std::string out = Block(kyo, "FONT 17; SCF; FONT 1; RPF;");
    // Font 17 and font 1 write the same selection: the restored font follows the second.
    const std::size_t font1 = out.find(kFont1, out.find(kFont17) + kFont17.size());
    // With npos the sum below would wrap round to a small offset and compare the wrong part of the
    // output, so the test has to stop here.
    ASSERT_NE(font1, std::string::npos);
    const std::string restored = out.substr(font1 + kFont1.size());
    EXPECT_EQ(restored.rfind(E + "&aP", 0), 0u);
    EXPECT_NE(restored.find(E + "&a90P"), std::string::npos);
    EXPECT_TRUE(restored.ends_with(kFont17));
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 90u);
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 17);
}

// SCCS pushes the current code and RPCS takes one off and writes its sequence. Two saves and one
// restore bring back 8U, 8 * 32 + 21 = 277, and leave the 341 of 10U on the stack. The next run
// starts with an empty stack.
TEST(KyoFontSelect, SccsAndRpcsStackSymbolSets) {
    test::KyoSession kyo;
    EXPECT_EQ(Block(kyo, "CSET 10U; SCCS; CSET 8U; SCCS; CSET 0N; RPCS;"), E + "(10U" + E + "(8U" + E + "(0N" + E + "(8U");
    EXPECT_EQ(kyo.Kyo().iActualSymbolSet, 277);
    ASSERT_NE(kyo.Kyo().pSymbolSetStack, nullptr);
    EXPECT_EQ(kyo.Kyo().pSymbolSetStack->symbolSet, 341);
    EXPECT_EQ(Block(kyo, "RPCS;"), "");
    // A saved 0 is taken off and writes nothing.
    EXPECT_EQ(Block(kyo, "SCCS; CSET 8U; RPCS;"), E + "(8U");
    EXPECT_EQ(kyo.Kyo().pSymbolSetStack, nullptr);
    EXPECT_EQ(kyo.Kyo().iActualSymbolSet, 277);
}

// SCPI writes an HMI of 120 / pitch, so 10 gives 12.00 and 15 gives 8.00. A proportional font is
// replaced by a fixed one first: font 2 with 10 points goes to sp12, font 5 with 8 points to sp14.
TEST(KyoFontSelect, ScpiSelectsAFixedPitch) {
    test::KyoSession kyo;
    struct Case {
        std::string commands, output;
        std::int32_t number;
        float pitch;
    } cases[] = {
        {"FONT 2; SCPI 10;", kFont2 + E + "(sp12hsb4099T" + E + "&k12.00H", 8, 10.0f},
        {"SCPI 10;", E + "&k12.00H", 6, 10.0f},
        {"FONT 1; SCPI 15;", kFont1 + E + "&k8.00H", 1, 15.0f},
        {"FONT 5; SCPI 10;", E + "(s1p8.00vsb25093T" + E + "&l5.33C" + E + "(sp14hsb4099T" + E + "&k12.00H", 5, 10.0f},
        {"FONT 54; SCPI 10;", E + "(s1p10.00v1s3b24580T" + E + "&l6.67C" + E + "(sp12h1s3b4102T" + E + "&k12.00H", 39,
         10.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Block(kyo, c.commands), c.output) << c.commands;
        EXPECT_EQ(kyo.Kyo().iActualFontNumber, c.number) << c.commands;
        EXPECT_EQ(kyo.Kyo().fActualFontPitch, c.pitch) << c.commands;
        // The expected HMI knows just the two pitches used in the rows; a row with a third pitch
        // needs a text of its own here.
        EXPECT_EQ(std::string(kyo.Kyo().cStoredHMI_String), E + (c.pitch == 15.0f ? "&k8.00H" : "&k12.00H"));
    }
    Block(kyo, "FONT 11; SCPI 10;");
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 387);
    Block(kyo, "FONT 30; SCPI 10;");
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 67);
    for (const char* none : {"SCPI 0;", "SCPI -2;", "SCPI;"}) {
        EXPECT_EQ(BlockAfter(kyo, none, [](KYO& k) { std::strcpy(k.cStoredHMI_String, "HMI"); }), "") << none;
        EXPECT_STREQ(kyo.Kyo().cStoredHMI_String, "") << none;
    }
    EXPECT_EQ(BlockAfter(kyo, "SCPI 10;", [](KYO& k) { k.fXScalePercent = 50.0f; }), E + "&k6.00H");
    EXPECT_EQ(kyo.Kyo().fActualFontPitch, 20.0f);
}

// The pitch is kept in characters per inch, so that the cursor the PCL text
// moves follows the HMI that SCPI wrote (10 per inch: 72 decipoints a character).
TEST(KyoFontSelect, TextAfterScpiMovesTheCursorByItsHmi) {
    // Each run sets the cursor to 0 and prints four characters after EXIT, so at 10 per inch it
    // ends at 4 * 72 = 288 decipoints.
    test::KyoSession kyo;
    kyo.RunUntil(E + "&a0H!R! SCPI 10; EXIT;ABCD", "ABCD");
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorX, 4 * 72.0f);
    kyo.RunUntil(E + "&a0H!R! FONT 2; SCPI 10; EXIT;ABCD", "ABCD");
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorX, 4 * 72.0f);
    // At 50 % the HMI is 6/120 inch: 36 decipoints.
    kyo.Start(E + "&a0H!R! SCPI 10; EXIT;ABCD");
    kyo.Kyo().fXScalePercent = 50.0f;
    kyo.Continue(4096, 4096, "ABCD");
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorX, 4 * 36.0f);
}

// SCS takes a character width in the current unit. By default 0.1 is 0.1 inch or 72 decipoints,
// and 72 * 0.16666 = 11.99952 is written as 11.9995 and not as 12.0000. In points the same width
// is 7.2. A width of 0 clears the fixed HMI and writes nothing.
TEST(KyoFontSelect, ScsSetsAFixedHmiInTheCurrentUnit) {
    test::KyoSession kyo;
    EXPECT_EQ(Block(kyo, "SCS 0.1;"), E + "&k11.9995H");
    EXPECT_FLOAT_EQ(kyo.Kyo().fFixedHMI, 72.0f * 0.16666f);
    EXPECT_EQ(Block(kyo, "UNIT P; SCS 7.2;"), E + "&k11.9995H");
    EXPECT_EQ(Block(kyo, "SCS 0;"), "");
    EXPECT_EQ(kyo.Kyo().fFixedHMI, 0.0f);
    EXPECT_EQ(BlockAfter(kyo, "SCS 0.1;", [](KYO& k) { k.fXScalePercent = 50.0f; }), E + "&k5.9998H");
}

TEST(KyoFontSelect, FtmdSetsTheFontMode) {
    test::KyoSession kyo;
    Block(kyo, "FTMD 7;");
    EXPECT_EQ(kyo.Kyo().iFontModeFlags, 7);
}

}  // namespace
}  // namespace qor
