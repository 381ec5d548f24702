// The Philips emulation through the chain of readers as the job front end
// runs it: text and control sequences, the barcode request, the switch-off
// on foreign bytes with the data handed on, and the Epson emulation in front
// of it.
#include "emulations/philips.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/subsystem_table.h"
#include "emulations/emulation_readers.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "support/bytes_shown.h"
#include "support/emulation_converter.h"
#include "support/input_session.h"
#include "support/state_fixture.h"
#include "triggers/input_search_stage.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string CSI = "\x9b";
const std::string kFont = E + "(10U" + E + "(sp4hsb4102T";

class PhilipsReader : public ::testing::Test {
protected:
    void SetUp() override { IoParse().MAX_READBUFFER = 4096; }

    // What every pass of the chain returns, and what the raw reader returns
    // once no reader runs, until the input is spent.
    std::vector<std::string> Calls(const std::string& input, std::uint32_t capacity = 4096, bool epson = false) {
        InitEpson();
        ExitPhilips();
        session_.Input(input);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        EmulationsParse().PHILIPSEMULATION = 1;
        EmulationsParse().EPSONEMULATION = epson ? 1 : 0;
        std::vector<std::string> calls;
        for (int guard = 0; guard < 100000; ++guard) {
            std::vector<std::uint8_t> buffer(capacity + 1, 0xEE);
            std::uint32_t n = 0;
            if (!RunEmulationReaders(buffer.data(), capacity, n)) {
                const std::int32_t r = GetNextDataFromInput(buffer.data(), capacity);
                n = r > 0 ? static_cast<std::uint32_t>(r) : 0;
            }
            EXPECT_EQ(buffer[capacity], 0xEE) << "written beyond the buffer";
            if (n == 0) break;
            calls.emplace_back(reinterpret_cast<const char*>(buffer.data()), n);
        }
        return calls;
    }
    std::string All(const std::string& input, std::uint32_t capacity = 4096, bool epson = false) {
        std::string all;
        for (const std::string& c : Calls(input, capacity, epson)) all += c;
        return all;
    }

    test::InputSession session_;
};

TEST_F(PhilipsReader, TextPassesAndAPassEndsBehindACommandWithOutput) {
    EXPECT_EQ(Calls("AB" + CSI + "1mC"), (std::vector<std::string>{"AB" + E + "(s3B" + E + "(sS" + E + "&d@", "C"}));
    EXPECT_EQ(EmulationsParse().PHILIPSEMULATION, 0) << "off at the end of the input";
}

TEST_F(PhilipsReader, ControlSequencesAndEscSequences) {
    struct Row {
        std::string input, expected;
    } rows[] = {
        {CSI + "2;3x", E + "(10U" + E + "(sp10hsb4102T" + E + "(s15H"},
        {CSI + "20m" + CSI + "2;3x", E + "(sB" + E + "(sS" + E + "&d@" + E + "(s5H" + E + "(10U" + E +
                                         "(sp10hsb4102T" + E + "(s15H" + E + "(s7H"},
        {CSI + "6{", E + "&l8.00C"},
        {CSI + "3`", E + "&a216H"},
        {CSI + "d" + CSI + "1d" + CSI + "4d", E + "&avH" + E + "&aV" + E + "&a480V"},
        {CSI + "3e", "\r\r\r"},
        {CSI + "4g", E + "&lE"},
        {"\f\fa\x8d", "\fa\r"},
        {"a\x19" + E + ":b" + CSI + "5Xc" + E + "=", "abc" + E + "&ahV"},
        {E + "$=", kFont},
        {E + "Ex", E + "Ex"},
        {CSI + "0;1;4z" + E + "$;*123*" + E + "$=", E + "(s1p20v24670T123" + kFont},
        {CSI + "0;7;4z" + E + "$;*12:3;4*" + E + "$=", E + "(s1p20v24640T*1234*" + kFont},
        {CSI + "0;7;3z" + E + "$;12" + E + "$=", E + "(s1p15v24640T12" + kFont},
        {E + "$;12", "12"},  // no barcode parameters: nothing, the data as text
    };
    for (const Row& r : rows) {
        EXPECT_EQ(All(r.input), r.expected) << test::Hex(r.input);
        // Wherever a buffer ends, the output is the same: a cut sequence
        // waits for its rest.
        for (std::uint32_t capacity : {16u, 23u}) {
            for (std::size_t k = 1; k < capacity; ++k) {
                const std::string text(k, 'p');
                EXPECT_EQ(All(text + r.input, capacity), text + r.expected)
                    << test::Hex(r.input) << " capacity " << capacity << " behind " << k;
            }
        }
    }
}

