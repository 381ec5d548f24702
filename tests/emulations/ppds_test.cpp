// The IBM PPDS emulation through the chain of data readers: whole jobs in,
// the PCL that the reader hands to the filter out.
#include <cmath>
#include <gtest/gtest.h>

#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/data_buffer.h"
#include "config/subsystem_table.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "emulations/ppds_state.h"
#include "emulations/emulation_readers.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "job/subsystem_table.h"
#include "support/input_session.h"
#include "support/state_fixture.h"
#include "triggers/input_search_stage.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string ETX = "\x03";
// Makes a byte string from numbers, so that a job can hold zero bytes, which would end a string
// literal given as a C string, and bytes above 127. Each value is cut to its low eight bits.
std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

// Runs whole jobs through the reader chain. The emulation's state is global, so it is put back
// with ExitPPDS before and after each test, and once more at the start of each Convert call,
// because most tests convert several jobs in one body.
class Ppds : public ::testing::Test {
protected:
    void SetUp() override {
        RegisterSubsystemTable(Subsystems());
        IoParse().MAX_READBUFFER = 4096;
        ExitPPDS();
    }
    void TearDown() override { ExitPPDS(); }

    // The reader's output for the job; the first call gets firstCapacity,
    // every later one capacity. presetXScale stands for a scale a job's
    // section set before the first call.
    std::string Convert(const std::string& job, const std::string& section = "", std::uint32_t firstCapacity = 4096,
                        std::uint32_t capacity = 4096, float presetXScale = -1.0f) {
        ExitPPDS();
        session_.Ini("[GLOBAL]\n[PPDS]\n" + section);
        session_.Input(job);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        EmulationsParse().PPDS_ENABLE = 1;
        // Has to stand behind ExitPPDS, which starts the state again, and before the first reader
        // call, which takes the section's scale when none was set.
        PPDS().XScale = presetXScale;
        std::string all;
        std::uint32_t c = firstCapacity;
        // The guard bounds the loop, so a reader that keeps returning data fails the comparison
        // instead of hanging the run.
        for (int guard = 0; guard < 100000; ++guard) {
            // One byte more than the reader is told of, filled with a marker value: if that byte
            // has changed after the call, the reader wrote past its capacity.
            std::vector<std::uint8_t> buffer(c + 1, 0xEE);
            std::uint32_t length = 0;
            const bool ran = RunEmulationReaders(buffer.data(), c, length);
            EXPECT_EQ(buffer[c], 0xEE) << "written beyond the buffer";
            if (!ran) {
                // Switched off: the raw reader goes on as the front end would.
                length = ReadInputBlock(buffer.data(), c);
            }
            // Zero bytes end the job, whether they come from the emulation or from the raw reader
            // after a switch-off.
            if (length == 0) break;
            all.append(reinterpret_cast<const char*>(buffer.data()), length);
            c = capacity;
        }
        return all;
    }
    bool SwitchedOn() { return EmulationsParse().PPDS_ENABLE == 1; }

    test::InputSession session_;
};

// One row of the table tests. All rows go through a single EXPECT line, so "what" is printed to
// tell which row failed.
struct Case {
    const char* what;
    std::string job;
    std::string expected;
};

// An ignored command that makes a job look like PPDS (the first buffer's
// check does not know every command).
const std::string kQuiet = E + "4";

// Line spacing at 6 lines per inch and 100 percent: 8 forty-eighths of an inch.
const std::string kVmi6 = E + "&l8.000C";

// Where a hex escape is followed by a letter such as b or c, the literal is split in two, as in
// "\x16" "b": joined, the letter would be read as a further hex digit of the escape.
TEST_F(Ppds, TextAndControlCodes) {
    const Case cases[] = {
        {"text, CR, LF", "abc\r\ndef", "abc\r\ndef"},
        {"zero bytes dropped", B({'a', 0, 'b', 0}), "ab"},
        {"ignored controls", "a\x01\x07\t\x16" "b", "ab"},
        {"copied controls", "a\x08\x15\x18", "a\x08\x15\x18"},
        {"VT is a line feed", "a\x0b", "a\n"},
        {"form feed", "a\f", "a" + E + "&l0H" + kVmi6},
        {"DC3 deselects until DC1", "one\x13two\x11three", "onethree"},
        {"DC4 bold", "\x14x\x14", E + "(s3Bx"},
        {"SI condensed, bold cancelled", "\x14\x0fx", E + "(s3B" + E + "(s17.0H" + E + "(sBx"},
        {"DC2 ten pitch", "\x0f\x12", E + "(s17.0H" + E + "(s10.0H"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.job), c.expected) << c.what;
}

TEST_F(Ppds, AnOtherControlSwitchesOffOrIsCopied) {
    // The ESC E at the end shows whether the emulation still runs: converted, it is bold on, ESC
    // (s3B; passed raw, it stays ESC E. So the first conversion returns the job unchanged, and the
    // one with the check off copies the 0x10 and still turns ESC E into bold.
    const std::string job = "ab\x10" "c" + E + "E";
    // The rest of the job passes unconverted once the emulation is off.
    EXPECT_EQ(Convert(job), job);
    EXPECT_FALSE(SwitchedOn());
    EXPECT_EQ(Convert(job, "PPDS_ONERROREXIT=OFF\n"), "ab\x10" "c" + E + "(s3B");
}

