// The emulation stage of the input road: the readers that are on, pulled as
// a stage, deliver the same whatever the room of each pull (from a room that
// holds the job's longest command on), so wherever the raw input is cut.
#include "emulations/emulation_readers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <span>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/io_state.h"
#include "job/subsystem_table.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "support/input_session.h"
#include "support/stage_pulls.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string CSI = "\x9b";

struct StageCase {
    const char* name;
    void (*on)();    // switches the case's emulations on
    void (*exit)();  // frees what they hold and sets them back
    std::string ini;
    std::string job;
    // What the emulation leaves unconverted when it switches itself off:
    // handed back, it arrives last and as the job has it.
    std::string unconvertedTail = {};
    // The smallest room that holds the longest command of the job whole, with
    // what its emulation takes behind it: a reader converts a command only
    // when one call's buffer holds it, so smaller rooms convert differently.
    std::size_t smallestRoom = 8;
    // A piece of the output that only the main path of the job writes.
    std::string shows = {};
};

void EpsonOn() { EmulationsParse().EPSONEMULATION = 1; }
void PhilipsOn() { EmulationsParse().PHILIPSEMULATION = 1; }
void PpdsOn() { EmulationsParse().PPDS_ENABLE = 1; }
void VglOn() { EmulationsParse().PRINTRONIXEMULATION_VGL = 1; }
void PglOn() { EmulationsParse().PRINTRONIXEMULATION_PGL = 1; }
void VglAndCobraOn() {
    VglOn();
    EmulationsParse().COBRABOX_EMULATION = 1;
}
void PrescribeOn() {
    InitKYO(1);
    PrescribeParse().PRESCRIBE = 1;
}
void ExitVglAndCobra() {
    ExitPrintronix_VGL();
    ExitCOBRA();
}
void PhilipsAndPglOn() {
    PhilipsOn();
    PglOn();
}
void ExitPhilipsAndPgl() {
    ExitPhilips();
    ExitPrintronix_PGL();
}
void PhilipsAndVglOn() {
    PhilipsOn();
    VglOn();
}
void ExitPhilipsAndVgl() {
    ExitPhilips();
    ExitPrintronix_VGL();
}

// The longest line of a job, with its line end.
std::size_t LongestLine(const std::string& job) {
    std::size_t longest = 0;
    for (std::size_t begin = 0; begin < job.size();) {
        const std::size_t end = std::min(job.find('\n', begin), job.size() - 1) + 1;
        longest = std::max(longest, end - begin);
        begin = end;
    }
    return longest;
}

