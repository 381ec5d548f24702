/*
 * Checks the output written for the PRESCRIBE text commands: TEXT, CTXT and RTXT as PCL strings,
 * RTTX as an HP-GL/2 label, along with the helpers that derive a label's font and size. The
 * command tests hand KyoBlock a command string and a function that sets up the KYO state, compare
 * the output byte for byte and, where it matters, read the state back from the session. The last
 * test instead feeds a whole job through KyoSession::Run in small buffers.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prescribe/kyo_drawing_support.h"

namespace qor {
namespace {

using test::E;
using test::GlIn;
using test::GlOut;
using test::KyoBlock;

// In PCL, n and o are source and pattern transparency and T selects the pattern: 0T is solid
// black, 1T solid white, 2T a shading. CTXT and RTXT first print in white to move the printer's
// position, so this must come before their visible text.
const std::string kPattern = E + "*v0n0o0T";
// Pushes the printer's cursor, and kPop restores it. TEXT with E or N uses neither, because the
// position behind the text then has to stand.
const std::string kPush = E + "&fS";
const std::string kPop = E + "&f1S";

// A font selected by its PCL text (no font number), 10 characters per inch.
void TenPitch(KYO& k) {
    k.iActualFontNumber = 0;
    // Positions run 720 to the inch, so ten characters per inch advance 72 each: 'ABC' from x 100
    // ends at 316.
    k.fActualFontPitch = 10.0f;
    k.fCursorX = 100.0f;
    k.fCursorY = 200.0f;
}

// A symbol set is its number times 32 plus the letter's code less 64, so 10U gives 320 + 21 = 341.
// The spacing p decides which size counts: 1 takes the height v as AD4, 0 takes the pitch h as
// AD3.
TEST(KyoText, TheFontDefinitionIsReadOutOfThePclSelection) {
    struct Case {
        std::string selection, expected;
    } cases[] = {
        {E + "(10U" + E + "(s1p12v0s3b4148T", "AD1,341;AD2,1;AD4,12.00;AD5,0;AD6,3;AD7,4148;"},
        {E + "(8U" + E + "(s0p10.5h1s-3b4099T", "AD1,277;AD2,0;AD3,10.50;AD5,1;AD6,-3;AD7,4099;"},
        {E + "(s0p12h0s0b4099T", "AD2,0;AD3,12.00;AD5,0;AD6,0;AD7,4099;"},
        {E + "(s12v3T", "AD4,12.00;AD7,3;"},             // no spacing: the height counts
        {E + "(s1p12v0s0b4148t", "AD2,1;AD4,12.00;AD5,0;AD6,0;"},  // a lower-case t gives no typeface
        {E + "(s0p0h", "AD2,0;"},                         // a pitch of 0 is not written
        {"", ""},
    };
    for (const Case& c : cases) EXPECT_EQ(KyoGLFontDefinition(c.selection), c.expected) << c.selection;
}

// AD2 picks the source: 1 uses the height in AD4, 0 the pitch in AD3. If AD2 or the size it calls
// for is absent, the result is empty instead of a default size.
TEST(KyoText, TheLabelSizeComesFromTheHeightOrThePitch) {
    EXPECT_EQ(KyoLabelCharacterSize("AD2,1;AD4,12.00;AD7,4148;", 0.5f), "0.1080,0.2914");
    EXPECT_EQ(KyoLabelCharacterSize("AD2,0;AD3,10.00;AD7,4148;", 0.8f), "0.1680,0.3000");
    EXPECT_EQ(KyoLabelCharacterSize("AD2,1;AD7,4148;", 0.5f), "");
    EXPECT_EQ(KyoLabelCharacterSize("AD7,4148;", 0.5f), "");
}

// x and y are the emulation's own cursor, which has to follow the printer's. CTXT 'ABC' goes back
// half its width of 216: one white character of 72 plus a move of 36. RTXT 'AB' with E would end
// at 100 - 144 = -44, and the cursor is expected at 0.
TEST(KyoText, TextIsPrintedAtTheCursorWithItsOptions) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::string commands, expected;
        float x, y;
    } cases[] = {
        {"the cursor returns", "TEXT 'ABC';", kPush + kPattern + "ABC" + kPop, 100, 200},
        {"E: the cursor stays at the end", "TEXT \"ABC\", E;", kPattern + "ABC", 316, 200},
        {"no text, to the next line at the margin", "TEXT, N;", kPattern + E + "&a+120.00V" + E + "&a0.00H", 0, 320},
        {"L: back and one line down", "TEXT 'A' L;", kPush + kPattern + "A" + kPop + E + "&a+120.00V", 100, 320},
        {"the ',' after U ends the options", "TEXT 'x', U, N;", kPush + kPattern + E + "&d3Dx" + E + "&d@" + kPop, 100,
         200},
        {"N then U apply both", "TEXT 'x', N, U;",
         kPattern + E + "&d3Dx" + E + "&d@" + E + "&a+120.00V" + E + "&a0.00H", 0, 320},
        {"control bytes go, ESC stays", "TEXT 'a\x01" "b\x1a\x1b" "c';", kPush + kPattern + "ab\x1b" "c" + kPop, 100,
         200},
        {"a ';' inside the quotes is text", "TEXT 'a;b';", kPush + kPattern + "a;b" + kPop, 100, 200},
        {"CTXT of one character", "CTXT 'A', E;",
         E + "&ap180P" + E + "*von1T" + E + "&a+50H" + E + "&ap0P" + kPattern + "A", 136, 200},
        {"CTXT of three characters", "CTXT 'ABC';",
         kPush + E + "&ap180P" + E + "*von1T" + "A" + E + "&a+36.000000H" + E + "&ap0P" + kPattern + "ABC" + kPop, 100,
         200},
        {"CTXT: an escape sequence counts as one character", "CTXT 'x\x1b(s3Byzuv';",
         kPush + E + "&ap180P" + E + "*von1T" + "x\x1b(s3Byzu" + E + "&ap0P" + kPattern + "x\x1b(s3Byzuv" + kPop, 100,
         200},
        {"RTXT", "RTXT 'AB';", kPush + E + "&ap180P" + E + "*von1TAB" + E + "&ap0P" + kPattern + "AB" + kPop, 100, 200},
        {"RTXT E", "RTXT 'AB', E;",
         E + "&ap180P" + E + "*von1TAB" + E + "&ap0P" + kPush + kPattern + "AB" + kPop, 0, 200},
        {"no quote", "TEXT ABC;", "", 100, 200},
        {"no closing quote", "TEXT 'ABC;", "", 100, 200},
    };
    // TenPitch puts the cursor back at 100, 200 for each case, so a case doesn't depend on the one
    // before it.
    for (const Case& c : cases) {
        EXPECT_EQ(KyoBlock(kyo, c.commands, TenPitch), c.expected) << c.what;
        EXPECT_EQ(kyo.Kyo().fCursorX, c.x) << c.what;
        EXPECT_EQ(kyo.Kyo().fCursorY, c.y) << c.what;
    }
    EXPECT_EQ(KyoBlock(kyo, "TEXT '" + std::string(1100, 'a') + "';", TenPitch), "") << "longer than the text's room";
    const auto noSet = [](KYO& k) {
        TenPitch(k);
        k.iActualSymbolSet = 0;
    };
    // 1023 bytes are accepted, while one more drops the whole command; the text is not cut.
    EXPECT_NE(KyoBlock(kyo, "TEXT '" + std::string(1023, 'a') + "';", noSet).find(std::string(1023, 'a')),
              std::string::npos)
        << "a text that fills its room";
    EXPECT_EQ(KyoBlock(kyo, "TEXT '" + std::string(1024, 'a') + "';", noSet), "") << "one byte more";
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'A';",
                       [](KYO& k) {
                           TenPitch(k);
                           // The cursor's y of 200 is already past this margin, so not even the
                           // cursor push is written.
                           k.fBottomMargin = 150.0f;
                       }),
              "")
        << "below the bottom margin";
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'A';",
                       [](KYO& k) {
                           TenPitch(k);
                           k.fBottomMargin = 150.0f;
                           k.cIgnoreBottomMargin = 1;
                       }),
              kPush + kPattern + "A" + kPop)
        << "the bottom margin ignored";
}

TEST(KyoText, PrintDirectionTransparencyAndSymbolSets) {
    test::KyoSession kyo;
    // The white pass runs at the direction plus 180, modulo 360: 270 gives 90 and 180 gives 0. The
    // original direction is restored before the visible text.
    auto at = [](std::uint32_t direction) {
        return [direction](KYO& k) {
            TenPitch(k);
            k.iPrintDirection = direction;
        };
    };
    EXPECT_EQ(KyoBlock(kyo, "RTXT 'A';", at(270)),
              kPush + E + "&ap90P" + E + "*von1TA" + E + "&ap270P" + kPattern + "A" + kPop);
    EXPECT_EQ(KyoBlock(kyo, "RTXT 'A';", at(180)),
              kPush + E + "&ap0P" + E + "*von1TA" + E + "&ap180P" + kPattern + "A" + kPop);
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'A';",
                       [](KYO& k) {
                           TenPitch(k);
                           k.cInvertText = 1;
                           k.iSourceTransparency = 1;
                       }),
              kPush + E + "*v0n1o1TA" + kPop)
        << "white text";
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'A';",
                       [](KYO& k) {
                           TenPitch(k);
                           k.cTransparencyMode = 3;
                           // Grey 450 needs its fill written before 2T can select it; the mode 4
                           // case below selects 1T and writes no fill.
                           k.iGreyPattern = 450;
                       }),
              kPush + test::FillOf(kyo, 450, 1) + E + "*v0n0o2TA" + kPop)
        << "grey text";
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'A';",
                       [](KYO& k) {
                           TenPitch(k);
                           k.cTransparencyMode = 4;
                           k.iGreyPattern = 400;
                       }),
              kPush + E + "*v0n0o1TA" + kPop)
        << "white pattern";
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'a\xe9\xe8" "b';",
                       [](KYO& k) {
                           TenPitch(k);
                           // Set 21 is 0 * 32 + 21, that is 0U, to which the text returns. The
                           // neighbouring bytes E9 and E8 share one switch to the upper set.
                           k.iActualSymbolSet = 21;
                           std::strcpy(k.cUpperSymbolSet, "\x1b(0N");
                       }),
              kPush + kPattern + "a" + E + "(0N\xe9\xe8" + E + "(0Ub" + kPop)
        << "bytes above 127 through the upper symbol set";
    EXPECT_EQ(KyoBlock(kyo, "TEXT 'a\xe9';",
                       [](KYO& k) {
                           TenPitch(k);
                           k.iActualSymbolSet = 21;
                           std::strcpy(k.cUpperSymbolSet, "\x1b(0N");
                       }),
              kPush + kPattern + "a" + E + "(0N\xe9" + E + "(0U" + kPop)
        << "a text ending in the upper set returns to the national set";
}

TEST(KyoText, RotatedTextIsALabelInFont28) {
    test::KyoSession kyo;
    // DT makes byte 3 the label terminator, so each expected LB ends in it. FN28 refers to the
    // font ID given by *c28d, and SA makes that alternate font the active one.
    const std::string prologue = E + "*c28d6F" + GlIn + "SP1;DT\x03,1;SA;FN28;";
    auto font = [](KYO& k) {
        k.iActualFontNumber = 0;
        // The selection is held without its leading ESC ( s and still yields the AD fields. DI
        // takes the cosine and sine of the angle, so 90 gives 0.00,1.00.
        std::strcpy(k.cActualFont_FSET_String, "1p12v0s3b4148T");
    };
    EXPECT_EQ(KyoBlock(kyo, "RTTX 90, 'Hi';", font),
              prologue + "AD2,1;AD4,12.00;AD5,0;AD6,3;AD7,4148;CF0,0;DI0.00,1.00;LBHi\x03;DI0,0;" + GlOut);
    EXPECT_EQ(kyo.Kyo().cPageHasContent, 1);
    EXPECT_EQ(KyoBlock(kyo, "RTTX 0, \"A\";",
                       [](KYO& k) {
                           k.iActualFontNumber = 0;
                           k.iGreyPattern = 450;
                       }),
              prologue + "CF1,1;DI1.00,0.00;LBA\x03;DI0,0;" + GlOut);
    for (const char* refused : {"RTTX 361, 'A';", "RTTX -1, 'A';", "RTTX 90;", "RTTX 90, A;"})
        EXPECT_EQ(KyoBlock(kyo, refused, font), "") << refused;
    // Unlike TEXT, an overlong label is shortened and still printed; the terminator right behind
    // the 299th character proves the cut.
    const std::string out = KyoBlock(kyo, "RTTX 0, '" + std::string(400, 'a') + "';", font);
    EXPECT_NE(out.find("LB" + std::string(299, 'a') + "\x03"), std::string::npos) << "cut to 299";
}

// A quoted text whose end lies beyond the buffer comes again whole at the
// front of the next one, line breaks inside the command and all.
TEST(KyoText, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    test::KyoSession kyo;
    // The runs of carriage returns spread the commands out, so that buffer ends fall at different
    // places in and between them.
    const std::string cr(20, '\r');
    // Line breaks may split a name or a number: the pieces still read as TEXT and as the angle 90.
    const std::string input = "ab!R! UOM 300;" + cr + "TE\r\nXT 'x;y;z'; " + cr + "RTTX 9\n0, 'q;r';" + cr +
                              "NEWP; " + cr + "CPTH 'c;d';\n DRPA 1,90; STRK; EXIT;cd";
    // The default buffers of 4096 bytes hold the whole input, which makes this run the reference.
    const std::string whole = kyo.Run(input);
    EXPECT_NE(whole.find("x;y;z"), std::string::npos);
    EXPECT_NE(whole.find("LBq;r\x03"), std::string::npos);
    EXPECT_EQ(whole.find("LBc;d"), std::string::npos) << "a ';' ends a character path's text";
    // Run returns an error text when the byte behind a buffer is overwritten, so an overrun fails
    // this comparison too.
    for (std::uint32_t capacity = 24; capacity <= 48; ++capacity)
        EXPECT_EQ(kyo.Run(input, capacity, capacity), whole) << capacity;
}

}  // namespace
}  // namespace qor