TEST_F(Ppds, TheFirstBufferMustLookLikePPDS) {
    const std::string marker = E + "&fS" + E + "&a20000H" + E + ")s-1985Z" + E + "&f1S";
    EXPECT_EQ(Convert(marker + "x" + E + "E"), "x" + E + "(s3B") << "the marker is stepped over and removed";
    EXPECT_EQ(Convert(E + "Ex"), E + "(s3Bx");
    // ESC ( is PCL and no PPDS command, so the first buffer switches the emulation off and ESC E
    // comes out raw. With PPDS_ONERROREXIT=OFF the same job is converted: the font selection is
    // copied, and ESC E becomes bold.
    const std::string pcl = E + "(s1p12v4148T" + "text" + E + "E";
    EXPECT_EQ(Convert(pcl), pcl);
    EXPECT_FALSE(SwitchedOn());
    EXPECT_EQ(Convert("plain text\r\n"), "plain text\r\n");
    EXPECT_EQ(Convert(pcl, "PPDS_ONERROREXIT=OFF\n"), E + "(s1p12v4148Ttext" + E + "(s3B");
}

TEST_F(Ppds, SettingsOfTheFirstCall) {
    // The init text goes first and its font is followed: DC2 finds a
    // typeface other than Courier and selects it.
    EXPECT_EQ(Convert("\x12", "PPDS_INIT=\\x1B(s0p12h3b4148T\n"),
              E + "(s0p12h3b4148T" + E + "&l0H" + E + "(s4099T" + E + "(s10.0H");
    // A scale set before the first call wins over the section's.
    EXPECT_EQ(Convert("a", "PPDS_XSCALE=150\n", 4096, 4096, 120.0f), E + "(s8.3Ha");
    // The pitch is divided by the horizontal scale and the line spacing multiplied by the vertical
    // one: 10 / 1.5 gives 6.7, and 10 / 1.2 gives the 8.3 above; 8 forty-eighths times 2 give
    // 16.000. Both are written in front of the first text.
    EXPECT_EQ(Convert("a", "PPDS_XSCALE=150\nPPDS_YSCALE=200\n"), E + "(s6.7H" + E + "&l16.000Ca");
    EXPECT_EQ(Convert("a"), "a") << "nothing given: 100 percent, no pitch written";
    // With this setting a form feed goes out as the byte itself instead of ESC &l0H; the line
    // spacing is written behind it in both modes.
    EXPECT_EQ(Convert("\f", "PPDS_FORMFEEDMODE=ON\n"), "\f" + kVmi6);
    // 239.98 is what 72 times 3.333 gives at two decimals, so an expected value of 240.00 would
    // not match. The setting adds the CR behind the move.
    EXPECT_EQ(Convert(E + "J" + B({72}), "PPDS_AUTO_CR=ON\n"), E + "&a+239.98V\r");
}