std::vector<StageCase> Cases() {
    // Double-width text at 10 characters an inch: 2.136 / 5 wide, 12 points
    // x 1.7 / 72 high. Epson writes it so only when the label fits below the
    // room of the call, and as plain text otherwise.
    const std::string wideLabel =
        E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.427,0.283;DT\x03;LBwide\x03;" + E + "%1A";
    const std::string pgl =
        "Hello\n^DENSITY;12^DENSITY;15\nWorld\n^SCALE;CHAR\n^HORZ\n^2;10;5;15\n^STOP\n"
        "^CREATE;F1;66\nALPHA\nAF1;10;2;3;1;1\nSTOP\nEND\n^EXECUTE;F1\n^AF1;*Smith*\n^NORMAL\nz\n";
    const std::string pglGivingUp = "a\n^DENSITY;12\n^FOO \n^DENSITY;12\nb\n";
    const std::string behindPhilips =
        "a" + CSI + "1mb" + CSI + "0m\n^DENSITY;12\n^FOO \n" + CSI + "4mc" + CSI + "0m\n^DENSITY;12\nd\n";
    return {
        {"Epson", EpsonOn, ExitEpson, "[GLOBAL]\n",
         "ABC\nDEF" + E + "Ebold" + E + "F\r\n" + E + "4italic" + E + "5\x0f" "cond\x12\fnext page"},
        // The commands ESC ! stands for, read next; a bit image, collected
        // and handed out from the output queue; a double-width label; then
        // PCL, which switches the emulation off and passes as it is.
        {"EpsonItems", EpsonOn, ExitEpson, "[GLOBAL]\n",
         "AB" + E + "!" + std::string(1, '\x88') + "bold" + E + "!" + std::string(1, '\0') + "\r\n" + E + "K" +
             std::string("\x03\x00\x80\x00\x01", 5) + "T" + E + "W1wide" + E + "W0\r\n" + E + "*p300x400Ytail",
         E + "*p300x400Ytail", wideLabel.size() + 1, wideLabel},
        {"Philips", PhilipsOn, ExitPhilips, "[GLOBAL]\n",
         "AB" + CSI + "1mC" + CSI + "0mplain\r\nline two\r\n" + CSI + "4munder" + CSI + "0m\f"},
        {"PPDS", PpdsOn, ExitPPDS, "[GLOBAL]\n[PPDS]\n",
         "\x14x\x14" "abc\r\ndef\x0f" "cond\x12" "ten\x0b" "after\fpage two\r\n"},
        // A control byte PPDS does not know switches it off (PPDS_ONERROREXIT):
        // the byte and everything behind it (a bold switch among them) go on
        // unconverted.
        {"PPDSHandingBack", PpdsOn, ExitPPDS, "[GLOBAL]\n[PPDS]\nPPDS_ONERROREXIT=ON\n",
         "\x14x\x14" "abc\r\ndef\x0f" "cond\x12\r\n" "\x1c" "tail\x14" "bold\r\nend",
         "\x1c" "tail\x14" "bold\r\nend"},
        // Binary data that hide a block start, a block start cut anywhere,
        // commands with and without output, a macro recorded and called, and
        // EXIT,E, which takes the SI, CR and LF standing right behind it in
        // the call's buffer.
        {"Prescribe", PrescribeOn, DestroyKYO, "[GLOBAL]\n",
         "Text" + E + "*b9W!R! UOM 6;!" + E + "&a120V!R! UOM 600; XYZ; MCRO m; UNIT C; ENDM; CALL m; EXIT; done" +
             E + "(s12H!R!UNIT C;\nEXIT,E;\x0f\r\nend!",
         {}, std::string("EXIT,E;\x0f\r\n").size(), E + "&u600D"},
        // Positions, a label, a rectangle and a box, line control, skipped
        // data and a barcode.
        {"Vgl", VglOn, ExitPrintronix_VGL, "[GLOBAL]\n",
         "^M0101^J00500\r\nAB\r\n^R^LS01010505^-^R^LB0100020012^F^*^O^-^T0105^Xskip^A^BBB12^G^,", {},
         std::string("^LB0100020012").size(), "24670T12"},
        // Text, a line split before its second command, an element with its
        // data lines, a form stored and executed with its dynamic data. A
        // command line is read whole when it is shorter than the buffer.
        {"Pgl", PglOn, ExitPrintronix_PGL, "[GLOBAL]\n", pgl, {}, LongestLine(pgl) + 1, "LBSmith"},
        // An unknown command with a blank behind it: PGL gives up, and the
        // rest of the job goes on unconverted. (A room that ends the line
        // before its blank reads the command as text, and PGL goes on.)
        {"PglGivingUp", PglOn, ExitPrintronix_PGL, "[GLOBAL]\n", pglGivingUp, "^FOO \n^DENSITY;12\nb\n",
         LongestLine(pglGivingUp) + 1},
        // The COBRA box behind VGL: VGL converts its commands up to one it
        // does not know and hands the rest on, whose commands the COBRA box
        // converts when a call's data hold them whole.
        {"VglThenCobra", VglAndCobraOn, ExitVglAndCobra, "[GLOBAL]\n",
         "^M0101^J00500\r\nAB\r\n^LS01010505^T0105^Qabc text " + E + "iT12BAB%1CD\\ more " + E + "&l1O" + E +
             "iA2X5T5B4006381333931+12\\" + E + "(s3B" + E + "iT1B12345?\\end",
         {}, std::string(E + "iA2X5T5B4006381333931+12\\").size(), "24631T"},
        // A later reader that gives up keeps what it has not converted and
        // hands it on itself, in its place behind what the first reader
        // converted: nothing comes twice or out of order.
        {"PglGivingUpBehindPhilips", PhilipsAndPglOn, ExitPhilipsAndPgl, "[GLOBAL]\n", behindPhilips,
         "^DENSITY;12\nd\n", LongestLine(behindPhilips) + 1},
        {"VglHandingOnBehindPhilips", PhilipsAndVglOn, ExitPhilipsAndVgl, "[GLOBAL]\n",
         "^M0101^J00500\r\nA" + CSI + "1mB" + CSI + "0m\r\n^LS01010505^Qabc " + CSI + "4mtext" + CSI +
             "0m ^M0101 end",
         "^M0101 end", std::string("^LS01010505").size()},
    };
}

class EmulationStageSplit : public ::testing::TestWithParam<StageCase> {
protected:
    void SetUp() override {
        RegisterSubsystemTable(Subsystems());
        IoParse().MAX_READBUFFER = 4096;
    }
    void TearDown() override { GetParam().exit(); }

    // Everything the stage delivers, each pull given room bytes.
    std::string PullAll(std::size_t room) {
        const StageCase& c = GetParam();
        c.exit();
        session_.Ini(c.ini);
        session_.Input(c.job);
        JobInputStages().count.InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        c.on();
        return test::PullEverything(JobEmulationStage(), room);
    }

