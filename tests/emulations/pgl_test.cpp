// The PGL emulation's pieces: command lines and their split, positions,
// lines and boxes, text fields, fonts, barcode requests, page placement and
// logo rows, each on the emulation's state without a job around it.
#include "emulations/pgl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "support/emulation_converter.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";

class Pgl : public ::testing::Test {
protected:
    void SetUp() override { InitPrintronix_PGL(); }
    void TearDown() override { ExitPrintronix_PGL(); }

    // Converts command lines (without their command character) one after the
    // other and returns what they wrote together.
    std::string Lines(const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines) {
            std::vector<char> line(l.begin(), l.end());
            line.push_back('\0');
            PglOut out;
            bool unknown = false;
            const PglStep step = ConvertPGLLine(line.data(), out, unknown);
            EXPECT_FALSE(unknown) << l;
            EXPECT_NE(step, PglStep::kGiveUp) << l;
            all += out.text;
        }
        return all;
    }

    test::StateRecords records_;
    Printronix_PGLState& p_ = Printronix_PGL();
};

TEST_F(Pgl, CharPosConvertionAddsDotsAsFractionsOfALineOrColumn) {
    struct Case {
        const char* text;
        std::uint8_t vertical;
        float value;
    } const cases[] = {
        {"10.6", 1, 10.5f}, {"3.3", 0, 3.5f}, {"3.6", 0, 3.1f}, {"5.6", 1, 5.5f},
        {"7;99", 1, 7.0f},  {"2.30", 0, 2.5f},  // 30 dots / 6 = 5 -> 0.5
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CharPosConvertion(c.text, c.vertical), c.value) << c.text;
}

TEST_F(Pgl, SmallHelpers) {
    char t[] = "  a b  ";
    EXPECT_STREQ(TrimString(t), "a b");
    EXPECT_EQ(GetOnOff("ON"), 1);
    EXPECT_EQ(GetOnOff("on"), 0);
    EXPECT_EQ(GetOnOff("3"), 3);
    EXPECT_EQ(PGL_CheckSum("  cd"), 1);
    EXPECT_EQ(PGL_CheckSum("C"), 0);
    EXPECT_EQ(PGL_AddON(" +5"), 5);
    EXPECT_EQ(PGL_AddON("5"), 0);
    PglOut out;
    EXPECT_EQ(LineCommandFound("^LF", 0, out), 3u);
    EXPECT_TRUE(out.Empty());
    EXPECT_EQ(LineCommandFound("SFON", 0, out), 5u);
    EXPECT_EQ(p_.LineCommandsOn, 1);
    EXPECT_EQ(LineCommandFound("FF", 1, out), 3u);
    EXPECT_EQ(out.text, "\f");
    EXPECT_EQ(LineCommandFound("SFOFF", 0, out), 6u);
    EXPECT_EQ(LineCommandFound("XY", 1, out), 0u);
}

// The line is split before a further command character, except inside a
// delimited text at its end; the read position stands on the split character.
TEST_F(Pgl, CommandLineSplit) {
    struct Case {
        const char* data;
        const char* line;
        std::uint32_t position;
    } const cases[] = {
        {"DENSITY;12^EXECUTE;F1\r\n", "DENSITY;12", 10},
        {"10;5;1;1;\\A^B\\\n", "10;5;1;1;\\A^B\\", 14},
        {"  AB ^C  \n", "AB", 5},  // blanks trimmed: the position still finds the '^'
        {"NORMAL", "NORMAL", 6},
    };
    for (const Case& c : cases) {
        char line[16384];
        std::uint32_t pos = 0;
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.data);
        GetPGLCommandLine(&pos, static_cast<std::uint32_t>(std::strlen(c.data)), line, data);
        EXPECT_STREQ(line, c.line) << c.data;
        EXPECT_EQ(pos, c.position) << c.data;
    }
}