TEST_F(Ppds, EscapeCommands) {
    // Each row starts from a fresh state: 10 pitch, typeface 4099, 8 forty-eighths of line
    // spacing. ESC d and ESC e take their count low byte first, three decipoints a unit: 0, 1 is
    // 256 and moves back by 768. ESC ] goes up one line, 8/48 inch or 120 decipoints. A second ESC
    // l or ESC k in a row writes nothing, as the orientation is already set.
    const Case cases[] = {
        {"ESC 0", E + "0", E + "&l6.000C"},
        {"ESC 1", E + "1", E + "&l4.667C"},
        {"ESC 2", E + "0" + E + "2", E + "&l6.000C" + kVmi6},
        {"ESC 3", E + "3" + B({96}), E + "&l1.920C"},
        {"ESC 3 0", E + "3" + B({0}) + "x", "x"},
        {"ESC A silent, FF writes it", E + "A" + B({12}) + "x\f", "x" + E + "&l0H" + kVmi6},
        {"ESC 5", E + "5" + B({1}), E + "&k1G"},
        {"ESC <", E + "<", E + "&aH"},
        {"ESC C n", E + "C" + B({66}), E + "&l66F"},
        {"ESC C 0 n", E + "C" + B({0, 11}) + "x", "x"},
        {"ESC E, ESC F", E + "E" + E + "G" + E + "F" + E + "H", E + "(s3B" + E + "(sB"},
        {"ESC I", E + "I" + B({1}), E + "(s12.0H" + E + "(s4099T" + kVmi6},
        {"ESC J", E + "J" + B({72}), E + "&a+239.98V"},
        {"ESC P 1", E + "P" + B({1}), E + "(s1p11vsb24580T"},
        {"ESC P 0", E + "P" + B({0}), E + "(sp10hsb4099T" + kVmi6},
        {"ESC P 2: n is data", E + "P" + B({2}), E + "(sp10hsb4099T" + kVmi6},
        {"ESC S, ESC T at 12 pitch", E + ":" + E + "S" + B({1}) + "x" + E + "T",
         E + "(s12.0H" + E + "&a+25V" + E + "(s15.0H" + E + "(s4099Tx" + E + "&a-25V" + E + "(s12.0H" + E + "(s4099T"},
        {"ESC S 0 superscript, ended by the next ESC S", E + "S0" + E + "S" + B({9}),
         E + "&a-50V" + E + "(s13.0H" + E + "(s4099T" + E + "&a+50V" + E + "(s10.0H" + E + "(s4099T"},
        {"ESC X", E + "X" + B({5, 80}), E + "&a5l80M"},
        {"ESC ^", E + "^" + B({0x41}), E + "&p1XA"},
        {"ESC d", E + "d" + B({16, 0}), E + "&a+48H"},
        {"ESC e", E + "e" + B({0, 1}), E + "&a-768H"},
        {"ESC g", E + "g", E + "(s15.0H" + E + "(s4099T" + kVmi6},
        {"ESC l, ESC k", E + "l" + E + "l" + E + "k" + E + "k",
         E + "&l1O" + E + "&avH" + kVmi6 + E + "&lO" + kVmi6},
        {"ESC t", E + "t" + B({1}) + E + "t" + B({0}), E + "(10U"},
        {"ESC w", E + "w" + B({1}) + E + "w0", E + "(s4102T" + E + "(s4099T"},
        {"ESC US", kQuiet + E + "\x1f" + B({1}), E + "(s4102T"},
        {"ESC !", E + "!" + B({0xC1}), E + "(s12.0H" + E + "(s1S" + E + "&d3D"},
        {"ESC ! 2", E + "!" + B({2}), E + "(sS" + E + "&d@"},
        {"ESC -", E + "-" + B({1}) + E + "-0", E + "&d3D" + E + "&d@"},
        {"ESC ]", E + "]", E + "&a-120.0V"},
        {"ignored", kQuiet + E + "\x07" "a" + E + "_a" + E + "Na" + E + "Ua" + E + "aa" + E + "xa" + E + "Ra" + E + "4" + E + "O" + "z",
         "z"},
        {"ESC LF: the LF stays", kQuiet + E + "\n", "\n"},
        {"tab stops", kQuiet + E + "B" + B({5, 10, 0}) + "z", "z"},
        {"ESC DC3, ESC DC1", E + "\x13" "x" "a" + E + "\x11" "x" "b", "b"},
        {"ESC SI", E + "\x0f", E + "(s17.0H"},
        {"ESC @ resets", E + "l" + E + "@" + E + "l", E + "&l1O" + E + "&avH" + kVmi6 + E + "&l1O" + E + "&avH" + kVmi6},
        {"ESC EM not a digit", E + "\x19" "x", "x"},
        {"ESC & not f, checked first", E + "E" + E + "&x", E + "(s3B" + E + "&x"},
        {"page-break marker, ESC & f 1 S", E + "E" + E + "&fS" + E + "&a20000H" + E + ")s-1985Z" + E + "&f1S" + "a" + E + "&f1Sb",
         E + "(s3Bab"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.job), c.expected) << c.what;
}

TEST_F(Ppds, UnknownEscapesWithTheCheckOff) {
    // With the check off, unknown sequences end in different ways: ESC with an unknown byte is
    // copied whole, ESC & without an f loses just its ESC, and ESC [ with an unknown letter is
    // dropped together with that letter.
    const std::string off = "PPDS_ONERROREXIT=OFF\n";
    EXPECT_EQ(Convert("a" + E + "\x7f" "b" + E + "E", off), "a" + E + "\x7f" "b" + E + "(s3B");
    EXPECT_EQ(Convert("a" + E + "&xb", off), "a&xb");
    EXPECT_EQ(Convert("a" + E + "[" + B({1}) + "b", off), "ab");
    EXPECT_EQ(Convert("a" + E + "[K" + B({1, 0, 9}) + "b", off), "ab") << "ESC [ K and its length dropped";
    // With the check on the rest passes unconverted.
    EXPECT_EQ(Convert("a" + E + "\x7f" "b" + E + "E"), "a" + E + "\x7f" "b" + E + "E");
    EXPECT_FALSE(SwitchedOn());
}

TEST_F(Ppds, PaperTrayFromTheSettings) {
    // The section holds the escape as the text \x1B, and it comes out as the ESC byte. Tray 2 has
    // no setting here, so its command is consumed and writes nothing.
    EXPECT_EQ(Convert(E + "\x19" "1x" + E + "\x19" "2", "PPDS_PAPERTRAY1=\\x1B&l4H\n"), E + "&l4Hx");
}

