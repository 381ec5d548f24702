// The COBRA box emulation on whole inputs: print data pass as they are, each
// barcode command becomes its move, rotation and barcode font call, and the
// output does not depend on where the buffers end.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulations/cobrabox.h"
#include "emulations/emulation_readers.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "support/emulation_converter.h"
#include "support/input_session.h"
#include "support/state_fixture.h"

namespace qor {

// Declared by hand, and outside the unnamed namespace below: in there the same line would declare
// a different function, local to this file. The signature has to match the definition, since the
// compiler cannot compare the two.
float ConvertValueToDezi(float value, std::uint32_t unit);

namespace {

// Strings rather than literals, so that + joins them to the text that follows.
const std::string E = "\x1b";
const std::string SO = "\x0e", SI = "\x0f";

// The frame around a barcode font call: position pushed, the default move up
// of 80 decipoints, ..., back to the primary font and the position popped.
std::string Call(const std::string& font, const std::string& data, const std::string& moves = E + "&a-80V") {
    // The number before X counts the data bytes as sent, after escapes and padding are worked out:
    // "AB\x81CD" gives 5. It has to be exact, as the printer takes that many bytes as characters
    // and reads commands again behind them.
    return E + "&fS" + moves + SO + E + ")s" + font + E + "&p" + std::to_string(data.size()) + "X" + data + SI + E +
           "&f1S";
}

class CobraBox : public ::testing::Test {
protected:
    // As large as the default capacity of Run, so a short job fits into one read.
    void SetUp() override { IoParse().MAX_READBUFFER = 4096; }
    void TearDown() override { ExitCOBRA(); }

    // Converts a whole input and returns the joined output. ExitCOBRA comes first because a test
    // may call Run many times and no state may carry over. An empty ini applies no settings, and
    // the switch is set after the ini. Reading goes on until a call returns 0 bytes; the guard
    // ends a reader that never does.
    std::string Run(const std::string& input, std::uint32_t capacity = 4096, const std::string& ini = "") {
        ExitCOBRA();
        if (!ini.empty()) session_.Ini(ini);
        session_.Input(input);
        SetFirstBlockReadOfJob(0);
        EmulationsParse().COBRABOX_EMULATION = 1;
        std::string all;
        calls_.clear();
        for (int guard = 0; guard < 100000; ++guard) {
            // One byte more than the reader is told of; the 0xEE in it shows a write past the
            // capacity.
            std::vector<std::uint8_t> buffer(capacity + 1, 0xEE);
            const std::uint32_t n = GetNextCOBRA_DataFromInput(&JobEmulationStage().Source(), buffer.data(), capacity, 0);
            EXPECT_EQ(buffer[capacity], 0xEE) << "written beyond the buffer";
            if (n == 0) break;
            calls_.emplace_back(reinterpret_cast<const char*>(buffer.data()), n);
            all += calls_.back();
        }
        return all;
    }