    test::InputSession session_;
};

TEST_P(EmulationStageSplit, DeliversTheSameWhateverTheRoomOfEachPull) {
    const std::string whole = PullAll(4096);
    ASSERT_FALSE(whole.empty());
    EXPECT_NE(whole, GetParam().job) << "the job is converted";
    EXPECT_NE(whole.find(GetParam().shows), std::string::npos) << whole;
    const std::string& tail = GetParam().unconvertedTail;
    if (!tail.empty()) {
        EXPECT_TRUE(whole.ends_with(tail)) << whole;
        EXPECT_EQ(whole.find(tail), whole.size() - tail.size()) << "the tail arrives once";
    }
    // From a room that holds the longest command on, every room cuts the
    // input and the output at other places: each of them for a short job, a
    // third of them for a longer one, which keeps the table quick.
    const std::size_t smallest = GetParam().smallestRoom;
    const std::size_t size = GetParam().job.size();
    for (std::size_t room = smallest; room <= smallest + size; room += size > 64 ? 3 : 1)
        EXPECT_EQ(PullAll(room), whole) << "room " << room;
}

// Only the first reader of a pass reads the input: the stage gives it its
// source, a reader behind it none; with no reader on, the stage hands on what
// it pulls from the source itself.
TEST(EmulationStage, OnlyTheFirstReaderOfAPassIsGivenTheSource) {
    static std::vector<bool> given;
    static constexpr auto read = [](EmulationSource* source, std::uint8_t* b, std::uint32_t c,
                                    std::uint32_t l) -> std::uint32_t {
        given.push_back(source != nullptr);
        return source != nullptr ? l + source->Pull(b + l, c - l) : l;
    };
    static bool on = true;
    static constexpr SubsystemRow rows[2] = {
        {"A", nullptr, nullptr, ExitMoment::kNone, [] { return on; }, nullptr, read, nullptr, {}},
        {"B", nullptr, nullptr, ExitMoment::kNone, [] { return on; }, nullptr, read, nullptr, {}},
    };
    test::InputSession session("abc");
    IoParse().MAX_READBUFFER = 4096;
    SetFirstBlockReadOfJob(0);
    RegisterSubsystemTable(rows);
    given.clear();
    on = true;
    std::uint8_t buffer[16];
    std::uint32_t length = 0;
    bool firstRaw = false;
    EXPECT_TRUE(JobEmulationStage().ReadBlock(buffer, sizeof buffer, length, false, firstRaw));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), length), "abc");
    EXPECT_EQ(given, (std::vector<bool>{true, false}));
    on = false;
    session.Input("def");
    EXPECT_FALSE(JobEmulationStage().ReadBlock(buffer, sizeof buffer, length, false, firstRaw));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer), length), "def");
    RegisterSubsystemTable(Subsystems());
}

// Bytes given back to a slot go in front of its reader's rest at once, the
// last given first, and no other slot's; what the memory ceiling refuses is
// not kept at all.
TEST(EmulationStage, BytesGivenBackToASlotStandInFrontOfItsRest) {
    test::StateRecords records;
    const auto bytes = [](const std::string& s) {
        return std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(s.data()), s.size());
    };
    const auto held = [](EmulationSlot slot) {
        const EmulationUnread& rest = MemberUnread(slot);
        return std::string(reinterpret_cast<const char*>(rest.Data()), rest.Length());
    };
    const std::uint64_t heapBefore = TotalNeededHeap;
    EmulationStage& stage = JobEmulationStage();
    EXPECT_TRUE(stage.Unread(kPrescribeSlot, bytes("CALL M;")));
    EXPECT_TRUE(stage.Unread(kPrescribeSlot, bytes("EXIT;")));
    EXPECT_TRUE(stage.Unread(kPrescribeSlot, {}));
    EXPECT_EQ(held(kPrescribeSlot), "EXIT;CALL M;");
    EXPECT_EQ(MemberUnread(kEpsonSlot).Length(), 0u);
    EXPECT_EQ(stage.UnreadLength(), 0u) << "the stage's own output is not the slot's";
    EXPECT_EQ(TotalNeededHeap - heapBefore, MemberUnread(kPrescribeSlot).Counted());
    BaseParse().QOR_MAX_HEAP = 1;
    EXPECT_FALSE(stage.Unread(kPrescribeSlot, bytes("refused")));
    EXPECT_EQ(held(kPrescribeSlot), "EXIT;CALL M;");
    MemberUnread(kPrescribeSlot).Drop();
    EXPECT_EQ(TotalNeededHeap, heapBefore);
}

INSTANTIATE_TEST_SUITE_P(Emulations, EmulationStageSplit, ::testing::ValuesIn(Cases()),
                         [](const ::testing::TestParamInfo<StageCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace qor