TEST_F(Ppds, BracketCommands) {
    // The length behind the command letter is low byte first, the values in the data high byte
    // first: 0x01, 0xB5 is code page 437, and 0xFF, 0xFF is -1. In ESC [ Q, 100 units of 1/1440
    // inch are 50 decipoints, and 2 columns at 10 pitch are 144.
    const Case cases[] = {
        {"ESC [ @ halves the pitch", E + "[@" + B({4, 0, 0, 0, 2, 2}), E + "(s5.0H"},
        {"ESC [ @ doubles a small pitch", E + "g" + E + "[@" + B({4, 0, 0, 0, 1, 0}),
         E + "(s15.0H" + E + "(s4099T" + kVmi6 + E + "(s4099T" + E + "(s15.0H"},
        {"ESC [ @ two line feeds", E + "[@" + B({3, 0, 0, 0, 0x20}) + "\n", "\n\n"},
        {"ESC [ F 5", E + "[F" + B({5, 0, 1, 2, 3, 4, 5}) + "x", E + "&l7Hx"},
        {"ESC [ F 4", E + "[F" + B({4, 0, 1, 2, 3, 4}), E + "&l2H" + kVmi6},
        {"ESC [ F other: dropped", E + "[F" + B({3, 0}) + "x", "x"},
        {"ESC [ K reset", E + "l" + E + "[K" + B({1, 0, 0}) + E + "l",
         E + "&l1O" + E + "&avH" + kVmi6 + E + "&l1O" + E + "&avH" + kVmi6},
        {"ESC [ K 0 length", E + "[K" + B({0, 0}) + "x", "x"},
        {"ESC [ Q relative decipoints", E + "[Q" + B({6, 0, 0, 3, 0, 10, 0, 20}), E + "&a+10.0h+20.0V"},
        {"ESC [ Q absolute columns and lines", E + "[Q" + B({6, 0, 2, 0, 0, 2, 0, 3}), E + "&a144.0h270.0V"},
        {"ESC [ Q signed", E + "[Q" + B({6, 0, 3, 3, 0xFF, 0xFF, 0, 1}), E + "&a-1.0h+1.0V"},
        {"ESC [ Q above 32768 absolute", E + "[Q" + B({6, 0, 4, 3, 0x9C, 0x40, 0, 5}), E + "&a0.0h5.0V"},
        {"ESC [ Q 1/1440", E + "[Q" + B({6, 0, 8, 1, 0, 100, 0, 7}), E + "&a50.0h+0.0V"},
        {"ESC [ T 437", E + "[T" + B({4, 0, 0, 0, 0x01, 0xB5}), E + "(10U"},
        {"ESC [ T 1252", E + "[T" + B({4, 0, 0, 0, 0x04, 0xE4}) + "x", "x"},
        {"ESC [ T 850 header wrong", E + "[T" + B({5, 0, 0, 0, 0x03, 0x52}) + "x", "x"},
        {"ESC [ d", E + "[d" + B({1, 2, 3}) + "x", "x"},
        {"ESC [ y 90 and back", E + "[y" + B({3, 0, 22, 0, 0}) + E + "[y" + B({3, 0, 0, 0, 0}),
         E + "&a90P" + E + "&aP"},
        {"ESC [ y 180", E + "[y" + B({3, 0, 45, 0, 0}), E + "&a180P"},
    };
    for (const Case& c : cases) EXPECT_EQ(Convert(c.job), c.expected) << c.what;
}

// Builds an ESC [ Z command: twelve leading bytes, then 19, the length of the name and the name.
// "courier-BOLD" has 12 letters, which makes 12 + 2 + 12 = 26 bytes of data. The high byte of the
// length is fixed at 0, so the data must stay below 256 bytes, which leaves at most 241 for the
// name.
std::string FontByName(const std::string& name, const std::string& size = "") {
    std::string d(12, '\0');
    if (!size.empty()) {
        d[6] = 11;
        d[7] = 4;
        // Overwrites zeros in place, so the name stays at its offset. That holds for a size of up
        // to four characters; a longer one would lengthen the string and shift what follows.
        d.replace(8, size.size(), size);
    }
    d += static_cast<char>(19);
    d += static_cast<char>(name.size());
    d += name;
    return E + "[Z" + B({static_cast<int>(d.size()), 0}) + d;
}

TEST_F(Ppds, FontsByName) {
    // Names are matched without regard to case.
    EXPECT_EQ(Convert(FontByName("courier-BOLD") + "x"), E + "(s3B" + kVmi6 + "x");
    EXPECT_EQ(Convert(FontByName("Helvetica-Narrow", "12")),
              E + "(s1P" + E + "(s4S" + E + "(s24580T" + E + "(s12.0V" + E + "&k3.60H");
    // An unknown name consumes the whole command, writes nothing and leaves a line in the log; the
    // text behind it goes on.
    EXPECT_EQ(Convert(FontByName("Times") + "x"), "x");
    EXPECT_NE(session_.Log().find("PPDS not supported font"), std::string::npos);
}

TEST_F(Ppds, SuspensionUntilTheResumeHeader) {
    // The first ESC [ K header, ending in 2, suspends the conversion; the one ending in 1 resumes
    // it. Both are removed. The ESC E between them passes raw, the one behind the second becomes
    // bold again.
    const std::string job = "a" + E + "[K" + B({3, 0, 6, '1', 2}) + "b" + E + "E" + "c" + E + "[K" +
                            B({3, 0, 6, '1', 1}) + E + "E";
    EXPECT_EQ(Convert(job), "ab" + E + "Ec" + E + "(s3B");
}

TEST_F(Ppds, WidePrinting) {
    // Wide text is drawn as HP-GL/2 labels. This part is written in front of the first label: it
    // sets the picture frame from the top left of the page, with the cursor pushed before and
    // popped after, and then scaling and pen width.
    const std::string setup = E + "&fS" + E + "&ahV" + E + "*c10000x20000Y" + E + "*c0T" + E + "&f1S" + E +
                              "%1BSP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + E + "%1A";
    // DT makes ETX the label's end mark, so each label has to be closed with ETX before ESC %1A
    // returns to PCL. Without it the CR or LF that follows would be taken as label text.
    const std::string font = E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.422,0.427;DT" + ETX + ";LB";
    const std::string close = ETX + E + "%1A";
    // SO: one line; the label ends before the CR.
    EXPECT_EQ(Convert("\x0e" "ab\r" "c"), setup + font + "ab" + close + "\rc");
    // ESC W 1: until cancelled; a CR inside is executed in PCL.
    EXPECT_EQ(Convert(E + "W" + B({1}) + "ab\rc" + E + "W0"),
              setup + font + "ab" + close + "\r" + E + "%1BLB" + "c" + close);
    // Underlined: the label printed again with underscores.
    EXPECT_EQ(Convert(E + "-1\x0e" "ab\n"), E + "&d3D" + E + "&fS" + setup + font + "ab" + close + E + "&f1S" +
                                                 E + "&fS" + setup + font + "__" + close + "\n");
    // A proportional font cannot be printed wide.
    EXPECT_EQ(Convert(E + "P" + B({1}) + "\x0e" "ab\r"), E + "(s1p11vsb24580Tab\r");
    EXPECT_NE(session_.Log().find("PPDS Wide printing proporional fonts not supported"), std::string::npos);
}

