// The Epson emulation's reader, call by call: one command or text run per
// call, the font selections and moves worked out from the command tables,
// bit images rendered into 600-dpi raster rows, and the drop-outs that hand
// the data on unconverted.
#include "emulations/epson.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "emulations/emulation_readers.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "support/bytes_shown.h"
#include "support/input_session.h"
#include "support/state_fixture.h"
#include "triggers/input_search_stage.h"

namespace qor {
namespace {

const std::string E = "\x1b";

std::string Sel(const char* pitchValue, int style, int weight, int typeface, const char* hmi, const char* vmi) {
    return E + "(sp" + pitchValue + "h" + std::to_string(style) + "s" + std::to_string(weight) + "b" +
           std::to_string(typeface) + "T" + E + "&k" + hmi + "H" + E + "&l" + vmi + "C";
}
// The selection at the start: 10 cpi, upright, medium, scale 100.
const std::string kSel10 = Sel("10.00", 0, 0, 4099, "12.00", "8.0");

class EpsonReader : public ::testing::Test {
protected:
    void SetUp() override {
        InitEpson();
        IoParse().MAX_READBUFFER = 4096;
    }
    void TearDown() override { ExitEpson(); }

    // The output of every call until the reader returns 0 or its switch goes
    // off (then what the raw reader still has is read as the front end would).
    std::vector<std::string> Calls(const std::string& input, std::uint32_t capacity = 4096) {
        session_.Input(input);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        EmulationsParse().EPSONEMULATION = 1;
        std::vector<std::string> calls;
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<std::uint8_t> buffer(capacity + 1, 0xEE);
            std::uint32_t n = 0;
            if (EmulationsParse().EPSONEMULATION == 1) {
                n = GetNextEpsonDataFromInput(&JobEmulationStage().Source(), buffer.data(), capacity, 0);
            } else {
                const std::int32_t r = GetNextDataFromInput(buffer.data(), capacity);
                n = r > 0 ? static_cast<std::uint32_t>(r) : 0;
            }
            EXPECT_EQ(buffer[capacity], 0xEE) << "written beyond the buffer";
            if (n == 0) break;
            calls.emplace_back(reinterpret_cast<const char*>(buffer.data()), n);
        }
        return calls;
    }
    std::string All(const std::string& input, std::uint32_t capacity = 4096) {
        std::string all;
        for (const std::string& c : Calls(input, capacity)) all += c;
        return all;
    }