// A line ends at its first CR or LF, whichever comes first, searched past the
// 64 bytes looked at in one step; a line without either runs to the end.
TEST_F(Pgl, LineEnds) {
    const std::string longLine = std::string(70, 'a') + "\r" + std::string(60, 'b') + "\n";
    struct Case {
        std::string data;
        std::uint32_t from, end;
    } const cases[] = {
        {"AB\r\nC", 0, 2}, {"AB\n\rC", 0, 2},   {"ABC", 0, 3},        {"AB\nC", 3, 4},
        {"AB", 2, 2},       {"AB", 5, 5},         {longLine, 0, 70},    {longLine, 71, 131},
        {std::string(64, 'x') + "\n", 0, 64},    {std::string(200, 'x'), 10, 200},
    };
    for (const Case& c : cases) {
        const auto* data = reinterpret_cast<const std::uint8_t*>(c.data.data());
        EXPECT_EQ(PglLineEnd(data, c.from, static_cast<std::uint32_t>(c.data.size())), c.end)
            << c.data << " " << c.from;
    }
    // A command line longer than the room is cut there, and read on from there.
    const std::string huge(20000, 'x');
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(huge.data());
    std::vector<char> line(16384);
    std::uint32_t pos = 0;
    GetPGLCommandLine(&pos, static_cast<std::uint32_t>(huge.size()), line.data(), bytes);
    EXPECT_EQ(pos, 16383u);
    EXPECT_EQ(std::strlen(line.data()), 16383u);
    // A read position behind the data reads nothing and stays.
    pos = 30;
    GetPGLCommandLine(&pos, 20, line.data(), bytes);
    EXPECT_EQ(pos, 30u);
    EXPECT_STREQ(line.data(), "");
}

TEST_F(Pgl, PositionsInBothScales) {
    p_.ScaleMode = 0;
    PglOut out;
    PGL_Position(10.0f, 5.0f, out);
    EXPECT_EQ(out.text, E + "&a360h1200V");
    EXPECT_FLOAT_EQ(p_.MaxVerPos, 1200.0f);
    p_.ScaleMode = 1;
    p_.VerMove = 5;
    out.Clear();
    PGL_Position(10.0f, 5.0f, out);
    EXPECT_EQ(out.text, E + "&a60.0h105.0V");
}

TEST_F(Pgl, LinesAndBoxesAreFilledRectangles) {
    p_.ScaleMode = 0;
    EXPECT_EQ(Lines({"HORZ", "2;10;5;15", "2;10;15;5", "0;10;5;15", "2;10;5", "STOP"}),
              E + "&a360h1200V" + E + "*c720.0h14.4vP");
    EXPECT_EQ(Lines({"VERT", "1;5;2;4", "STOP"}), E + "&a360h240V" + E + "*c240.0v7.2hP");
    EXPECT_EQ(Lines({"BOX", "1;2;2;10;20", "1;10;2;2;20", "STOP"}),
              E + "&a144h240V" + E + "*c1296.0h7.2vP" + E + "&a144h1200V" + E + "*cP" + E + "&a144h240V" + E +
                  "*c960.0v7.2hP" + E + "&a1440h240V" + E + "*cP");
    EXPECT_EQ(p_.ElementMode, kPglNone);
}

TEST_F(Pgl, TextFieldAtTheDefaults) {
    p_.ScaleMode = 0;
    const std::string font = E + "*c28D" + E + "(12U" + E + "(s0p0b0s4099T" + E + "*c6F";
    const std::string frame = E + "&fS" + E + "&ahV" + E + "*c10000x20000Y" + E + "*c0T" + E + "&f1S";
    EXPECT_EQ(Lines({"ALPHA", "10;5;1;1;\\Hello\\"}),
              font + E + "&a360h1200V" + frame + E + "%1BSP1;SA;FN28;AD1,405;DI,1,0;AD2,0,3,10;SI0.215,0.309;DT\x03;LBHello\x03;SP1;TR1;" + E + "%1A");
    // Elongated, turned, upper case; the frame is written once only.
    EXPECT_EQ(Lines({"E;CW;UC;1;1;0;0;\\ab\\"}),
              E + "&a72h120V" + E + "%1BSP1;SA;FN28;AD1,405;DI0,-1;AD2,0,3,10;SI0.215,0.617;DT\x03;LBAB\x03;SP1;TR1;" + E + "%1A");
    // Point sizes, and an unknown token passed over.
    EXPECT_EQ(Lines({"POINT;ZZ;1;1;24;12;\\x\\", "STOP"}),
              E + "&a72h120V" + E + "%1BSP1;SA;FN28;AD1,405;DI,1,0;AD2,0,3,10;SI0.359,0.706;DT\x03;LBx\x03;SP1;TR1;" + E + "%1A");
    // Without a text pair the line is ignored.
    EXPECT_EQ(Lines({"ALPHA", "1;1;0;0;no text", "STOP"}), font);
}