    test::InputSession session_;
    // The pieces of the latest Run only, one for each read that returned data.
    std::vector<std::string> calls_;
};

TEST_F(CobraBox, CommandsBecomeBarcodeFontCalls) {
    struct Case {
        const char* name;
        std::string input, expected;
    };
    const std::string c128 = "8,16,24,32s8,16,24,32b";
    // Where a hex escape is followed by a letter or digit that could belong to it, the literal is
    // split: "\x81" "CD" would otherwise be read as one long escape. In the Code 128 B case %D065
    // is decimal 65, A, and %H4A is J; %% gives one percent sign, the unknown %Q stays, and after
    // %C the byte 5 is written as the digits 05. The EAN cases drop the check digit given:
    // 55123457 is sent as 5512345. Y100 in decipoints adds to the default move, -80 + 100 = +20,
    // and a height of 10 mm is 28.35 points. The listed widths 12 and 30 decipoints become 10 and
    // 25 dots at 600 to the inch.
    const Case cases[] = {
        {"Code 128 A with a percent escape", E + "iT12BAB%1CD\\",
         Call("1p4103h-31.00v" + c128 + "24701T", "AB\x81" "CD")},
        {"Code 128 C writes each byte as two digits", E + "iT14B\x0c\x22\\",
         Call("1p4103h-31.00v" + c128 + "24704T", "1234")},
        {"Code 128 B escapes", E + "iT13Bx%Bq%S\x01%D065%H4A%%%Q%C\x05\\",
         Call("1p4103h-31.00v" + c128 + "24702T", "x\x86q\x80\x01" "AJ%%Q\x87" "05")},
        {"interleaved 2 of 5: a 0 in front of an odd count", E + "iT1B12345\\",
         Call("1p4103h-31.00v9,25s9,25b24640T", "012345")},
        {"with a check digit, of an even count", E + "iT1B12345?\\", Call("1p4103h-31.00v9,25s9,25b24641T", "12345")},
        {"EAN-13 with a two-digit add-on", E + "iT5B4006381333931+12\\",
         Call("3p105h-65.00v24631T", "40063813339312")},
        {"EAN-8", E + "iT5B55123457\\", Call("3p105h-65.00v24620T", "5512345")},
        {"UPC-A of a short main part", E + "iT6B123+12345\\",
         Call("3p4103h-53.00v8,16,24,32s8,16,24,32b24612T", "00012312345")},
        {"Code 39 in upper case", E + "iBab-1*\\", Call("1p4103h-31.00v9,25s9,25b24670T", "AB-1*")},
        {"Code 39: stars at both ends", E + "iB*ab*\\", Call("1p4103h-31.00v9,25s9,25b24670T", "AB")},
        {"Code 39 with check: what follows ? is dropped", E + "iT0Bab?cd\\",
         Call("1p4103h-31.00v9,25s9,25b24671T", "AB")},
        {"rotated by A1", E + "iT3A1BAB\\",
         E + "&fS" + E + "&a-80V" + E + "&a270P" + SO + E + ")s1p4103h+31.00v9,25s9,25b24650T" + E + "&p2XAB" + E +
             "&aP" + SI + E + "&f1S"},
        {"A2 at orientation 0: not rotated", E + "iT3A2BAB\\", Call("1p4103h-31.00v9,25s9,25b24650T", "AB")},
        {"moves in decipoints", E + "iU7X100Y100O5T3BAB\\",
         Call("1p4103h-31.00v9,25s9,25b24650T", "AB", E + "&a+20V" + E + "&a+100H" + E + "&a+5H")},
        {"moves and height in millimetres", E + "iX10H10T3BAB\\",
         Call("1p4103h-28.35v9,25s9,25b24650T", "AB", E + "&a-80V" + E + "&a+283H")},
        {"a fixed width set", E + "iT3S2BAB\\", Call("1p4103h-31.00v6,14s6,14b24650T", "AB")},
        {"a width list in decipoints", E + "iT3Su7,12,,30;BAB\\", Call("1p4103h-31.00v10,25s10,25b24650T", "AB")},
        {"Code 128 widths at a module of 50 per cent", E + "iT13S0M50BAB\\",
         Call("1p4103h-31.00v4,8,12,16s4,8,12,16b24702T", "AB")},
        {"a module out of all measure is bounded", E + "iT13S0M999999999BAB\\",
         Call("1p4103h-31.00v1000000,2000000,3000000,4000000s1000000,2000000,3000000,4000000b24702T", "AB")},
        {"R1 and trailing blanks", E + "iT3R1BAB  \\", Call("4p4103h-31.00v9,25s9,25b24650T", "AB")},
    };
    for (const Case& c : cases) EXPECT_EQ(Run(c.input), c.expected) << c.name;
}

TEST_F(CobraBox, PrintDataPassAndEachCommandComesInACallOfItsOwn) {
    const std::string job = E + "E" + E + "(s3B" + "Hello " + E + "iT3BAB\\ world" + E + "&l1O" + E + "iA1T3BCD\\";
    // ESC & l 1 O sets the orientation 1, at which A1 is not rotated.
    EXPECT_EQ(Run(job), E + "E" + E + "(s3BHello " + Call("1p4103h-31.00v9,25s9,25b24650T", "AB") + " world" + E +
                            "&l1O" + Call("1p4103h-31.00v9,25s9,25b24650T", "CD"));
    // Four pieces: the text before the first command, its call, the text up to the second command
    // with the orientation change in it, and the second call.
    ASSERT_EQ(calls_.size(), 4u);
    EXPECT_EQ(calls_[0], E + "E" + E + "(s3BHello ");
    // Has to be checked before the next Run, which sets the switch itself.
    EXPECT_EQ(EmulationsParse().COBRABOX_EMULATION, 1) << "the switch stays on at the end";
    // Commands that cannot be converted pass on as they are.
    for (const std::string& bad : {E + "iT3 no letter", E + "iT3BAB no terminator", E + "iSu7,12 no end B1\\"}) {
        // The x and y around the command show that nothing next to it is lost or sent twice.
        EXPECT_EQ(Run("x" + bad + "y"), "x" + bad + "y");
    }
}

TEST_F(CobraBox, Settings) {
    const std::string ini =
        "[COBRABOX]\nCOBRABOX_LEADINCHARACTER=~\nCOBRABOX_STRINGTERMINATOR=\\x7C\nCOBRABOX_BROTHER=ON\n"
        "COBRABOX_INIT=<init>\\x0D\n";
    // With ~ as the lead-in, ESC i is plain print data and passes with its backslash. The call
    // here has no width lists, and Y-50 moves by -50 itself, not by -130.
    EXPECT_EQ(Run("ab~xU7Y-50T3BAB|" + E + "iT3BCD\\", 4096, ini),
              "<init>\rab" + Call("1p4103h-31.00v24650T", "AB", E + "&a-50V") + E + "iT3BCD\\");
    EXPECT_EQ(calls_.front(), "<init>\r") << "the init text comes alone";
}

TEST_F(CobraBox, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    const std::string job = "text " + E + "iT12BAB%1CD\\ more " + E + "&l1O" + E + "iA2X5T5B4006381333931+12\\" +
                            E + "(s3B" + E + "iT1B12345?\\end";
    // The reference comes from one large buffer. The three font numbers are looked for first,
    // since otherwise a job that passed unconverted would match itself at each capacity.
    const std::string expected = Run(job);
    ASSERT_NE(expected.find("24701T"), std::string::npos) << expected;
    ASSERT_NE(expected.find("24631T"), std::string::npos) << expected;
    ASSERT_NE(expected.find("24641T"), std::string::npos) << expected;
    for (std::uint32_t capacity : {32u, 45u}) {
        // Shifting by 0 up to capacity - 1 dots puts each byte of the job at every offset of a
        // read, so a buffer end falls inside each command once. A finished call is longer than
        // either capacity and has to be handed out over several reads.
        for (std::uint32_t shift = 0; shift < capacity; ++shift) {
            EXPECT_EQ(Run(std::string(shift, '.') + job, capacity), std::string(shift, '.') + expected)
                << capacity << " " << shift;
        }
    }
}

TEST_F(CobraBox, ConvertValueToDezi) {
    // Each row is unit, value and the decipoints expected, 720 to the inch: 25.4 mm give 720, and
    // 240 at 240 to the inch do too. Unit 42 is not in the list and counts as millimetres.
    const float cases[][3] = {{0, 25.4f, 720}, {1, 2, 144},   {2, 10, 72},   {3, 1, 60},   {4, 10, 60},
                              {5, 254, 720},   {6, 240, 720}, {7, 33, 33},   {8, 25.4f, 720}, {9, 600, 720},
                              {42, 25.4f, 720}};
    for (const auto& c : cases) {
        EXPECT_NEAR(ConvertValueToDezi(c[1], static_cast<std::uint32_t>(c[0])), c[2], 0.001) << c[0];
    }
}

// The converter on its own, on spans of bytes with a fresh state: print data
// up to the next command pass on, a command at the start becomes its call,
// and the orientation the state keeps turns the next command.
class CobraConverter : public ::testing::Test {
protected:
    void SetUp() override {
        InitCOBRA();
        EmulationsParse().COBRABOX_EMULATION = 1;
    }
    void TearDown() override { ExitCOBRA(); }