    test::InputSession session_;
};

TEST_F(EpsonReader, OneTextRunOrCommandPerCall) {
    EXPECT_EQ(Calls("ABC\nDEF"), (std::vector<std::string>{"ABC", "\x0f\n", "DEF"}));
    EXPECT_EQ(EmulationsParse().EPSONEMULATION, 0) << "off at the end of the input";
    // A single command byte at the end of the input passes and switches off.
    EXPECT_EQ(Calls("\n"), (std::vector<std::string>{"\n"}));
    EXPECT_NE(session_.Log().find("  return Epson = False -> less Data"), std::string::npos);
}

// Each row: the command, the output worked out from the tables.
TEST_F(EpsonReader, CommandsGiveTheirPcl) {
    struct Row {
        std::string input, expected;
    } rows[] = {
        {E + "3" + std::string(1, 36), E + "&l8.00C"},
        {E + std::string(1, 3) + std::string(1, 36), E + "&l8.00C"},
        {E + "A" + std::string(1, 12), E + "&l8.0000C"},
        {E + "A" + std::string(1, 86), ""},
        {E + "+" + std::string(1, 50), E + "&l8.000C"},
        {E + "J" + std::string(1, static_cast<char>(216)), E + "&a+720.00V"},
        {E + "j" + std::string(1, 3), E + "&a-10.00V"},
        {E + "$" + std::string(1, 60) + std::string(1, 0), E + "&a720.00H"},
        {E + "\\" + std::string("\xc4\xff", 2), E + "&a-720.00H"},
        {E + "\\" + std::string(1, 60) + std::string(1, 0), E + "&a+720.00H"},
        {E + "0", E + "&l8D"},
        {E + std::string(1, 0), E + "&l8D"},
        {E + "2", E + "&l6D"},
        {E + "\n", E + "&a-120V"},
        {E + "C" + std::string(1, 66), E + "&l66F"},
        {E + "C" + std::string(1, 0) + std::string(1, 11), ""},
        {E + "Q" + std::string(1, 18), E + "&a18M"},
        {E + "-1", E + "&d3D"},
        {E + "-" + std::string(1, 0), E + "&d@"},
        {E + "S0", E + "&a-70V"},
        {E + "S0" + E + "T", E + "&a-70V" + E + "&a+70V"},
        {E + "S1" + E + "T", E + "&a+35V" + E + "&a-35V"},
        {E + "T", E + "&a+0V"},
        {E + "k1", E + "(sp4102T"},
        {E + "p1", E + "(s1p10vsb4148T"},
        {E + "R" + std::string(1, 2), E + "(1G"},
        {E + "R" + std::string(1, 11) + "x", "x"},
        {E + ":", E + "(s12.00H"},
        {E + "4", Sel("10.00", 1, 0, 4099, "12.00", "8.0")},
        {E + "E", Sel("10.00", 0, 3, 4099, "12.00", "8.0")},
        {E + "M", Sel("12.00", 0, 0, 4099, "10.00", "8.0")},
        {E + "@", E + "E"},
        {E + "#" + E + "x1" + E + "?ab" + E + "B" + "\x05\x09" + std::string(1, 0) + "z", "z"},
        {E + "%5", ""},
        // (a command byte alone at the end of the input would pass as it is)
        {std::string("\x0f."), Sel("17.15", 0, 0, 4102, "7.00", "8.0") + "."},
        {E + "(U" + std::string("\x01\x00\x14", 3) + E + "$" + std::string(1, 10) + std::string(1, 0), E + "&a60.00H"},
        {E + "(v" + std::string("\x02\x00\x0a\x00", 4), E + "&a+120V"},
        // Negative: the two's complement of -10 units.
        {E + "(v" + std::string("\x02\x00\xf6\xff", 4), E + "&a-120V"},
        {E + "(C" + std::string("\x02\x00\x10\x0e", 4) + "q", "q"},
        {E + "&f1y2X", E + "&f1y2X"},
        {E + ")s-1985Z", E + ")s-1985Z"},
    };
    for (const Row& r : rows) {
        InitEpson();
        EXPECT_EQ(All(r.input), r.expected) << test::Hex(r.input);
        // Wherever the buffers end, the output is the same.
        for (std::size_t k = 1; k < 16; ++k) {
            InitEpson();
            const std::string text(k, 't');
            EXPECT_EQ(All(text + r.input, 16), text + r.expected) << test::Hex(r.input) << " behind " << k;
        }
    }
}

// The selection is written again whenever one of the six values it is made
// of changed since the last one, and is the same again once it is back.
TEST_F(EpsonReader, TheFontSelectionFollowsEachOfItsFields) {
    struct Case {
        const char* what;
        void (*set)(EpsonState&, bool changed);
        std::string expected;
    } cases[] = {
        // Pitch 20: 20.00 at scale 100, above 15 cpi the other typeface,
        // HMI 100 * 1.2 / 20.
        {"pitch", [](EpsonState& e, bool c) { e.Pitch = c ? 20.0f : 10.0f; }, Sel("20.00", 0, 0, 4102, "6.00", "8.0")},
        // Half the x scale: pitch value 10 * 100 / 50, HMI 50 * 1.2 / 10; the
        // typeface follows the pitch itself.
        {"x scale", [](EpsonState& e, bool c) { e.EPSON_XSCALE = c ? 50.0f : 100.0f; },
         Sel("20.00", 0, 0, 4099, "6.00", "8.0")},
        {"style", [](EpsonState& e, bool c) { e.Style = c ? 1 : 0; }, Sel("10.00", 1, 0, 4099, "12.00", "8.0")},
        {"weight", [](EpsonState& e, bool c) { e.StrokeWeight = c ? 3 : 0; }, Sel("10.00", 0, 3, 4099, "12.00", "8.0")},
        // VMI 50 * 48 / 100 / 6.
        {"y scale", [](EpsonState& e, bool c) { e.EPSON_YSCALE = c ? 50.0f : 100.0f; },
         Sel("10.00", 0, 0, 4099, "12.00", "4.0")},
        // VMI 100 * 48 / 100 / 8.
        {"line spacing", [](EpsonState& e, bool c) { e.LineSpacing = c ? 8.0f : 6.0f; },
         Sel("10.00", 0, 0, 4099, "12.00", "6.0")},
    };
    for (const Case& c : cases) {
        InitEpson();
        std::string out = "x";
        MakeCPIFontSelection(out);
        EXPECT_EQ(out, "x" + kSel10) << c.what << ": appended";
        c.set(Epson(), true);
        out.clear();
        MakeCPIFontSelection(out);
        EXPECT_EQ(out, c.expected) << c.what;
        c.set(Epson(), false);
        out.clear();
        MakeCPIFontSelection(out);
        EXPECT_EQ(out, kSel10) << c.what << " back";
    }
}

// Double width gives HP-GL/2 labels sized from half the pitch; the plain
// text after it passes as it is.
TEST_F(EpsonReader, DoubleSizeTextBecomesALabel) {
    const std::string label = E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.427,0.283;DT\x03;LBAB\x03;" + E + "%1A";
    EXPECT_EQ(Calls(E + "W1AB " + E + "W0C"), (std::vector<std::string>{label, "C"}));
    // Double height doubles the height (12 points, 1.7 and 72 per inch ->
    // centimetres), the width keeps the whole pitch.
    InitEpson();
    EXPECT_EQ(All(E + "w1AB"), E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.214,0.567;DT\x03;LBAB\x03;" + E + "%1A");
}

// HT passes as text until the job sets its own stops with ESC D (in columns
// of the pitch then in force, from the left margin); from then on it is a move
// to the next stop right of the head, and nothing when there is none. At 10
// characters per inch a column is 72 decipoints, at 12 it is 60.
TEST_F(EpsonReader, HorizontalTabsMoveToTheStopsTheJobSet) {
    const std::string nul(1, '\0');
    const auto at = [](const char* decipoints) { return E + "&a" + decipoints + "H"; };
    const struct {
        std::string job;
        std::string output;
    } cases[] = {
        {"A\tB", "A\tB"},
        {E + "D\x05\x0a" + nul + "\tx\ty", at("360.00") + "x" + at("720.00") + "y"},
        // The head stands beyond the last stop, or no stop is set at all.
        {E + "D\x02" + nul + "abc\td", "abcd"},
        {E + "D" + nul + "\tz", "z"},
        // On a stop already: the next one.
        {E + "D\x01\x02" + nul + "\t\t\t.", at("72.00") + at("144.00") + "."},
        // CR returns to the left margin, which the stops count from.
        {E + "D\x03" + nul + "\tx\r\ty", at("216.00") + "x\r" + at("216.00") + "y"},
        {E + "l\x02" + E + "D\x03" + nul + "\r\t.", E + "&a2L\r" + at("360.00") + "."},
        // A list that stops ascending ends there.
        {E + "D\x05\x03\x08" + nul + "\t\t.", at("360.00") + "."},
        // ESC $ places the head absolutely (60 units of 1/60 inch).
        {E + "D\x05\x0f" + nul + E + "$\x3c" + nul + "\t.", at("720.00") + at("1080.00") + "."},
        // ESC @ forgets the job's stops.
        {E + "D\x05" + nul + E + "@\t.", E + "E\t."},
    };
    for (const auto& c : cases) {
        InitEpson();
        EXPECT_EQ(All(c.job), c.output) << test::Hex(c.job);
    }
    // The stops keep the pitch they were set in.
    InitEpson();
    const std::string out = All(E + "M" + E + "D\x06" + nul + E + "P\t.");
    EXPECT_NE(out.find(at("360.00") + "."), std::string::npos) << test::Hex(out);
    // A bit image moves the head by its columns (2 at 60 per inch: 24
    // decipoints), drawn wherever the raster leaves the PCL cursor.
    InitEpson();
    const std::string image = All(E + "D\x01\x05" + nul + "\t" + E + "K\x02" + nul + "\x80\x80\t.");
    EXPECT_NE(image.find(at("72.00")), std::string::npos);
    EXPECT_NE(image.find(at("360.00") + "."), std::string::npos) << test::Hex(image);
}

// Condensed print chosen again and again shrinks the characters until they
// have no width left: a tab among them still moves the head to a number (the
// next multiple of eight characters, or nowhere), never to an undefined one.
TEST_F(EpsonReader, ATabAmongCharactersOfAlmostNoWidth) {
    for (const std::size_t condensed : {100u, 200u, 2000u}) {
        InitEpson();
        const std::string out = All("A" + std::string(condensed, '\x0f') + "\tB\tC");
        EXPECT_EQ(out.substr(out.size() - 4), "\tB\tC") << condensed;
        EXPECT_FALSE(std::isnan(Epson().HorizontalPosition)) << condensed;
    }
}

TEST_F(EpsonReader, OneLineDoubleWidthEndsWithTheLine) {
    EXPECT_EQ(Calls("\x0eX\nY"), (std::vector<std::string>{Sel("5.00", 0, 3, 4099, "24.00", "8.0"), "X",
                                                           kSel10 + "\x0f\n", "Y"}));
}

// ESC ! puts the single commands in front of the data: underline on, italic
// off, double width off (no output), double strike off, bold on, condensed
// off.
TEST_F(EpsonReader, MasterSelectGivesTheSingleCommands) {
    const std::string bold = Sel("10.00", 0, 3, 4099, "12.00", "8.0");
    EXPECT_EQ(Calls(E + "!" + std::string(1, static_cast<char>(0x88)) + "."),
              (std::vector<std::string>{E + "&d3D", kSel10, kSel10, bold, bold, "."}));
}

TEST_F(EpsonReader, TheInitStringComesAloneOnTheFirstCall) {
    session_.Ini("[EPSON]\nEPSON_INIT=\\x1BE\\x1B&l1O\nEPSON_STARTUP_CPI=12\n");
    EXPECT_EQ(Calls("A" + E + "@B"), (std::vector<std::string>{E + "E" + E + "&l1O" + E + "(sp12H", "A",
                                                               E + "E" + E + "&l1O", "B"}));
}

// Epson converts only as the first reader of a pass: at a later place it
// hands on what it is given, as it is, and reads nothing.
TEST_F(EpsonReader, ALaterPlaceHandsOnWhatItIsGiven) {
    session_.Input("XYZ");
    JobInputStages().count.InFileLength = 0;
    SetFirstBlockReadOfJob(0);
    EmulationsParse().EPSONEMULATION = 1;
    std::uint8_t buffer[16] = {'a', 'b', 'c'};
    EXPECT_EQ(GetNextEpsonDataFromInput(nullptr, buffer, sizeof buffer, 3), 3u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 3), "abc");
    EXPECT_EQ(GetNextDataFromInput(buffer, sizeof buffer), 3) << "the input is still unread";
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), 3), "XYZ");
}

