#include <gtest/gtest.h>

#include "io/io_state.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";

TEST(KyoPclScanner, TheCursorFollowsThePclData) {
    test::KyoSession kyo;
    const std::string input = E + "&a100h200V" + "AB";
    EXPECT_EQ(kyo.RunUntil(input + "!", "AB"), input);
    KYO& k = kyo.Kyo();
    EXPECT_FLOAT_EQ(k.fCursorX, 220.0f) << "two characters at 12 pitch";
    EXPECT_FLOAT_EQ(k.fCursorY, 200.0f);
    kyo.RunUntil(E + "&a100h200V\r\n\nx" + E + "&u600D" + E + "&f0X!", "x");
    EXPECT_FLOAT_EQ(k.fCursorX, 60.0f) << "CR to the left margin, then one character";
    EXPECT_FLOAT_EQ(k.fCursorY, 440.0f);
    EXPECT_EQ(k.iDotResolution, 600u);
    EXPECT_EQ(k.cContentMarkOff, 1);
    kyo.RunUntil(E + "&u0D" + E + "&f5Xx!", "x");
    EXPECT_EQ(k.iDotResolution, 300u) << "a resolution of 0 is not taken";
    EXPECT_EQ(k.cContentMarkOff, 0);
}

TEST(KyoPclScanner, TheFreeEscapeByteStartsSequencesAsEscapeDoes) {
    test::KyoSession kyo;
    SetFreeEscapeSwitch(1);
    SetFreeEscapeChar('#');
    kyo.RunUntil("#&a100h200V" + E + "&a300Vx!", "x");
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorX, 160.0f) << "the sequence, then one character at 12 pitch";
    EXPECT_FLOAT_EQ(kyo.Kyo().fCursorY, 300.0f) << "the escape byte still starts one";
    SetFreeEscapeSwitch(0);
}

// Data that PCL marks as binary, HP-GL/2 and the second bytes of two-byte
// characters are not searched for block starts.
TEST(KyoPclScanner, ExclamationMarksInsideDataDoNotStartABlock) {
    test::KyoSession kyo;
    for (const std::string& input : {
             E + "*b5W!R!E;" + E + "*b0W",
             E + "(s3W!R!" + E + "&p4X!R!;",
             E + "%0BLB!R!EXIT;" + E + "%0A",
             E + "&t21P\x81!R!EXIT;",
         }) {
        EXPECT_EQ(kyo.Run(input), input);
    }
    EXPECT_EQ(kyo.Run(E + "*b2W!!!R!EXIT;"), E + "*b2W!!" + kExit) << "exactly the announced count";
}

TEST(KyoPclScanner, APclResetBecomesThePrescribeReset) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=<init>\n");
    // RES writes the start-up stream again; the reset it runs keeps what a
    // PCL reset keeps and then forgets that it came from one.
    const std::string reset = "<init>" + E + "&l0.0u0.0Z" + DoInitHPGL2();
    EXPECT_EQ(kyo.RunUntil("x" + E + "Ey", "y"), "<init>x" + E + "E" + reset + kExit + "y");
    EXPECT_EQ(kyo.Kyo().cResFromPcl, 0);
    EXPECT_EQ(kyo.Kyo().cSpacingAfterExit, 1);
    kyo.Start("x" + E + "Ey");
    kyo.Kyo().cCommandChar = 'Q';
    EXPECT_EQ(kyo.Continue(), "<init>x" + E + "E" + reset + kExit + "y") << "the inserted block has the command character";
}