TEST_F(Ppds, TextRunsOfAnyLength) {
    std::string text;
    // 300 letters are more than the 253 bytes one pass takes from a text run, so the run is split
    // over passes and has to come out whole. The zero byte put in at 100 must vanish without a
    // trace.
    for (int i = 0; i < 300; ++i) text += static_cast<char>('a' + i % 26);
    std::string job = text;
    job.insert(100, 1, '\0');
    EXPECT_EQ(Convert(job), text);
}

TEST_F(Ppds, RasterGraphics) {
    // 7 is the header length that is accepted; then come both resolutions, high byte first, 0x012C
    // being 300, and 2 bytes a row. These are eight bytes, so a command length of 14 leaves six
    // for data, which is three rows, and 13 leaves five, with a last row of one byte.
    const std::string header = B({7, 0x01, 0x2C, 0x01, 0x2C, 0, 2, 0});
    EXPECT_EQ(Convert(E + "[h" + B({14, 0}) + header + "ABCDEFx"),
              E + "*t300R" + E + "&u600D" + E + "*r1A" + E + "*b2WAB" + E + "*b2WCD" + E + "*b2WEF" + E + "*rBx");
    // A last row that is short is written with its own length.
    EXPECT_EQ(Convert(E + "[h" + B({13, 0}) + header + "ABCDEx"),
              E + "*t300R" + E + "&u600D" + E + "*r1A" + E + "*b2WAB" + E + "*b2WCD" + E + "*b1WE" + E + "*rBx");
    // 0x0096 is 150, a resolution that is refused. The whole command is still consumed, its data
    // included, or "AB" would show up as text.
    EXPECT_EQ(Convert(E + "[h" + B({10, 0}) + B({7, 0x00, 0x96, 0x01, 0x2C, 0, 2, 0}) + "AB" + "x"), "x");
    EXPECT_NE(session_.Log().find("PPDS graphics resolution not 300"), std::string::npos);
    EXPECT_EQ(Convert(E + "[h" + B({4, 0}) + B({6, 0, 0, 0}) + "x"), "x");
    EXPECT_NE(session_.Log().find("PPDS graphics header len wrong"), std::string::npos);
}

TEST_F(Ppds, BitImages) {
    // Three columns at ten dots each are 30 dots, so four bytes a row. The top pin is set in the
    // first and third column: dots 0-9 and 20-29, FF C0 0F FC. The other pins are set in the third
    // column alone.
    std::string expected = E + "&u600D" + E + "*t600R" + E + "&fS" + E + "*bM" + E + "*r1A";
    for (int bit = 7; bit >= 0; --bit) {
        expected += E + "*b4W" + (bit == 7 ? B({0xFF, 0xC0, 0x0F, 0xFC}) : B({0x00, 0x00, 0x0F, 0xFC}));
        expected += E + "*b3M";
        // Each pin is sent once in full. In compression method 3 an empty row repeats the one
        // above it, so eight of them make the pin nine rows high at 600 dots per inch; ESC *bM
        // then returns to plain rows for the next pin.
        for (int r = 0; r < 8; ++r) expected += E + "*bW";
        expected += E + "*bM";
    }
    expected += E + "*rC" + E + "&f1S" + E + "*p+30X";
    EXPECT_EQ(Convert(kQuiet + E + "K" + B({3, 0, 0x80, 0x00, 0xFF}) + "x"), expected + "x");
    // ESC Z: 2.5 dots a column, three dots each.
    const std::string z = Convert(kQuiet + E + "Z" + B({2, 0, 0x01, 0x01}));
    EXPECT_NE(z.find(E + "*b1W" + B({0xF8})), std::string::npos) << "bottom pin: dots 0-2 and 2-4";
    EXPECT_NE(z.find(E + "*p+5X"), std::string::npos);
}

