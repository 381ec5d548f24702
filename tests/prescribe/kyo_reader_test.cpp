/*
 * Checks how the reader divides the input into PCL text, which passes through, and blocks from
 * "!R!" to EXIT, whose commands are converted or dropped. The same input is read whole and in
 * small buffers, because a mark, command or binary sequence cut by a buffer's end must give the
 * same output. Further tests cover the modes set by the ini text, the state left at the end of the
 * input, and the helpers that skip and read command text. The number reader is compared with a
 * slower reference in this file.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <random>
#include <vector>
#include <string>

#include "base/number_helpers.h"

#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";

// EXIT ends the block as soon as its name is read, so "EXITNOW;" leaves "NOW;" as text. "UOMX 600"
// runs UOM, but the 600 behind the X is not taken and the output says 300.
TEST(KyoReader, BlocksBetweenPclTextAreConvertedOneCommandAtATime) {
    test::KyoSession kyo;
    struct Case {
        const char* what;
        std::string input, expected;
    } cases[] = {
        {"no block", "Plain text, no mark." + E + "&a100H", "Plain text, no mark." + E + "&a100H"},
        {"a '!' in text passes", "Hello! World!!", "Hello! World!!"},
        {"block between text", "ab!R! UOM 600; EXIT;cd", "ab" + E + "&u600D" + E + "&k12.00H" + kExit + "cd"},
        {"lower-case block start", "!r!EXIT;x", kExit + "x"},
        {"unknown and dropped commands make nothing", "!R! XYZ 1,2; CLPR; SSTK 3;\r\n ENDP;EXIT;t", kExit + "t"},
        {"later commands are read over", "!R! SCOL 2; EXIT;", kExit},
        {"longer words run the first name that begins them", "!R! UOMX 600; TEXTX; EXITNOW;",
         E + "&u300D" + E + "&k12.00H" + kExit + "NOW;"},
        {"a block start inside a block goes with its line", "!R! !R! UOM 600; EXIT;", kExit},
        {"EXIT,E takes SI CR LF", "!R! EXIT, E;\x0f\r\nnext", kExit + "next"},
        {"plain EXIT leaves them", "!R! EXIT;\x0f\r\nnext", kExit + "\x0f\r\nnext"},
        {"line breaks inside a command", "!R! UO\r\nM 600\n;EXIT;", E + "&u600D" + E + "&k12.00H" + kExit},
        {"line breaks past the first bytes of a command", "!R! UOM            6\r\n00;EXIT;",
         E + "&u600D" + E + "&k12.00H" + kExit},
        {"a line break right before the ';'", "!R! UOM                  600\r\n;EXIT;", E + "&u600D" + E + "&k12.00H" + kExit},
        {"an escape sequence inside a block is dropped", "!R! " + E + "&l1O EXIT;", kExit},
        {"empty commands", "!R! ;;\n; ; EXIT;", kExit},
        {"a block to the end of the input", "x!R! UOM 300;", "x" + E + "&u300D" + E + "&k12.00H"},
        {"form feeds in a block are skipped", "!R!\f EXIT;", kExit},
    };
    for (const Case& c : cases) EXPECT_EQ(kyo.Run(c.input), c.expected) << c.what;
}

TEST(KyoReader, AFormFeedInABlockIsWrittenInFormFeedMode) {
    test::KyoSession kyo;
    // The start-up stream is set to the letter I, which is why the output begins with it.
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_FORMFEEDMODE=ON\n");
    EXPECT_EQ(kyo.Run("!R!\f EXIT;"), "I\f" + kExit);
}

// Commands that make no output, more of them than a buffer holds: the reader
// reads on and the job goes on behind them.
TEST(KyoReader, ABufferOfCommandsWithoutOutputDoesNotEndTheJob) {
    test::KyoSession kyo;
    std::string block = "before!R!";
    // The comments come to about 83,000 bytes without a single byte of output.
    for (int i = 0; i < 3000; ++i) block += " CMNT comment number " + std::to_string(i) + ";\r\n";
    block += "EXIT;after";
    EXPECT_EQ(kyo.Run(block), "before" + kExit + "after");
    // A buffer of 64 bytes holds only about two of the comments.
    EXPECT_EQ(kyo.Run(block, 64, 64), "before" + kExit + "after");
}

// Wherever the buffers end, the output is the same: a block start cut by the
// buffer's end, a command cut in the middle, a sequence with binary data cut
// before its data (whose '!' never opens a block) all come again whole.
TEST(KyoReader, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    test::KyoSession kyo;
    // The 9 bytes announced by "*b9W" are "!R! UOM 6", so the ";!" behind them is text again. The
    // text also has a spacing choice right after EXIT, which adds "(sP", a PCL reset, which adds
    // the start-up stream, and a last '!' with nothing behind it.
    const std::string input = "Text" + E + "*b9W!R! UOM 6;!" + E + "&a120V!R! UOM 600; XYZ; EXIT; done" + E +
                              "(s12H!R!UNIT C;\nEXIT,E;\x0f\r\nend" + E + "*b3W!!!" + E + "E!";
    const std::string whole = kyo.Run(input);
    const std::string expected = "Text" + E + "*b9W!R! UOM 6;!" + E + "&a120V" + E + "&u600D" + E + "&k12.00H" +
                                 kExit + " done" + E + "(sP" + E + "(s12H" + kExit + "end" + E + "*b3W!!!" + E + "E" +
                                 KyoBuiltInInitText() + E + "&l0.0u0.0Z" + DoInitHPGL2() + kExit + "!";
    // The uncut result is checked against a fixed text first; otherwise the loops below would only
    // show that the runs agree with one another.
    EXPECT_EQ(whole, expected);
    // The cuts begin at 3, the length of a block start, and go past the end of the input, where
    // nothing is cut.
    for (std::uint32_t cut = 3; cut <= input.size() + 1; ++cut) EXPECT_EQ(kyo.Run(input, cut), whole) << cut;
    for (std::uint32_t capacity : {24u, 31u, 40u}) EXPECT_EQ(kyo.Run(input, capacity, capacity), whole) << capacity;
}

TEST(KyoReader, InputEndingInOneOrTwoBytesAfterACutPassesThem) {
    test::KyoSession kyo;
    // A '!' at the end of a buffer may begin "!R!" and has to be held back. When no more input
    // follows, the bytes held must still be written.
    EXPECT_EQ(kyo.Run("abc!"), "abc!");
    EXPECT_EQ(kyo.Run("abc!R"), "abc!R");
    EXPECT_EQ(kyo.Run("!"), "!");
}

TEST(KyoReader, AtTheEndOfTheInputTheEmulationSwitchesOffAndEndsAfterABlock) {
    test::KyoSession kyo;
    kyo.Run("text");
    EXPECT_EQ(PrescribeParse().PRESCRIBE, 0);
    EXPECT_EQ(kyo.Kyo().cJobState, 2) << "no block met: no ExitKYO";
    kyo.Run("!R! UNIT C;");
    EXPECT_EQ(kyo.Kyo().cJobState, 1) << "ExitKYO reset the state";
    // UNIT C had changed the unit; the 'I' shows that the next job does not inherit it.
    EXPECT_EQ(kyo.Kyo().cUnitStack[0], 'I');
}

TEST(KyoReader, WriteOutCopiesCommandsUnconverted) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_WRITEOUT=ON\n");
    // A command is written up to its ';' and followed by CR LF, with the blank before it kept.
    // EXIT is copied like the others and does not end the block, so " pcl;" is treated as a
    // command too.
    EXPECT_EQ(kyo.Run("!R!TEXT 'A'; EXIT; pcl;x"), "ITEXT 'A';\r\n EXIT;\r\n pcl;\r\nx\r\n");
}

TEST(KyoReader, EraseModeDropsBlocksAndExecutesOnlyTheirExit) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_ERASEALL=ON\n");
    // The EXIT between MCRO and ENDM belongs to the macro and does not end the block. Only the
    // last one does, hence a single kExit.
    EXPECT_EQ(kyo.Run("a!R! UOM 600; MCRO m; EXIT; ENDM; UNIT C; EXIT;b"), "a" + kExit + "b");
    EXPECT_EQ(kyo.Kyo().cUnitStack[0], 'I');
    // "EXI" could still become EXIT, so it is held until the input ends and then dropped with the
    // block.
    EXPECT_EQ(kyo.Run("a!R! UOM 600; EXI"), "a") << "the last bytes go at the end of the input";
}

TEST(KyoReader, SharedReadersOfCommandText) {
    auto skip = [](std::string_view s) {
        // The result is the offset behind the ';', or the size of the text if there is none. A
        // line break also ends the search, and a ';' directly after it is taken along: "ABC\n;"
        // gives 5, but "ABC\nD" gives 4.
        return KyoSkipToSemicolon(reinterpret_cast<const std::uint8_t*>(s.data()), 0, static_cast<std::uint32_t>(s.size()));
    };
    EXPECT_EQ(skip("ABC;"), 4u);
    EXPECT_EQ(skip("ABC\n;"), 5u);
    EXPECT_EQ(skip("ABC\nD"), 4u);
    EXPECT_EQ(skip("ABC"), 3u);
    EXPECT_EQ(skip("ABCDEFGHIJKLMNOP;x"), 17u);
    EXPECT_EQ(skip("ABCDEFGHIJ\n;"), 12u);
    EXPECT_EQ(skip("ABCDEFGHIJKLMNOPQRS"), 19u);
    EXPECT_EQ(skip("ABCDEFG;HIJKLMNOP;"), 8u);
    EXPECT_EQ(SkipBlank(std::string_view(" \t\0\x1fX", 5)), 4u);
    // Unlike the skip above, this one stops on the separator itself: the ',' in "12,3;" is at
    // offset 2.
    EXPECT_EQ(SkipToKommaOrSemiKol("12,3;"), 2u);
    EXPECT_EQ(SkipToKommaOrSemiKol("123"), 3u);
    EXPECT_FLOAT_EQ(ts_atof_kyo(" \xa0\x85 -2.5;"), -2.5f);
    EXPECT_FLOAT_EQ(ts_atof_kyo("x"), 0.0f);
    EXPECT_FLOAT_EQ(ts_atof_kyo(std::string_view()), 0.0f);  // an empty text without storage
    EXPECT_FLOAT_EQ(ts_fabs(-3.0f), 3.0f);
}

// The reading of command numbers as it was before plain numbers were read
// directly: every number must come out with the very same bits.
float ReferenceNumber(std::string_view text) {
    // As signed values the bytes from 0x80 up are negative, so they are skipped like blanks.
    std::size_t i = 0;
    while (i < text.size() && static_cast<signed char>(text[i]) <= 32) ++i;
    char number[100];
    // One byte is left for the terminator; a longer text is cut at 99 characters.
    const std::size_t n = std::min<std::size_t>(text.size() - i, sizeof number - 1);
    std::memcpy(number, text.data() + i, n);
    number[n] = '\0';
    return ts_atof(number);
}

TEST(KyoReader, NumbersReadBitForBitAsTheGeneralReading) {
    // Some of these sit on limits of a float: 16777217 is 2^24 + 1, the first whole number it
    // cannot hold, and the 39-digit number lies halfway between the largest float and 2^128.
    std::vector<std::string> cases = {
        "0", "-0", "+0", "7", "-7", "+7", "12,3", "12 ,3", "1.5;", "-1.5", ".5", "-.5", "5.", "-5.,", ".", "-.", "-",
        "+", "- 5", "+-5", "--5", "-+5", "1.2.3", "1..2", "0.1", "0.3", "2.675", "123456789012345", "1234567890123456",
        "12345678901234.5", "0.000000000000001", "0.0000000000000001", "99999999999999.9", "3.4028235e38",
        "340282356779733661637539395458142568448", "16777217", "16777217.5", "0.1e5", "1 2", "1-2", "1+2",
        std::string("12\0" "34", 5), "\xa0 -2.25;", "\t\r\n 8", "x", "", " ", "007.250", "00000000000000001",
        "4.9999999999999999", "0.30000001192092896", "1e", "12345.678901234",
    };
    // A fixed seed gives the same texts in every run, so a failure can be repeated.
    std::mt19937 random(60);
    const std::string alphabet = "0123456789.-+ ,;x";
    for (int n = 0; n < 20000; ++n) {
        std::string text;
        const int length = static_cast<int>(random() % 20);
        // Three times out of four the character comes from the first 11, the digits and the point.
        // This keeps many texts plain numbers while the rest get signs, blanks and separators.
        for (int i = 0; i < length; ++i) text += alphabet[random() % (random() % 4 == 0 ? alphabet.size() : 11)];
        cases.push_back(text);
    }
    for (const std::string& text : cases) {
        const float expected = ReferenceNumber(text), got = ts_atof_kyo(text);
        // The bits are compared because == would take -0 and 0 as equal.
        EXPECT_EQ(std::bit_cast<std::uint32_t>(got), std::bit_cast<std::uint32_t>(expected)) << '"' << text << '"';
    }
}

}  // namespace
}  // namespace qor