TEST_F(Pgl, FontCommands) {
    EXPECT_EQ(Lines({"ISET;11"}), E + "*c28D" + E + "(9T" + E + "*c6F");
    EXPECT_EQ(Lines({"ISET;x", "DENSITY;11"}), "");
    EXPECT_EQ(Lines({"DENSITY;15"}), E + "(sp15H");
    EXPECT_EQ(p_.ActFont.ISet, 11u);  // face 4099: DENSITY leaves the settings alone
    EXPECT_EQ(p_.ActFont.Point, 15u);
    Lines({"FONT;FACE 5 BLOCK ON SLANT LEFT"});
    EXPECT_EQ(p_.ActFont.Face, 5u);
    EXPECT_EQ(p_.ActFont.Block, 1);
    EXPECT_EQ(p_.ActFont.Slant, -1);
    EXPECT_EQ(Lines({"DENSITY;10"}), E + "(sp10H");
    EXPECT_EQ(p_.ActFont.Face, 4099u);  // another face: the settings went back to normal
    EXPECT_EQ(p_.ActFont.ISet, 0u);
}

TEST_F(Pgl, ScaleZeroIsRefused) {
    Lines({"SCALE;DOT;0;0"});
    EXPECT_EQ(p_.ScaleMode, 1);
    EXPECT_EQ(p_.DotHorDPI, 60u);
    EXPECT_EQ(p_.DotVerDPI, 72u);
    Lines({"SCALE;CHAR;8;12"});
    EXPECT_EQ(p_.ScaleMode, 0);
    EXPECT_EQ(p_.CharLPI, 8u);
    EXPECT_EQ(p_.CharCPI, 12u);
}

std::string Request(const std::string& pos, const std::string& dir, const std::string& font, const std::string& data) {
    return pos + E + "&a" + dir + "P" + E + "(s" + font + "T" + data + E + "(12U" + E + "(sp10hsb4099T" + E + "&aP";
}

TEST_F(Pgl, BarcodeRequests) {
    p_.ScaleMode = 0;
    EXPECT_EQ(Lines({"BARCODE", "C3/9;X1;H5;10;20", "\\ABC\\", "STOP"}),
              Request(E + "&a1200.0V" + E + "&a1440.0H", "0", "1p0h-22.0v8,24b8,24s24670", "ABC"));
    EXPECT_EQ(Lines({"BARCODE", "C128;X1", "\\A\\", "STOP"}),
              Request("", "0", "1p0h-12.0v8,16,24,32b8,16,24,32s24700", "A"));
    EXPECT_EQ(Lines({"BARCODE", "C3/9;CCW;", "\\A\\", "STOP"}), Request("", "270", "1p0h7.5v24670", "A"));
    EXPECT_EQ(Lines({"BARCODE", "UPC-A+5;INV;XR10:20:10:30", "\\1\\", "STOP"}),
              Request("", "0", "1p0h-12.0v83,83b167,250s24605", "1"));
    EXPECT_EQ(Lines({"BARCODE", "PDF417", "PDF;A;X", "\\D\\", "STOP"}), Request("", "0", "5p105h-12.0v24850", "D"));
    struct Case {
        const char* line;
        std::uint32_t code;
    } const types[] = {{"CODABAR CD", 24751}, {"EAN13+2", 24632}, {"MSI B", 24763},  {"I-2/5 cd", 24641},
                       {"AUSTPOST", 24785},   {"UCC-128", 24710}, {"i25german", 24642}, {"matrix cd", 24661},
                       {"upc-e", 24610},      {"code93", 24690},  {"ean8", 24620},      {"c3/9", 24670}};
    for (const Case& c : types) {
        Lines({"BARCODE", c.line});
        EXPECT_EQ(p_.BarTypeface, c.code) << c.line;
        Lines({"STOP"});
    }
    // Data of 254 characters are taken, of 255 refused; no data: STOP writes nothing.
    Lines({"BARCODE", "C128", "\\" + std::string(254, 'x') + "\\"});
    EXPECT_EQ(p_.BarData.size(), 254u);
    Lines({"\\" + std::string(255, 'x') + "\\"});
    EXPECT_TRUE(p_.BarData.empty());
    EXPECT_EQ(Lines({"STOP"}), "");
}