// Every pin of every column, whatever group of columns it falls in: each
// pin's row against the dots drawn one by one (column k: ceil(f) dots from
// k * f, cut at the row's end).
TEST_F(Ppds, BitImageDotsOfEveryColumn) {
    // f is the width of a column in dots. This type hides the table row type of the same name
    // inside the test.
    struct Case {
        char command;
        double f;
    };
    for (const Case c : {Case{'K', 10.0}, Case{'L', 5.0}, Case{'Z', 2.5}}) {
        // Counts around the blocks of sixteen columns and their tails.
        for (const int n : {1, 7, 8, 9, 13, 16, 17, 29, 32, 33, 64, 100}) {
            // The third group of eight columns blank: the groups around it
            // are drawn whole.
            std::string columns;
            // The count goes into one byte of the command, so n must stay below 256. The
            // multiplication spreads the set pins over the columns; with k / 8 == 2, columns 16 to
            // 23 are blank.
            for (int k = 0; k < n; ++k) columns += static_cast<char>(k / 8 == 2 ? 0 : (k * 73 + 41) & 0xFF);
            const std::string out = Convert(kQuiet + E + c.command + B({n, 0}) + columns);
            // The division is cut to whole bytes, so half a dot at the end can be lost: 13 columns
            // of 2.5 dots are 32.5, plus 7 is 39.5, and that gives 4 bytes or 32 dots.
            const int width = static_cast<int>((n * c.f + 7) / 8);
            const std::string head = E + "*b" + std::to_string(width) + "W";
            std::size_t at = 0;
            for (int bit = 7; bit >= 0; --bit) {
                std::string row(static_cast<std::size_t>(width), '\0');
                for (int k = 0; k < n; ++k) {
                    if ((static_cast<unsigned char>(columns[k]) & (1 << bit)) == 0) continue;
                    // At 2.5 dots a column three dots are drawn from the start rounded down, so
                    // column 0 covers dots 0-2 and column 1 dots 2-4, sharing dot 2 instead of
                    // leaving a gap.
                    for (int j = 0; j < static_cast<int>(std::ceil(c.f)); ++j) {
                        const int dot = static_cast<int>(k * c.f) + j;
                        // Drops what lies beyond the row: with 13 columns of 2.5 dots the last one
                        // starts at dot 30 and would draw dot 32, but the row ends at 31. Without
                        // the test the write would leave the string.
                        if (dot < width * 8) row[dot / 8] = static_cast<char>(row[dot / 8] | (0x80 >> (dot % 8)));
                    }
                }
                // The search goes on from the row before, so the matches follow the pins from top
                // to bottom. The repeat rows have no byte count and do not match.
                at = out.find(head, at);
                ASSERT_NE(at, std::string::npos) << c.command << " " << n << " pin " << 7 - bit;
                at += head.size();
                EXPECT_EQ(out.substr(at, row.size()), row) << c.command << " " << n << " pin " << 7 - bit;
            }
        }
    }
}

// An image wider than the buffer is collected over several calls.
TEST_F(Ppds, BitImagesLargerThanTheBuffer) {
    std::string columns(3000, '\x80');
    // 0xB8, 0x0B is 3000, low byte first. At five dots a column that makes 15000 dots, or 1875
    // bytes a row, nearly twice the buffer of 1000, so both the input and the output are spread
    // over several calls.
    const std::string out = Convert(kQuiet + E + "L" + B({0xB8, 0x0B}) + columns + "x", "", 1000, 1000);
    const std::size_t row = out.find(E + "*b1875W");
    ASSERT_NE(row, std::string::npos);
    EXPECT_EQ(out.substr(row + 8, 1875), std::string(1875, '\xFF'));
    const std::string tail = E + "*p+15000Xx";
    EXPECT_EQ(out.substr(out.size() - tail.size()), tail);
}

TEST_F(Ppds, OkiBarcodes) {
    const std::string define39 = E + "\x10" "A" + B({2, 2, 0});
    // The bars are a secondary font: SO switches to it and SI back, and the vertical move in front
    // is undone behind, so that text goes on where it stood. The setting takes the asterisks off
    // the data.
    EXPECT_EQ(Convert(define39 + E + "\x10" "B" + B({5}) + "*ABC*", "PPDS_BARCODEREMOVESTARTSTOP=3\n"),
              E + "&a-100.00V\x0e" + E + ")s1p102h-60.00v21,62s21,62b24672TABC\x0f" + E + "&a+100.00V");
    // "@" at the end: the next typeface, p grows by 100.
    EXPECT_EQ(Convert(define39 + E + "\x10" "B" + B({4}) + "ABC@"),
              E + "&a-100.00V\x0e" + E + ")s101p102h-60.00v21,62s21,62b24673TABC\x0f" + E + "&a+100.00V");
    EXPECT_EQ(Convert(define39 + E + "\x10" "B" + B({3}) + "   x"), "x") << "spaces only: nothing";
    EXPECT_EQ(Convert(E + "\x10" "B" + B({3}) + "ABCx"), "x") << "no definition";
    // Code 128 with its height in lines, module by the width.
    EXPECT_EQ(Convert(E + "\x10" "A" + B({5, 2, '0', 1, 2, 2}) + E + "\x10" "B" + B({2}) + "12"),
              E + "&a-100.00V\x0e" + E + ")s1p102h-0.50v14,28,42,56s14,28,42,56b24700T12\x0f" + E + "&a+100.00V");
    // An unknown type uses up the command without its two parameters. They are read on as controls
    // of value 9, which is a tab and dropped, so the x is all that is left.
    EXPECT_EQ(Convert(E + "\x10" "A" + B({2, 9, 9}) + "x"), "x") << "the parameters follow as data";
    EXPECT_NE(session_.Log().find("Unknown OKI barcode type"), std::string::npos);
    // Horizontal position: 24 units at 10 pitch are 72 decipoints.
    EXPECT_EQ(Convert(E + "\x10@" + B({6, 1, 0, 0, 0, 2, 4})), E + "&a+72.00H");
    EXPECT_EQ(Convert(E + "\x10@" + B({6, 0, 1, 0, 0, 2, 4})), E + "&a-72.00H");
    // A length of 2 is too short for a position: the command and its bytes are consumed, and
    // nothing is written.
    EXPECT_EQ(Convert(E + "\x10@" + B({2, 0, 0}) + "x"), "x");
}