TEST(KyoPclScanner, AChangedOrientationSetsTheMarginsAgain) {
    test::KyoSession kyo;
    // The HP-GL/2 set-up of the new orientation at print direction 0: the
    // picture frame anchored at the landscape origin, or at the top margin.
    const std::string gl = E + "*c0T" + E + "&f1S" + E + "%1BSP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + E + "%1A";
    const std::string frame = E + "&aP" + E + "*c10000x20000Y" + E + "&fS";
    EXPECT_EQ(kyo.Run(E + "&l5E" + E + "&l1O" + E + "&l3Ox"),
              E + "&l5E" + E + "&l1O" + E + "&lE" + frame + E + "&a100000hV" + gl + E + "&l5E" + E + "&l3Ox")
        << "3 counts as 1";
    EXPECT_EQ(kyo.Run(E + "&l2o1Ax"), E + "&l2O" + E + "&lE" + frame + E + "&ahv-283.0V" + gl + E + "&l0e1Ax")
        << "a combined sequence goes on";
}

TEST(KyoPclScanner, AFormFeedCallsTheAutoMacroOnPagesWithContent) {
    test::KyoSession kyo;
    const std::string overlay = E + "&fs18762y3x1S\f";
    const std::string top = E + "&a120V";
    kyo.Start("A\fB\f\fC\f");
    kyo.Kyo().iAmcrValue = 0;
    EXPECT_EQ(kyo.Continue(), "A " + overlay + top + "B " + overlay + top + "\f" + "C " + overlay + top)
        << "an empty page gets no overlay";
    kyo.Start("A\fB\fC\f");
    kyo.Kyo().iAmcrValue = 2;
    EXPECT_EQ(kyo.Continue(), "A " + overlay + top + "B " + overlay + top + "C\f" + top) << "two pages counted";
    EXPECT_EQ(kyo.Run("A\f\f"), "A\f" + top + "\f") << "no auto macro";
}

// A form feed of a page with carbon copies: the page end that prints them is
// read right behind the page, then the move to the first line, then the data
// after the form feed.
TEST(KyoPclScanner, TheCarbonCopiesOfAPclPageComeBeforeTheNextPage) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_CASS2=<cass2>\n");
    const std::string out = kyo.Run("!R! CCPY; CASS 2; ENDC; EXIT;A\fB");
    const std::size_t page = out.find(std::string("A") + '\0');
    ASSERT_NE(page, std::string::npos) << "the form feed is left to the page end";
    const std::size_t copy = out.find("<cass2>", page);
    ASSERT_NE(copy, std::string::npos);
    const std::size_t top = out.find(E + "&a120V", copy);
    ASSERT_NE(top, std::string::npos) << out;
    EXPECT_EQ(out.substr(top), E + "&a120VB");
}

TEST(KyoPclScanner, UpperBytesOfANationalSetPrintThroughTheUpperSymbolSet) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_SYMBOLSET=37\nPRE_7BITUPPERSYMBOLSET=\\x1B(0N\n");
    EXPECT_EQ(kyo.Run("a\xe9" "b\xfc"), "I" + E + "(1Ea" + E + "(0N" + E + "&p 1X\xe9" + E + "(1Eb" + E + "(0N" + E +
                                            "&p 1X\xfc" + E + "(1E");
}

TEST(KyoPclScanner, SpacingIsChosenFirstAfterExit) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("!R!EXIT;" + E + "(s10V" + E + "(s12H"), kExit + E + "(s1P" + E + "(s10V" + E + "(s12H");
    EXPECT_EQ(kyo.Run("!R!EXIT;" + E + "(s0p12H"), kExit + E + "(s0p12H");
}

TEST(KyoPclScanner, AJeidaMacroBlockIsTakenInBlockMode) {
    test::KyoSession kyo;
    std::string header(237, '\0');
    header[0] = '\xae';
    header[2] = '\xa0';
    header[3] = '\x02';
    header[11] = static_cast<char>(237 + 6);
    header.replace(220, 4, "NAME");
    // The block's data never reach the output; after its last byte the data
    // are PCL again.
    const std::string input = "x" + header + "ABC!R!EXIT;y";
    EXPECT_EQ(kyo.Run(input), "xEXIT;y");
    header[11] = 5;  // a size below the header's own: the transfer ends with the header
    EXPECT_EQ(kyo.Run("x" + header + "!R!EXIT;y"), "x" + kExit + "y");
}

}  // namespace
}  // namespace qor
