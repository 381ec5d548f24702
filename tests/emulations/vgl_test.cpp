// The Printronix VGL emulation on whole inputs: each command's PCL, text as
// HP-GL/2 labels or in a PCL font, skip mode, data that are not VGL, and the
// same output wherever the buffers end.
#include "emulations/vgl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulations/emulation_readers.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "support/emulation_converter.h"
#include "support/input_session.h"
#include "support/state_fixture.h"
#include "triggers/input_search_stage.h"

namespace qor {
namespace {

const std::string E = "\x1b";

// The label of a text run at the character size of ^M0101 (width 1.0,
// height 120) and the standard typeface.
std::string Label(const std::string& text, const std::string& si = "SI0.210,0.423;") {
    return E + "&a+120.0V" + E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;" + si + "DT\x03;LB" + text + "\x03;" + E +
           "%1A" + E + "&a-120.0V";
}

class Vgl : public ::testing::Test {
protected:
    void SetUp() override { IoParse().MAX_READBUFFER = 4096; }
    void TearDown() override { ExitPrintronix_VGL(); }

    // The job's data as the front end would get them: through the reader
    // while it is switched on, then from the raw reader. Every call is given
    // capacity bytes.
    std::string Run(const std::string& input, std::uint32_t capacity = 4096, const std::string& ini = "") {
        ExitPrintronix_VGL();
        if (!ini.empty()) session_.Ini(ini);
        session_.Input(input);
        SetFirstBlockReadOfJob(0);
        EmulationsParse().PRINTRONIXEMULATION_VGL = 1;
        std::string all;
        calls_.clear();
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<std::uint8_t> buffer(capacity + 1, 0xEE);
            std::uint32_t n = 0;
            if (EmulationsParse().PRINTRONIXEMULATION_VGL == 1) {
                n = GetNext_VGL_DataFromInput(&JobEmulationStage().Source(), buffer.data(), capacity, 0);
            } else {
                const std::int32_t r = GetNextDataFromInput(buffer.data(), capacity);
                n = r > 0 ? static_cast<std::uint32_t>(r) : 0;
            }
            EXPECT_EQ(buffer[capacity], 0xEE) << "written beyond the buffer";
            if (n == 0) break;
            calls_.emplace_back(reinterpret_cast<const char*>(buffer.data()), n);
            all += calls_.back();
        }
        return all;
    }

    test::InputSession session_;
    std::vector<std::string> calls_;
};

TEST_F(Vgl, CommandsBecomeTheirPcl) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    const Case cases[] = {
        {"position and text as a label", "^M0101^J00500\r\nABC\r\n", E + "&a360.0V" + Label("ABC")},
        {"a text line loses its leading blanks", "^M0101^/   AB C\r\n", Label("AB C")},
        {"^M0001 and ^J00720", "^M0001^J00720", E + "&a518.4V"},
        {"^M with a vertical position behind it", "^M0101015", E + "&a122.0V"},
        {"rectangle", "^LS01010505", E + "*c730.0h3650.0v0P"},
        {"^R makes the fill white", "^R^LS01010505^-", E + "*c730.0h3650.0v1P"},
        {"^R twice makes it black again", "^R^R^LS01010505", E + "*c730.0h3650.0v0P"},
        {"box", "^LB0100020012",
         E + "&fS" + E + "*c720.0h10.0v0p1440.0v20.0h0P" + E + "&a+720.0H" + E + "*c1440.0v20.0h0P" + E +
             "&a-720.0h+1430.0V" + E + "*c720.0h10.0v0P" + E + "&f1S"},
        {"barcode", "^M0101^BBB123^G",
         E + "&a+120.0V" + E + "(s4p105h12.0v9,18s9,18b24670T123" + E + "&a-120.0V" + E + "(10U" + E +
             "(sp10hsb4099T"},
        {"barcode turned", "^M0101^CYx42^G",
         E + "&a90P" + E + "&a+120.0V" + E + "(s4p100h12.0v9,27s9,27b24670T42" + E + "&a-120.0V" + E + "(10U" + E +
             "(sp10hsb4099T" + E + "&aP"},
        {"tab", "^T0105", E + "&a770.0H"},
        {"tab without a digit", "^T^J00100", E + "&a72.0V"},
        {"line control", "^F^*^+^-^O^-^*^+", "\n\t\r"},
        {"^PN ends line control", "^F^PN^-^*", ""},
        {"skip mode", "^Xjunk ^J00100 more^A^J00500", E + "&a360.0V"},
        {"commands without output", "^KF^DCC1234^IF1XX0^ISTATUS^-^IOP^ILxxxx^IPEXP,0001002^G^A^J00100",
         E + "&a72.0V"},
        {"IFONT selects a PCL font", "^IFONT,S,10^GABC", E + "&a+160.0V" + E + "(s0p10.0hsb104TABC" + E + "&a-160.0V"},
        {"IFONT size as a label", "^IFONT,S,2^GA", E + "&a+100.0V" + E +
             "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.175,0.353;DT\x03;LBA\x03;" + E + "%1A" + E + "&a-100.0V"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Run(c.input), c.expected) << c.name;
        EXPECT_EQ(EmulationsParse().PRINTRONIXEMULATION_VGL, 0) << c.name << ": off at the end of the input";
    }
}