TEST_F(Pgl, ComingTopPosPlacesFormsOrStartsAPage) {
    p_.ScaleMode = 0;
    Printronix_PGL_ExecuteForm exec;
    exec.length = 66.0f;
    p_.FormStack = &exec;
    std::string out;
    p_.ActVerPos = 2000.0f;
    EXPECT_EQ(SetComingTopPos(out), E + "&l1880z0U\n" + E + "&ahV");
    p_.ActVerPos = 8000.0f;
    EXPECT_EQ(SetComingTopPos(out), E + "&l0h0u0Z");
    EXPECT_FLOAT_EQ(p_.ActVerPos, 0.0f);
    p_.ActVerPos = 100.0f;
    p_.EachFormOnOnePage = 1;
    p_.FormFeedMode = 1;
    EXPECT_EQ(SetComingTopPos(out), "\f" + E + "&luZ");
    p_.ActVerPos = -5.0f;
    EXPECT_EQ(SetComingTopPos(out), "");
    p_.FormStack = nullptr;
}

TEST_F(Pgl, NormalAndPaper) {
    p_.MaxVerPos = 1200.0f;
    p_.ActVerPos = 240.0f;
    p_.VerMove = 10;
    EXPECT_EQ(Lines({"NORMAL"}), E + "&lzU" + E + "&ah250.00V");
    EXPECT_FLOAT_EQ(p_.PendingReposition, 1080.0f);
    p_.MaxVerPos = 0.0f;
    p_.PendingReposition = -1.0f;
    EXPECT_EQ(Lines({"NORMAL"}), "");
    EXPECT_EQ(Lines({"PAPER;EJECT"}), "\f");
    EXPECT_EQ(Lines({"PAPER;ROTATE 90"}), E + "&l1O");
    EXPECT_EQ(Lines({"PAPER;EJECT;ROTATE 0"}), E + "&lO");
    EXPECT_EQ(Lines({"PAPER EJECT"}), "");
}

TEST_F(Pgl, LogoRowsAreRasterRows) {
    p_.ScaleMode = 1;
    std::string text = "3;1-8;17\nEND\n";
    auto* logo = ts_create<Printronix_PGL_CreateLogo>();
    logo->name = "L1";
    logo->data = static_cast<std::uint8_t*>(ts_malloc(text.size()));
    std::memcpy(logo->data, text.data(), text.size());
    logo->dataLen = static_cast<std::uint32_t>(text.size());
    p_.LogoList[logo->name.str()] = logo;
    EXPECT_EQ(Lines({"LOGO", "10;20;L1"}), E + "&a240.0h100.0V");
    EXPECT_EQ(p_.ElementMode, kPglLogoRows);
    std::string row;
    ASSERT_TRUE(PglLogoRow(row));
    EXPECT_EQ(row, E + "*r1A" + E + "*b0M" + E + "*b2Y" + E + "*b3W" + std::string("\xff\x00\x80", 3));
    ASSERT_TRUE(PglLogoRow(row));
    EXPECT_EQ(row, E + "*rC");
    EXPECT_EQ(p_.ElementMode, kPglLogo);
}