// Foreign data switch the emulation off; the data pass unchanged and whole,
// also what the emulation held beyond the buffer.
TEST_F(EpsonReader, ForeignDataPassUnchanged) {
    const std::string pcl = E + "*p300x400Y" + std::string(6000, 'p') + E + "E";
    EXPECT_EQ(All("ab" + pcl), "ab" + pcl);
    EXPECT_NE(session_.Log().find("  Epson = False -> Wrong ESC 3"), std::string::npos);
    InitEpson();
    EXPECT_EQ(All("ab" + pcl, 100), "ab" + pcl);
    const std::string uel = "\x1b%-12345X@PJL\r\n" + std::string(5000, 'u');
    InitEpson();
    EXPECT_EQ(All("ab\r" + uel), "ab\r" + uel);
    InitEpson();
    EXPECT_EQ(All(E + "&z" + uel), E + "&z" + uel);
    InitEpson();
    EXPECT_EQ(All("x" + E + "{" + std::string(1, 2) + "rest"), "xrest");
}

// ESC K with three columns: 40 pixels (5 bytes) wide, 88 rows; a blob at x 0
// in rows 0 to 10 and one at x 20 in rows 77 to 87, each row the pattern of
// its place in the dot (pixels 4-5, 2-7, 1-8, 1-8, 0-9, 0-9, then back).
std::string ExpectedRaster() {
    const std::uint32_t patterns[] = {0x0C0000, 0x3F0000, 0x7F8000, 0x7F8000, 0xFFC000, 0xFFC000,
                                      0xFFC000, 0x7F8000, 0x7F8000, 0x3F0000, 0x0C0000};
    std::string out = E + "&fS" + E + "*t600R" + E + "*bM" + E + "&a-100V" + E + "*rf1A";
    for (int r = 0; r < 88; ++r) {
        std::uint8_t row[5] = {};
        if (r <= 10) {
            row[0] = static_cast<std::uint8_t>(patterns[r] >> 16);
            row[1] = static_cast<std::uint8_t>(patterns[r] >> 8);
        } else if (r >= 77) {
            const std::uint32_t p = patterns[r - 77] >> 4;  // x 20: byte 2, four pixels in
            row[2] = static_cast<std::uint8_t>(p >> 16);
            row[3] = static_cast<std::uint8_t>(p >> 8);
            row[4] = static_cast<std::uint8_t>(p);
        }
        out += E + "*b    5W" + std::string(reinterpret_cast<const char*>(row), 5);
    }
    return out + E + "*rC" + E + "&f1S" + E + "&a48.00H";
}

