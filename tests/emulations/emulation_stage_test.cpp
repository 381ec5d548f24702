// The emulation stage of the input road: the readers that are on, pulled as
// a stage, deliver the same whatever the room of each pull, so wherever the
// raw input is cut.
#include "emulations/emulation_readers.h"

#include <gtest/gtest.h>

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
#include "support/input_session.h"
#include "support/stage_pulls.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string CSI = "\x9b";

struct StageCase {
    const char* name;
    std::uint8_t EmulationsParseFields::*on;
    void (*exit)();  // frees what the emulation holds and sets it back
    std::string ini;
    std::string job;
    // What the emulation leaves unconverted when it switches itself off:
    // handed back, it arrives last and as the job has it.
    std::string unconvertedTail = {};
};

std::vector<StageCase> Cases() {
    return {
        {"Epson", &EmulationsParseFields::EPSONEMULATION, ExitEpson, "[GLOBAL]\n",
         "ABC\nDEF" + E + "Ebold" + E + "F\r\n" + E + "4italic" + E + "5\x0f" "cond\x12\fnext page"},
        // The commands ESC ! stands for, read next; a bit image, collected
        // and handed out from the output queue; then PCL, which switches the
        // emulation off and passes as it is.
        {"EpsonItems", &EmulationsParseFields::EPSONEMULATION, ExitEpson, "[GLOBAL]\n",
         "AB" + E + "!" + std::string(1, '\x88') + "bold" + E + "!" + std::string(1, '\0') + "\r\n" + E + "K" +
             std::string("\x03\x00\x80\x00\x01", 5) + "T\r\n" + E + "*p300x400Ytail",
         E + "*p300x400Ytail"},
        {"Philips", &EmulationsParseFields::PHILIPSEMULATION, ExitPhilips, "[GLOBAL]\n",
         "AB" + CSI + "1mC" + CSI + "0mplain\r\nline two\r\n" + CSI + "4munder" + CSI + "0m\f"},
        {"PPDS", &EmulationsParseFields::PPDS_ENABLE, ExitPPDS, "[GLOBAL]\n[PPDS]\n",
         "\x14x\x14" "abc\r\ndef\x0f" "cond\x12" "ten\x0b" "after\fpage two\r\n"},
        // A control byte PPDS does not know switches it off (PPDS_ONERROREXIT):
        // the byte and everything behind it (a bold switch among them) go on
        // unconverted.
        {"PPDSHandingBack", &EmulationsParseFields::PPDS_ENABLE, ExitPPDS, "[GLOBAL]\n[PPDS]\nPPDS_ONERROREXIT=ON\n",
         "\x14x\x14" "abc\r\ndef\x0f" "cond\x12\r\n" "\x1c" "tail\x14" "bold\r\nend",
         "\x1c" "tail\x14" "bold\r\nend"},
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
        EmulationsParse().*c.on = 1;
        return test::PullEverything(JobEmulationStage(), room);
    }

    test::InputSession session_;
};

TEST_P(EmulationStageSplit, DeliversTheSameWhateverTheRoomOfEachPull) {
    const std::string whole = PullAll(4096);
    ASSERT_FALSE(whole.empty());
    EXPECT_NE(whole, GetParam().job) << "the job is converted";
    const std::string& tail = GetParam().unconvertedTail;
    if (!tail.empty()) {
        EXPECT_TRUE(whole.ends_with(tail)) << whole;
        EXPECT_EQ(whole.find(tail), whole.size() - tail.size()) << "the tail arrives once";
    }
    // From a room that holds the longest command on, every room cuts the
    // input at other places.
    for (std::size_t room = 8; room <= GetParam().job.size(); ++room)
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