// Builds the definition that a following ESC [ p uses. The height is the one value of two bytes,
// low byte first: 2160 is 0x70, 0x08.
std::string IbmDefinition(int type, int width, int ratio, int height, int flags) {
    return E + "[f" + B({6, 0, type, width, ratio, height & 0xFF, height >> 8, flags});
}

TEST_F(Ppds, IbmBarcodes) {
    // Height 2160 divided by 30 is 72 points, and the move is that height in decipoints less 20:
    // 700, undone behind the data. For 720 below it is 24 points and 220. The first data byte
    // names the subset, and the bytes after it go out as transparent data behind their count, ESC
    // &p1X.
    EXPECT_EQ(Convert(IbmDefinition(186, 2, 3, 2160, 1) + E + "[p" + B({2, 0, 'B', 31})),
              E + "&a+700.00V\x0e" + E + ")s4p300h72.00v7,14,21,28s7,14,21,28b24702T" + E + "&p1X\x81\x0f" + E +
                  "&a-700.00V");
    // Subset switches change how the bytes after them are read.
    EXPECT_EQ(Convert(IbmDefinition(186, 1, 3, 2160, 3) + E + "[p" + B({4, 0, 'A', 100, 31, 60})),
              E + "&a+700.00V\x0e" + E + ")s1p300h72.00v10,20,30,40s10,20,30,40b24701T" + E + "&p3X" +
                  B({134, 129, 60}) + "\x0f" + E + "&a-700.00V");
    // A height of 0 gives 12 points and no vertical move. Of the eight digits handed in, seven are
    // printed.
    const std::string postnet = Convert(IbmDefinition(185, 2, 3, 0, 0) + E + "[p" + B({8, 0}) + "12345678");
    EXPECT_EQ(postnet, E + "&a+0.00V\x0e" + E + ")s4p300h12.00v7,14,21,28s7,14,21,28b24771T1234567\x0f" + E +
                           "&a-0.00V");
    // Code 39 by any other type, with its check digit flag.
    EXPECT_EQ(Convert(IbmDefinition(181, 3, 3, 720, 1) + E + "[p" + B({3, 0}) + "AB1"),
              E + "&a+220.00V\x0e" + E + ")s4p300h24.00v9,27,45,63s9,27,45,63b24671TAB1\x0f" + E + "&a-220.00V");
    // X names no subset, so no bars are written, and the data bytes go on as plain text.
    EXPECT_EQ(Convert(IbmDefinition(186, 2, 3, 2160, 1) + E + "[p" + B({2, 0, 'X', 'Y'})), "XY");
    EXPECT_EQ(Convert(E + "[p" + B({0, 0}) + "x"), "x");
    EXPECT_EQ(Convert(E + "[f" + B({5, 0}) + "x"), "x");
}

// A command cut by the end of a buffer waits for the rest: wherever the first
// buffer ends, the output is the same.
TEST_F(Ppds, CommandsCutAnywhere) {
    const std::string jobs[] = {
        "x" + E + "[Q" + B({6, 0, 0, 3, 0, 10, 0, 20}) + "y",
        "x" + E + "X" + B({5, 80}) + "y",
        "x" + E + "&fS" + E + "&a20000H" + E + ")s-1985Z" + E + "&f1Sy",
        "x" + E + "[h" + B({10, 0, 7, 0x01, 0x2C, 0x01, 0x2C, 0, 2, 0}) + "ABy",
        "x" + kQuiet + E + "K" + B({2, 0, 0x80, 0x01}) + "y",
        "x" + E + "\x10" "A" + B({2, 2, 0}) + E + "\x10" "B" + B({3}) + "ABCy",
        "x" + IbmDefinition(186, 2, 3, 2160, 1) + E + "[p" + B({2, 0, 'B', 31}) + "y",
        "x" + FontByName("Courier-Bold", "12") + "y",
        "x\x0e" "ab\ry",
        "x" + E + "[K" + B({3, 0, 6, '1', 2}) + "ab" + E + "[K" + B({3, 0, 6, '1', 1}) + "y",
    };
    for (const std::string& job : jobs) {
        const std::string whole = Convert(job);
        // The uncut run is the reference, so the rows need no expected output of their own. Just
        // the first buffer is small: it ends inside the job at each position from behind the
        // second byte on, and the rest arrives at full size.
        for (std::uint32_t cut = 2; cut < job.size(); ++cut) EXPECT_EQ(Convert(job, "", cut), whole) << cut;
    }
}

TEST_F(Ppds, AtTheEndTheEmulationEndsItself) {
    EXPECT_EQ(Convert("abc"), "abc");
    // The end of the input switches the emulation off and starts its state again, so nothing from
    // this job carries over into the next.
    EXPECT_FALSE(SwitchedOn());
    EXPECT_EQ(PPDS().FirstCall, 1) << "Exit ran, and Init with it";
}