TEST_F(Vgl, ThousandthsMode) {
    // IF1XX0: positions in thousandths of an inch; ^M reads three-digit
    // heights and widths; text in a PCL font is not moved.
    EXPECT_EQ(Run("^IF1XX0^J01000^T00500^LS0100002000^LB0100002000010020"),
              E + "&a720.0V" + E + "&a360.0H" + E + "*c720.0h1440.0v0P" + E + "&fS" + E +
                  "*c720.0h7.2v0p1440.0v14.4h0P" + E + "&a+720.0H" + E + "*c1440.0v14.4h0P" + E +
                  "&a-720.0h+1432.8V" + E + "*c720.0h7.2v0P" + E + "&f1S");
    EXPECT_EQ(Run("^IF0XX0^IFONT,S,11^GAB"), E + "(s0p10.0hsb110TAB");
    // ^M in thousandths: height 100 x 0.072 x 72, width 050 x 0.072, then a
    // position of 01000 thousandths.
    EXPECT_EQ(Run("^IF0XX0^M10005001000X"), E + "&a720.0V" + E + "&a+518.4V" + E +
                                                "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.756,1.829;DT\x03;LBX\x03;" +
                                                E + "%1A" + E + "&a-518.4V");
}

TEST_F(Vgl, SettingsScalesAndFontKeys) {
    const std::string ini =
        "[PRINTRONIX]\nPR_HORSCALE=50\nPR_VERSCALE=50\nPR_PAGEINIT=\\x1BE\nPR_INIT=<init>\n"
        "VGL_STD_FONTSTROKE=3\nSM00012=\\x1B(s1p12v0s3b4148T\nSM00042x=<raw>\n";
    // The init text comes in front of the first output; scales act on
    // positions, rectangles, labels and barcodes.
    EXPECT_EQ(Run("^J00500^LS01010505^,", 4096, ini),
              "<init>" + E + "&a180.0V" + E + "*c365.0h1825.0v0P" + E + "&l0H" + E + "E");
    EXPECT_EQ(Run("^M0101^BBB1^G", 4096, ini),
              "<init>" + E + "&a+60.0V" + E + "(s4p105h6.0v4,8s4,8b24670T1" + E + "&a-60.0V" + E + "(10U" + E +
                  "(sp10hsb4099T");
    EXPECT_EQ(Run("^M0101^/A", 4096, ini),
              "<init>" + E + "&a+60.0V" + E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,3,7,4099;SI0.105,0.212;DT\x03;LBA\x03;" +
                  E + "%1A" + E + "&a-60.0V");
    // ^SM00012: the configured font, its height at the vertical scale; the
    // text in it proportional, rescaled by the smaller scale.
    EXPECT_EQ(Run("^SM00012AB", 4096, ini),
              "<init>" + E + "&a+30.0V" + E + "(s1p3.0v0s3b4148TAB" + E + "&a-30.0V");
    EXPECT_EQ(Run("^SM00042x^J00100", 4096, ini), "<init><raw>" + E + "&a36.0V");
}

TEST_F(Vgl, DataThatAreNotVglPassUnchanged) {
    EXPECT_EQ(Run("HELLO ^J00500"), "HELLO ^J00500");
    EXPECT_EQ(EmulationsParse().PRINTRONIXEMULATION_VGL, 0);
    EXPECT_NE(session_.Log().find("unknown Printronix command HELLO"), std::string::npos);
    // After a converted command: the unknown one and all behind it go on as
    // they are, also what was read into the emulation beyond one buffer.
    std::string tail;
    for (int i = 0; i < 300; ++i) tail += "line " + std::to_string(i) + "\r\n";
    EXPECT_EQ(Run("^J00500^Qabc " + tail, 64), E + "&a360.0V" + "^Qabc " + tail);
    EXPECT_EQ(Run("^J00500^IFONT,S,9^GAB"), E + "&a360.0V" + "^IFONT,S,9^GAB") << "a font not in the table";
    EXPECT_EQ(Run("^M0101^BBB123 no end"), "^BBB123 no end") << "a barcode without ^G";
    EXPECT_EQ(Run("^J00500^O-"), E + "&a360.0V" + "^O-") << "a malformed ^O";
}