// Forms are found by their name however many a job defines: defining n of
// them compares names a number of times that grows with n, not its square.
TEST_F(Pgl, FormsAreFoundByNameInWorkThatGrowsWithTheirNumber) {
    for (const int n : {2000, 4000}) {
        ExitPrintronix_PGL();
        InitPrintronix_PGL();
        const std::uint64_t before = p_.NameComparisons;
        for (int i = 0; i < n; ++i) {
            const std::string create = "CREATE;F" + std::to_string(i) + ";66";
            const std::string end = "END\n";
            char line[256];
            std::uint32_t used = 0;
            ASSERT_EQ(PglCreate(create.c_str()), PglStep::kGoOn);
            PglCollectLine(std::span(reinterpret_cast<const std::uint8_t*>(end.data()), end.size()), used, line);
        }
        EXPECT_LE(p_.NameComparisons - before, static_cast<std::uint64_t>(2 * n)) << n << " forms";
        ASSERT_NE(Printronix_PGL_GetCreateForm("F0"), nullptr);
        EXPECT_EQ(Printronix_PGL_GetCreateForm("F0")->data->len, 4u) << "END and its line feed";
    }
    // Defining a name again replaces its form; a deleted form is gone, and a
    // record that is not the one stored under its name changes nothing.
    ASSERT_EQ(PglCreate("CREATE;F7;12"), PglStep::kGoOn);
    EXPECT_FLOAT_EQ(Printronix_PGL_GetCreateForm("F7")->length, 12.0f);
    Printronix_PGL_CreateForm stranger;
    stranger.name = "F8";
    Printronix_PGL_DeleteCreateForm(&stranger);
    EXPECT_NE(Printronix_PGL_GetCreateForm("F8"), nullptr);
    Printronix_PGL_DeleteCreateForm(Printronix_PGL_GetCreateForm("F8"));
    EXPECT_EQ(Printronix_PGL_GetCreateForm("F8"), nullptr);
    EXPECT_EQ(Printronix_PGL_GetCreateForm(""), nullptr);
    // A form or logo without a name, defined again, replaces the one before
    // it too, though no look-up finds either (the sanitizer's leak check
    // catches the one left behind).
    const std::size_t forms = p_.FormList.size();
    const std::size_t logos = p_.LogoList.size();
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(PglCreate("CREATE;;66"), PglStep::kGoOn);
        ASSERT_EQ(PglLogoDefine("LOGO;;5;5"), PglStep::kGoOn);
    }
    EXPECT_EQ(p_.FormList.size(), forms + 1);
    EXPECT_EQ(p_.LogoList.size(), logos + 1);
}

TEST_F(Pgl, NamesThatCouldLeaveTheDirectoryAreUnsafe) {
    for (const char* name : {"../x", "a/b", "a\\b", "..", "", "a\tb"}) EXPECT_FALSE(PglNameIsSafe(name)) << name;
    EXPECT_TRUE(PglNameIsSafe("FORM1"));
    PglOut out;
    bool unknown = false;
    char longName[] = "CREATE;ABCDEFGHIJKLMNOPQ;66";  // 17 characters
    EXPECT_EQ(ConvertPGLLine(longName, out, unknown), PglStep::kGiveUp);
    char fits[] = "CREATE;ABCDEFGHIJKLMNOP;66";  // 16
    EXPECT_EQ(ConvertPGLLine(fits, out, unknown), PglStep::kGoOn);
    ASSERT_NE(p_.FormToCreate, nullptr);
    EXPECT_FLOAT_EQ(p_.FormToCreate->length, 66.0f);
}

// The converter on its own, on spans of bytes with a fresh state: a text run
// passes as it is and moves the line, a line command writes its byte once
// SFON switched them on, and a PCL reset in the text starts the settings
// again.
TEST_F(Pgl, TheConverterOnSpansWithAFreshState) {
    using Result = test::ConverterResult;
    const auto pass = [](const std::string& data) { return test::RunConverter(&ConvertPrintronix_PGLData, data); };
    EmulationsParse().PRINTRONIXEMULATION_PGL = 1;
    EXPECT_EQ(pass("hello\n^LF\n"), Result("hello\n", 6));
    EXPECT_FLOAT_EQ(p_.ActVerPos, 120.0f);
    EXPECT_EQ(p_.FirstCallState, 0);
    EXPECT_EQ(pass("^LF\n"), Result("", 4)) << "line commands are off";
    EXPECT_EQ(pass("^SFON\n^LF\n"), Result("", 6));
    EXPECT_EQ(p_.LineCommandsOn, 1);
    EXPECT_EQ(pass("^LF\n"), Result("\n", 4));
    EXPECT_EQ(pass("ab" + E + "Ecd"), Result("ab" + E + "E", 4));
    EXPECT_EQ(p_.FirstCallState, 1);
    InitPrintronix_PGL();
    EXPECT_EQ(p_.LineCommandsOn, 0);
    EXPECT_FLOAT_EQ(p_.ActVerPos, 0.0f);
}

}  // namespace
}  // namespace qor