// The command converters on their own, on spans of bytes with a fresh state:
// what one pass writes and how many bytes it uses, with the scales at 100 as
// the first call leaves them when nothing is configured.
class PpdsConverter : public ::testing::Test {
protected:
    void SetUp() override {
        InitPPDS();
        EmulationsParse().PPDS_ENABLE = 1;
        // Marks the first call as done, so a pass converts at once instead of depending on a
        // configured section or on what the first buffer looks like.
        PPDS().FirstCall = 0;
        PPDS().XScale = 100.0f;
        PPDS().YScale = 100.0f;
        ppds::Call().capacity = 4096;
    }
    void TearDown() override { ExitPPDS(); }

    using Result = std::pair<std::string, std::uint32_t>;
    // Runs a single pass and returns its output with the number of input bytes used. The state
    // stays between passes of one test, so a later pass can depend on an earlier one. The output
    // is copied into the string before its buffer is freed.
    static Result Pass(const std::string& data) {
        const auto out = std::make_unique<ppds::PassOut>();
        const std::uint32_t used = ppds::ControlOrText(
            std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(data.data()), data.size()), *out);
        return {std::string(reinterpret_cast<const char*>(out->Data()), out->Size()), used};
    }

    test::StateRecords records_;
};

// A pass's output holds kCapacity bytes: single bytes fill it to the last
// place, and what comes after is cut, byte or span.
TEST(PpdsPassOut, SingleBytesStopAtTheCapacity) {
    const auto out = std::make_unique<ppds::PassOut>();
    // Two bytes more than fit. The last place must still hold the value written there first, which
    // shows that the surplus bytes neither overwrote it nor counted.
    for (std::uint32_t i = 0; i < ppds::PassOut::kCapacity + 2; ++i) out->Byte(static_cast<std::uint8_t>(i));
    ASSERT_EQ(out->Size(), ppds::PassOut::kCapacity);
    EXPECT_EQ(out->Data()[ppds::PassOut::kCapacity - 1], static_cast<std::uint8_t>(ppds::PassOut::kCapacity - 1));
    out->Put("more");
    EXPECT_EQ(out->Size(), ppds::PassOut::kCapacity);
    EXPECT_EQ(out->Room(), 0u);
}

TEST_F(PpdsConverter, TextRunsAndControls) {
    EXPECT_EQ(Pass(B({'a', 'b', 0, 'c', '\r', 'd'})), Result("abc", 4)) << "zero bytes dropped, up to the CR";
    EXPECT_EQ(Pass(std::string(300, 'x')), Result(std::string(253, 'x'), 253));
    EXPECT_EQ(Pass("\ntext"), Result("\n", 1));
    // Line spacing changed without output shows at the next form feed.
    EXPECT_EQ(Pass(E + "A" + B({36})), Result("", 3));
    // The ESC A pass above used its three bytes and wrote nothing. Its 36/72 inch, which is 24
    // forty-eighths, comes out here.
    EXPECT_EQ(Pass("\f"), Result(E + "&l0H" + E + "&l24.000C", 1));
    EXPECT_EQ(Pass(E + "3" + B({48})), Result(E + "&l0.960C", 3));
    // A control not in the table, with the check on, asks to switch off.
    EXPECT_EQ(Pass("\x10" "abc"), Result("", 0));
    EXPECT_TRUE(ppds::Call().exitRequested);
}

TEST_F(PpdsConverter, PositionsAddTheMovesTheStateKeeps) {
    EXPECT_EQ(Pass(E + "d" + B({10, 0}) + "x"), Result(E + "&a+30H", 4));
    // Eleven bytes are used: ESC [ Q, two for the length and six of data. The x is left for the
    // next pass. 0x01, 0x2C is 300.
    EXPECT_EQ(Pass(E + "[Q" + B({6, 0, 2, 3, 0x01, 0x2C, 0, 100}) + "x"), Result(E + "&a300.0h100.0V", 11));
    // A move kept in the state is added to the next relative one: 5 + 10 gives +15.0h.
    PPDS().XMove = 5.0f;
    EXPECT_EQ(Pass(E + "[Q" + B({6, 0, 0, 3, 0, 10, 0, 20})), Result(E + "&a+15.0h+20.0V", 11));
}

// ESC K, two columns at 10 dots each: three bytes a row; the top pin of the
// first column draws dots 0-9, the bottom pin of the second dots 10-19.
TEST_F(PpdsConverter, ABitImageGoesOutAfterItsRasterStart) {
    EXPECT_EQ(Pass(E + "K" + B({2, 0, 0x80, 0x01}) + "x"),
              Result(E + "&u600D" + E + "*t600R" + E + "&fS" + E + "*bM" + E + "*r1A", 6));
    std::string expected;
    for (int bit = 7; bit >= 0; --bit) {
        expected += E + "*b3W" + (bit == 7 ? B({0xFF, 0xC0, 0}) : bit == 0 ? B({0, 0x3F, 0xF0}) : B({0, 0, 0}));
        expected += E + "*b3M";
        for (int r = 0; r < 8; ++r) expected += E + "*bW";
        expected += E + "*bM";
    }
    expected += E + "*rC" + E + "&f1S" + E + "*p+20X";
    // The pass returned just the raster start; the rows wait in the state's PendingOutput. HeapLen
    // is their length, needed because the rows contain zero bytes.
    const DataBuffer* d = PPDS().PendingOutput;
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(d->Data), d->HeapLen), expected);
}

}  // namespace
}  // namespace qor