// A foreign byte switches the emulation off; the data from it on pass
// unconverted, whole, also beyond the first buffer.
TEST_F(PhilipsReader, ForeignBytesSwitchItOffAndPassUnconverted) {
    const std::string tail = "\xe4" + E + "(s3B" + std::string(9000, 't') + CSI + "1m";
    EXPECT_EQ(All("AB" + CSI + "1mCD" + tail), "AB" + E + "(s3B" + E + "(sS" + E + "&d@CD" + tail);
    EXPECT_NE(session_.Log().find("unknown Philips command "), std::string::npos);
    EXPECT_EQ(All("A" + tail), "A" + tail) << "near the start: all unconverted";
    EXPECT_EQ(All(CSI + "9g" + tail), CSI + "9g" + tail);
}

// Epson in front: Philips converts what Epson hands on and, once it meets
// Epson's PCL, hands everything on unconverted: nothing lost or translated
// twice.
TEST_F(PhilipsReader, BehindTheEpsonEmulation) {
    const std::string job = "AB" + E + "4CD" + E + "5EF" + std::string(5000, 'x') + E + "J" + std::string(1, 10) + "G";
    const std::string epsonAlone = [&] {
        InitEpson();
        session_.Input(job);
        EmulationsParse().EPSONEMULATION = 1;
        std::string all;
        for (int guard = 0; guard < 1000; ++guard) {
            std::uint8_t buffer[4096];
            const std::uint32_t n = GetNextEpsonDataFromInput(&JobEmulationStage().Source(), buffer, sizeof buffer, 0);
            if (n == 0) break;
            all.append(reinterpret_cast<const char*>(buffer), n);
        }
        return all;
    }();
    for (std::uint32_t capacity : {4096u, 100u, 7u}) EXPECT_EQ(All(job, capacity, true), epsonAlone) << capacity;
    // Philips text behind Epson: both convert.
    EXPECT_EQ(All("a" + CSI + "6{b", 4096, true), "a" + E + "&l8.00Cb");
    // Epson's runs "\x19", "\r" and "\x19z": Philips drops EM, so its first
    // pass gives nothing, and the chain runs again rather than end the input.
    EXPECT_EQ(Calls("\x19\r\x19z", 4096, true), (std::vector<std::string>{"\r", "z"}));
}

// The converter on its own, on spans of bytes with a fresh state: what one
// pass writes, how many bytes it uses, and what the state keeps for the next.
class PhilipsConverter : public ::testing::Test {
protected:
    void SetUp() override {
        InitPhilips();
        EmulationsParse().PHILIPSEMULATION = 1;
    }
    void TearDown() override { ExitPhilips(); }

    // The output of one pass and the bytes it used.
    static test::ConverterResult Pass(const std::string& data) { return test::RunConverter(&ConvertPhilipsData, data); }

    test::StateRecords records_;
};

TEST_F(PhilipsConverter, APassEndsBehindTheFirstSequenceThatWrites) {
    using Result = test::ConverterResult;
    // Bold on, with the reset flag: italic and underline off are written too.
    EXPECT_EQ(Pass("AB" + CSI + "1mC"), Result("AB" + E + "(s3B" + E + "(sS" + E + "&d@", 5));
    EXPECT_EQ(Philips().Bold, 1);
    // A control sequence whose final byte is still to come: the pass ends
    // in front of its CSI.
    EXPECT_EQ(Pass("ab" + CSI + "12"), Result("ab", 2));
    // Only the first form feed is dropped; the state keeps that it was.
    EXPECT_EQ(Pass("\fa\fb"), Result("a\fb", 4));
    EXPECT_EQ(Pass("\f"), Result("\f", 1));
    // ESC E starts the state again and passes as text.
    EXPECT_EQ(Pass("x" + E + "E"), Result("x" + E + "E", 3));
    EXPECT_EQ(Philips().Bold, 0);
    EXPECT_EQ(Philips().FirstFormFeed, 1);
    EXPECT_EQ(EmulationsParse().PHILIPSEMULATION, 1);
}

// A proportional typeface leaves no pitch to halve: double width is then a
// point size of 22.
TEST_F(PhilipsConverter, DoubleWidthFollowsThePitchTheStateKeeps) {
    using Result = test::ConverterResult;
    EXPECT_EQ(Pass(CSI + "2;4x"), Result(E + "(10U" + E + "(sp10hsb4102T" + E + "(s1p11v4148T", 5));
    EXPECT_EQ(Philips().Pitch, -1);
    EXPECT_EQ(Pass(CSI + "20m"), Result(E + "(sB" + E + "(sS" + E + "&d@" + E + "(s22V", 4));
    InitPhilips();
    EXPECT_EQ(Pass(CSI + "20m"), Result(E + "(sB" + E + "(sS" + E + "&d@" + E + "(s5H", 4)) << "a fresh state: 10 cpi";
}

// A foreign byte at the start: the emulation switches off and uses nothing,
// so the data go on unconverted.
TEST_F(PhilipsConverter, AForeignByteAtTheStartSwitchesItOff) {
    EXPECT_EQ(Pass("\xe4" "abc"), test::ConverterResult("", 0));
    EXPECT_EQ(EmulationsParse().PHILIPSEMULATION, 0);
}

}  // namespace
}  // namespace qor