    using Result = test::ConverterResult;
    // Nothing is reset between two calls, so the state left by one span acts on the next. The
    // number in the result is the count of input bytes taken.
    static Result Pass(const std::string& data) { return test::RunConverter(&ConvertCOBRAData, data); }

    // Not used by name: it is constructed before SetUp and destroyed after TearDown, so it spans
    // InitCOBRA and ExitCOBRA.
    test::StateRecords records_;
};

TEST_F(CobraConverter, PrintDataPassAndACommandBecomesItsCall) {
    EXPECT_EQ(Pass("abc" + E + "iT3B123\\"), Result("abc", 3));
    // Code 93 at its default height of 31 points, 80 decipoints up.
    EXPECT_EQ(Pass(E + "iT3B123\\x"), Result(Call("1p4103h-31.00v9,25s9,25b24650T", "123"), 9));
    // Turned by 270 degrees the height keeps its sign; the turn ends behind
    // the data.
    EXPECT_EQ(Pass(E + "iA1T3B1\\"), Result(E + "&fS" + E + "&a-80V" + E + "&a270P" + SO + E +
                                                    ")s1p4103h+31.00v9,25s9,25b24650T" + E + "&p1X1" + E + "&aP" +
                                                    SI + E + "&f1S",
                                                9));
}

TEST_F(CobraConverter, TheOrientationSeenTurnsTheNextCommand) {
    // The 5 bytes of the orientation command pass on and are noted on the way.
    EXPECT_EQ(Pass(E + "&l1O" + E + "iA1T3B1\\"), Result(E + "&l1O", 5));
    EXPECT_EQ(Cobra().CobraOrientation, 1u);
    // In landscape A1 is the page's own direction: no rotation.
    EXPECT_EQ(Pass(E + "iA1T3B1\\"), Result(Call("1p4103h-31.00v9,25s9,25b24650T", "1"), 9));
    // A fresh start forgets the landscape seen before, or the next job would be turned by it.
    InitCOBRA();
    EXPECT_EQ(Cobra().CobraOrientation, 0u);
}

}  // namespace
}  // namespace qor