// The data are converted where the rest keeps them, yet the rest weighs on
// the heap count as before: by its length between calls, and not at all once
// a call has taken it over (a block moved into the caller's buffer).
TEST_F(EpsonReader, TheRestWeighsByItsLengthBetweenCalls) {
    const std::string input = "ABC\nDEF" + E + "E" + std::string(5000, 'x') + "\rend";
    const std::string expected = All(input, 7);
    InitEpson();
    session_.Input(input);
    JobInputStages().count.InFileLength = 0;
    SetFirstBlockReadOfJob(0);
    EmulationsParse().EPSONEMULATION = 1;
    // The input session's own blocks are made by the first call.
    std::vector<std::uint8_t> buffer(4096);
    std::string all(reinterpret_cast<const char*>(buffer.data()), GetNextEpsonDataFromInput(&JobEmulationStage().Source(), buffer.data(), 4096, 0));
    const EmulationUnread& rest = MemberUnread(kEpsonSlot);
    const std::uint64_t base = TotalNeededHeap - rest.Length();
    for (int guard = 0; guard < 100; ++guard) {
        EXPECT_EQ(rest.Counted(), rest.Length());
        EXPECT_EQ(TotalNeededHeap - base, rest.Length());
        const std::uint32_t n = GetNextEpsonDataFromInput(&JobEmulationStage().Source(), buffer.data(), 4096, 0);
        if (n == 0) break;
        all.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    EXPECT_EQ(all, expected) << "the same whatever a call holds";
    EXPECT_EQ(TotalNeededHeap, base);
}

// A command's output larger than the caller's buffer waits in the queue and
// goes out whole over the next calls, ahead of what follows it.
TEST_F(EpsonReader, OutputLargerThanTheBufferGoesOutWhole) {
    const std::string expected = Sel("12.00", 0, 0, 4099, "10.00", "8.0") + "AB" + kSel10 + "CD";
    for (std::uint32_t capacity : {5u, 7u, 4096u}) {
        InitEpson();
        EXPECT_EQ(All(E + "MAB" + E + "PCD", capacity), expected) << capacity;
        EXPECT_EQ(Epson().frame.PendingOutLen, 0u) << capacity;
    }
}

TEST_F(EpsonReader, AnotherPrinterLanguageLetsTheDataPass) {
    EXPECT_EQ(All("ABC\nDEF"), "ABC\x0f\nDEF");
    // Set after calls that found no such variable: it is seen all the same.
    AddChangeVariable(0, "#PRINTERLANGUAGE#", "PJL", kKindVariable, 0);
    InitEpson();
    EXPECT_EQ(All("ABC\nDEF"), "ABC\nDEF");
    DeleteVariable("#PRINTERLANGUAGE#");
    InitEpson();
    EXPECT_EQ(All("ABC\nDEF"), "ABC\x0f\nDEF");
}

TEST_F(EpsonReader, BitImagesAreDrawnAt600Dpi) {
    const std::string line = E + "K" + std::string("\x03\x00\x80\x00\x01", 5);
    EXPECT_EQ(All(line + "T"), ExpectedRaster() + "T");
    // Collected across calls of any size, and handed out in pieces.
    for (std::uint32_t capacity : {5u, 7u, 64u}) {
        InitEpson();
        EXPECT_EQ(All(line + "T", capacity), ExpectedRaster() + "T") << capacity;
    }
}

TEST_F(EpsonReader, BitImageModes) {
    // ESC * 39: 24 dots, three bytes a column, four rows a dot; 180 dpi.
    std::string out = All(E + "*" + std::string(1, 39) + std::string("\x01\x00\xff\xff\xff", 5));
    EXPECT_NE(out.find(E + "&a-36V"), std::string::npos);
    EXPECT_NE(out.find(E + "*b    2W"), std::string::npos) << "(3 * 600 / 3 / 180 + 10 + 7) / 8";
    EXPECT_EQ(out.size(), 28u + 96u * (9u + 2u) + 18u);
    // ESC K after it reads one byte a column with replication 11 again.
    InitEpson();
    out = All(E + "*" + std::string(1, 39) + std::string("\x01\x00\x00\x00\x00", 5) + E + "K" +
              std::string("\x01\x00\x00", 3));
    EXPECT_NE(out.find(E + "&a-100V"), std::string::npos);
    // ESC ^ 9 dots: the ninth dot is the top bit of the second byte.
    InitEpson();
    out = All(E + "^" + std::string("\x00\x01\x00\x00\x80", 5));
    EXPECT_EQ(out.size(), 29u + 99u * (9u + 3u) + 18u);
    // An empty line still gives its rows; an unknown density drops out.
    InitEpson();
    EXPECT_EQ(All(E + "K" + std::string("\x00\x00", 2)).size(), 29u + 88u * (9u + 2u) + 18u);
    InitEpson();
    EXPECT_EQ(All(E + "^" + std::string("\x07\x01\x00\x00\x00", 5)), E + "^" + std::string("\x07\x01\x00\x00\x00", 5));
}

TEST_F(EpsonReader, TwentyFourDotRowsTakeTheBlobsFirstFourPatterns) {
    // ESC * 39, two columns at 180 dpi: 16 pixels (2 bytes), 96 rows, four a
    // dot. Column 0 has dots 0 and 23 (x 0), column 1 dot 0 (x 3): the two
    // blobs of dot 0 overlap, and the rows of dot 23 are the last four.
    const std::string out =
        All(E + "*" + std::string(1, 39) + std::string("\x02\x00\x80\x00\x01\x80\x00\x00", 8));
    const std::uint32_t patterns[] = {0x0C0000, 0x3F0000, 0x7F8000, 0x7F8000};
    std::string expected = E + "&fS" + E + "*t600R" + E + "*bM" + E + "&a-36V" + E + "*rf1A";
    for (int r = 0; r < 96; ++r) {
        std::uint32_t bits = 0;
        if (r < 4) bits = patterns[r] | patterns[r] >> 3;
        if (r >= 92) bits = patterns[r - 92];
        const char row[2] = {static_cast<char>(bits >> 16), static_cast<char>(bits >> 8)};
        expected += E + "*b    2W" + std::string(row, 2);
    }
    EXPECT_EQ(out, expected + E + "*rC" + E + "&f1S" + E + "&a19.20H");
}

TEST_F(EpsonReader, WideLinesMatchTheBlobDrawnDotByDot) {
    // Lines far wider than a machine word, each dot's blob drawn on its own
    // here: pixel round(c * 600 / density), the replication row's pattern
    // spread from there.
    struct Mode {
        std::string command;
        std::uint32_t density, perColumn, dots, replication;
    };
    const Mode modes[] = {
        {E + "K", 60, 1, 8, 11},           {E + "L", 120, 1, 8, 11},          {E + "Z", 240, 1, 8, 11},
        {E + "*\x05", 72, 1, 8, 11},      {E + "*\x06", 90, 1, 8, 11},      {E + "*\x07", 144, 1, 8, 11},
        {E + "*\x27", 180, 3, 24, 4},     {E + "*\x28", 360, 3, 24, 4},     {E + "^\x02", 240, 2, 9, 11},
    };
    const int from[6] = {4, 2, 1, 1, 0, 0};
    const int to[6] = {5, 7, 8, 8, 9, 9};
    const std::uint32_t columns = 150;
    std::uint32_t seed = 12345;
    for (const Mode& m : modes) {
        std::string data;
        for (std::uint32_t i = 0; i < columns * m.perColumn; ++i) {
            seed = seed * 1103515245u + 12345u;
            data += static_cast<char>((seed >> 16) & ((seed >> 8) & 1 ? 0xFF : 0x11));
        }
        const std::uint32_t rowBytes = (columns * 600 / m.density + 10 + 7) / 8;
        std::vector<std::string> rows(m.dots * m.replication, std::string(rowBytes, '\0'));
        for (std::uint32_t c = 0; c < columns; ++c)
            for (std::uint32_t dot = 0; dot < m.dots; ++dot) {
                if ((static_cast<std::uint8_t>(data[c * m.perColumn + dot / 8]) & (0x80u >> (dot % 8))) == 0) continue;
                const auto x = static_cast<std::uint32_t>(c * 600.0 / m.density + 0.5);
                for (std::uint32_t k = 0; k < m.replication; ++k) {
                    const std::uint32_t p = k < 10 - k ? k : 10 - k;
                    for (std::uint32_t px = x + from[p]; px <= x + to[p] && px < rowBytes * 8; ++px)
                        rows[dot * m.replication + k][px / 8] |= static_cast<char>(0x80u >> (px % 8));
                }
            }
        InitEpson();
        const std::string out = All(m.command + std::string(1, static_cast<char>(columns)) + std::string(1, '\0') + data);
        const std::string head = E + "*b" + std::string(5 - std::to_string(rowBytes).size(), ' ') +
                                 std::to_string(rowBytes) + "W";
        std::size_t at = out.find(head);
        ASSERT_NE(at, std::string::npos) << m.density;
        for (std::uint32_t r = 0; r < rows.size(); ++r, at += head.size() + rowBytes) {
            ASSERT_EQ(out.compare(at, head.size(), head), 0) << m.density << " row " << r;
            EXPECT_EQ(test::Hex(out.substr(at + head.size(), rowBytes)), test::Hex(rows[r]))
                << m.density << " row " << r;
        }
    }
}

TEST_F(EpsonReader, ALineTooLargeToDrawIsDroppedWithItsData) {
    // 3,000 columns: 30,010 pixels, 3,752 bytes a row, estimate 331,068.
    const std::string line = E + "K" + std::string("\xb8\x0b", 2) + std::string(3000, '\x55');
    EXPECT_EQ(All(line + "after"), "after");
    EXPECT_NE(session_.Log().find("too large"), std::string::npos);
}

// The converter on its own, on spans of bytes with a fresh state: what one
// command writes, how many bytes it uses, and what the state keeps for the
// next.
class EpsonConverter : public ::testing::Test {
protected:
    void SetUp() override {
        InitEpson();
        EmulationsParse().EPSONEMULATION = 1;
    }
    void TearDown() override { ExitEpson(); }

    static std::span<const std::uint8_t> Bytes(const std::string& data) {
        return {reinterpret_cast<const std::uint8_t*>(data.data()), data.size()};
    }
    static EpsonItem Command(const std::string& data) { return ConvertEpsonCommand(Bytes(data), 4096); }

    test::StateRecords records_;
};

TEST_F(EpsonConverter, ATextRunEndsInFrontOfTheNextCommand) {
    bool plain = false;
    EXPECT_EQ(EpsonTextRun(Bytes("ABC\rDEF"), plain), 3u);
    EXPECT_TRUE(plain);
    // A control byte that starts no command belongs to the run.
    EXPECT_EQ(EpsonTextRun(Bytes("A\aB" + E + "4"), plain), 3u);
    EXPECT_FALSE(plain);
}

TEST_F(EpsonConverter, MovesAndSpacingFollowTheUnitsTheStateKeeps) {
    struct Row {
        std::string command, expected;
        std::uint32_t used;
    } rows[] = {
        {E + "3" + std::string(1, 36) + "x", E + "&l8.00C", 3},
        {E + "J" + std::string(1, static_cast<char>(216)), E + "&a+720.00V", 3},
        {E + "$" + std::string(1, 60) + std::string(1, 0) + "x", E + "&a720.00H", 4},
        // Unit 1/120 inch: 10 units are 60 decipoints.
        {E + "(U" + std::string("\x01\x00", 2) + std::string(1, 20), "", 6},
        {E + "$" + std::string(1, 10) + std::string(1, 0), E + "&a60.00H", 4},
    };
    for (const Row& r : rows) {
        const EpsonItem item = Command(r.command);
        EXPECT_EQ(item.kind, EpsonItemKind::kDone) << test::Hex(r.command);
        EXPECT_EQ(item.output, r.expected) << test::Hex(r.command);
        EXPECT_EQ(item.used, r.used) << test::Hex(r.command);
    }
    EXPECT_EQ(Epson().Unit, 30u);
    // SO halves the pitch and sets bold for the line; LF gives both back.
    EXPECT_EQ(Command("\x0e" "ab").output, Sel("5.00", 0, 3, 4099, "24.00", "8.0"));
    EXPECT_EQ(Command("\nab").output, kSel10 + "\x0f\n");
    EXPECT_EQ(Epson().SavedPitch, 0.0f);
    // A command cut by the end of the data switches the emulation off.
    EXPECT_EQ(Command(E + "3").kind, EpsonItemKind::kDropOut);
    EXPECT_EQ(EmulationsParse().EPSONEMULATION, 0);
}

TEST_F(EpsonConverter, ABitImageIsCollectedThenDrawnIntoTheQueue) {
    const EpsonItem item = Command(E + "K" + std::string("\x03\x00\x80\x00\x01T", 6));
    EXPECT_EQ(item.kind, EpsonItemKind::kDone);
    EXPECT_EQ(item.used, 4u) << "the columns follow as data";
    EXPECT_EQ(item.output, "");
    EXPECT_EQ(Epson().BitImageDensity, 60u);
    EXPECT_EQ(Epson().BitImageSize, 3u);
    EXPECT_EQ(CollectEpsonBitImage(Bytes(std::string("\x80\x00", 2))), 2u);
    EXPECT_EQ(Epson().frame.PendingOutLen, 0u) << "a column still to come";
    EXPECT_EQ(CollectEpsonBitImage(Bytes("\x01T")), 1u);
    EXPECT_EQ(Epson().BitImageDensity, 0u);
    const EmulationFrameState& f = Epson().frame;
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(f.PendingOut), f.PendingOutLen), ExpectedRaster());
}

}  // namespace
}  // namespace qor