// The output of the call that gives up can be longer than the buffer (the
// init text in front of the data): what does not fit is not left with the
// emulation, which is called no more, but goes back to the raw reader.
TEST_F(Vgl, NothingIsLeftWithTheEmulationWhenItGivesUp) {
    const std::string init(200, 'i');
    const std::string job = "HELLO this is no VGL, " + std::string(300, 'x');
    EXPECT_EQ(Run(job, 64, "[PRINTRONIX]\nPR_INIT=" + init + "\n"), init + job);
    EXPECT_EQ(calls_.front().size(), 64u);
    // Init text and a whole buffer of data do not fit the output of a call.
    IoParse().MAX_READBUFFER = 16384;
    const std::string big = "HELLO" + std::string(20000, 'y');
    EXPECT_EQ(Run(big, 16384, "[PRINTRONIX]\nPR_INIT=" + std::string(400, 'i') + "\n"), std::string(400, 'i') + big);
}

TEST_F(Vgl, ACommandCutAtTheEndOfTheInputPassesOn) {
    EXPECT_EQ(Run("^J00500^LS0101"), E + "&a360.0V" + "^LS0101");
}

// Wherever a buffer ends, the output is the same: a command cut by the end of
// the buffer waits for the rest of it, and commands without output are passed
// over within the same call.
TEST_F(Vgl, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    const std::string job =
        "^M0101^J00500\r\nAB\r\n^R^LS01010505^-^R^LB0100020012^F^*^O^-^T0105^Xskip^A^BBB12^G"
        "^IFONT,S,10^GXY^ISTATUS^-^M0001^CTB34^G^IPEXP,0001002^G^,";
    const std::string expected = Run(job);
    ASSERT_NE(expected.find("24670T34"), std::string::npos) << expected;
    for (std::uint32_t capacity : {16u, 23u, 32u}) {
        for (std::uint32_t shift = 0; shift < capacity; ++shift) {
            const std::string shifted = "^J00100" + std::string(shift, ' ') + job;
            EXPECT_EQ(Run(shifted, capacity), E + "&a72.0V" + expected) << capacity << " " << shift;
        }
    }
}

TEST_F(Vgl, FieldReaders) {
    const auto* p = reinterpret_cast<const std::uint8_t*>("01234^");
    EXPECT_FLOAT_EQ(PX_VGL_Get5Bytes1000Inch(p), 1234 * 0.72f);
    EXPECT_FLOAT_EQ(PX_VGL_Get3Bytes1000Inch(p), 12 * 0.072f);
    EXPECT_EQ(PX_VGL_GetPos3BytesPlusOne(p), 12 * 72 + 30);
    EXPECT_EQ(PX_VGL_GetPos2BytesPlusOne(p), 1 * 72 + 20);
    EXPECT_EQ(PX_VGL_Get5Bytes1000Inch(p + 5), 0.0f) << "a field at the command character";
}

// The converter on its own, on spans of bytes with a fresh state: the output
// of the commands up to the first that writes, the bytes used, and what the
// state keeps from one span to the next.
class VglConverter : public ::testing::Test {
protected:
    void SetUp() override {
        InitPrintronix_VGL();
        EmulationsParse().PRINTRONIXEMULATION_VGL = 1;
    }
    void TearDown() override { ExitPrintronix_VGL(); }

    using Result = test::ConverterResult;
    static Result Pass(const std::string& data, bool more = false) {
        return test::RunConverter(
            [more](std::span<const std::uint8_t> bytes, EmulationOutput& out) {
                return ConvertPrintronix_VGLData(bytes, more, out);
            },
            data);
    }

    test::StateRecords records_;
};

TEST_F(VglConverter, TheStateCarriesSizesModesAndTheFillFromSpanToSpan) {
    // ^M0101 (width 1.0, height 120) writes nothing: the pass goes on to ^J,
    // 500 thousandths of an inch down.
    EXPECT_EQ(Pass("^M0101^J00500"), Result(E + "&a360.0V", 13));
    EXPECT_EQ(Printronix_VGL().TextMode, 1);
    EXPECT_EQ(Pass("ABC"), Result(Label("ABC"), 3));
    EXPECT_EQ(Pass("^R"), Result("", 2));
    EXPECT_EQ(Printronix_VGL().Fill, '1');
    EXPECT_EQ(Pass("^R"), Result("", 2));
    EXPECT_EQ(Printronix_VGL().Fill, '0');
    // Skip mode lasts across spans up to ^A.
    EXPECT_EQ(Pass("^Xjunk"), Result("", 6));
    EXPECT_EQ(Pass("more^A^,"), Result(E + "&l0H", 8));
    EXPECT_EQ(EmulationsParse().PRINTRONIXEMULATION_VGL, 1);
}

TEST_F(VglConverter, ACutCommandWaitsAndDataThatAreNotVglSwitchItOff) {
    EXPECT_EQ(Pass("^J005", true), Result("", 0));
    EXPECT_EQ(EmulationsParse().PRINTRONIXEMULATION_VGL, 1);
    EXPECT_EQ(Pass("HELLO"), Result("HELLO", 5));
    EXPECT_EQ(EmulationsParse().PRINTRONIXEMULATION_VGL, 0);
}

}  // namespace
}  // namespace qor
