#include "emulations/emulation_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "job/subsystem_table.h"
#include "support/input_session.h"

namespace qor {
namespace {

// Two small emulations: A turns "<x>" into "{x}", '*' into ten '#' and drops '~'; B,
// behind it, turns "{x}" into "(x)". A command cut by the buffer's end waits
// in the member's rest buffer.
std::uint32_t ConvertCommands(std::span<const std::uint8_t> data, EmulationOutput& out, char open, char close,
                              char newOpen, char newClose) {
    std::uint32_t i = 0;
    while (i < data.size()) {
        const auto c = static_cast<char>(data[i]);
        std::string piece(1, c);
        std::uint32_t width = 1;
        if (c == open) {
            if (i + 2 >= data.size()) break;  // cut: comes again with more input
            piece = {newOpen, static_cast<char>(data[i + 1]), newClose};
            width = data[i + 2] == static_cast<std::uint8_t>(close) ? 3 : 1;
            if (width == 1) piece = std::string(1, c);
        } else if (c == '*' && open == '<') {
            piece = std::string(10, '#');
        } else if (c == '~' && open == '<') {
            piece.clear();  // consumed without output
        }
        if (!out.Append(piece.c_str())) break;
        i += width;
    }
    return i;
}

EmulationFrameState g_a, g_b;
std::uint8_t g_onA = 1, g_onB = 1;
int g_settingsRead = 0, g_exitsA = 0;

const EmulationMember kA = {
    "Analyse A data stream", "Interner Error A", "Interner Malloc Error A Outbuffer", false, [] { return &g_onA; },
    [] { ++g_exitsA; }, false, [] { ++g_settingsRead; },
    [](std::span<const std::uint8_t> d, EmulationOutput& o) { return ConvertCommands(d, o, '<', '>', '{', '}'); }};
const EmulationMember kB = {
    "Analyse B data stream", "Interner Error B", "Interner Malloc Error B Outbuffer", true, [] { return &g_onB; },
    nullptr, true, nullptr,
    [](std::span<const std::uint8_t> d, EmulationOutput& o) { return ConvertCommands(d, o, '{', '}', '(', ')'); }};

std::uint32_t ReadA(std::uint8_t* b, std::uint32_t c, std::uint32_t l) { return RunEmulationFrame(g_a, kA, b, c, l); }
std::uint32_t ReadB(std::uint8_t* b, std::uint32_t c, std::uint32_t l) { return RunEmulationFrame(g_b, kB, b, c, l); }

class EmulationFrame : public ::testing::Test {
protected:
    void SetUp() override {
        g_onA = g_onB = 1;
        g_settingsRead = g_exitsA = 0;
        RegisterSubsystemTable(rows_);
        IoParse().MAX_READBUFFER = 4096;
    }
    void TearDown() override {
        FreeEmulationFrameState(g_a);
        FreeEmulationFrameState(g_b);
        RegisterSubsystemTable(Subsystems());
    }
    // The chain's output for the input, the first call given firstCapacity
    // and every later one capacity.
    std::string Run(const std::string& input, std::uint32_t firstCapacity, std::uint32_t capacity = 4096,
                    bool holding = false) {
        FreeEmulationFrameState(g_a);
        FreeEmulationFrameState(g_b);
        g_onA = g_onB = 1;
        session_.Input(input);
        IoParse().InFileLength = 0;
        SetFirstBlockReadOfJob(0);
        std::string all;
        std::uint32_t c = firstCapacity;
        for (int guard = 0; guard < 10000; ++guard) {
            std::vector<std::uint8_t> buffer(c + 1, 0xEE);
            std::uint32_t length = 0;
            ran_ = RunEmulationReaders(buffer.data(), c, length, holding);
            EXPECT_EQ(buffer[c], 0xEE) << "written beyond the buffer";
            if (!ran_ || length == 0) break;
            all.append(reinterpret_cast<const char*>(buffer.data()), length);
            c = capacity;
        }
        return all;
    }

    // Runs the member alone, as the only emulation of the table.
    void UseOnly(const EmulationMember& m) {
        only_ = &m;
        RegisterSubsystemTable(single_);
    }

    test::InputSession session_;
    bool ran_ = false;
    static inline const EmulationMember* only_ = nullptr;
    const SubsystemRow single_[1] = {{"M", nullptr, nullptr, ExitMoment::kNone, [] { return g_onA == 1; }, nullptr,
                                      [](std::uint8_t* b, std::uint32_t c, std::uint32_t l) {
                                          return RunEmulationFrame(g_a, *only_, b, c, l);
                                      },
                                      nullptr, {}}};
    const SubsystemRow rows_[2] = {
        {"A", nullptr, nullptr, ExitMoment::kNone, [] { return g_onA == 1; }, nullptr, &ReadA, nullptr, {}},
        {"B", nullptr, nullptr, ExitMoment::kNone, [] { return g_onB == 1; }, nullptr, &ReadB, nullptr, {}},
    };
};

const std::string kInput = "ab<c>d*e<f>g<h>";
const std::string kConverted = "ab(c)d##########e(f)g(h)";

TEST_F(EmulationFrame, TheLaterMemberConvertsWhatTheEarlierHandedOn) {
    EXPECT_EQ(Run(kInput, 4096), kConverted);
    EXPECT_EQ(g_settingsRead, 1) << "the settings are read on the first call only";
}

// Wherever the first buffer ends, and with buffers of one command's size
// throughout, the output is the same: cut commands wait in the members' rest
// buffers, output that does not fit waits whole for the next call, and only
// A reads raw input.
TEST_F(EmulationFrame, TheOutputDoesNotDependOnWhereTheBuffersEnd) {
    for (std::uint32_t cut = 3; cut <= kInput.size() + 1; ++cut) EXPECT_EQ(Run(kInput, cut), kConverted) << cut;
    EXPECT_EQ(Run(kInput, 3, 3), kConverted);
    EXPECT_EQ(Run(kInput, 4, 4), kConverted);
}

// A pass that consumes data without writing anything reads on: a result of 0
// would tell the front end that the input is spent.
TEST_F(EmulationFrame, DataConsumedWithoutOutputDoNotEndTheInput) {
    EXPECT_EQ(Run("~~~~~~a<b>", 3, 3), "a(b)");
    g_exitsA = 0;
    EXPECT_EQ(Run("~~~~~~", 4096), "");
    EXPECT_EQ(g_exitsA, 1);
}

TEST_F(EmulationFrame, AtTheEndOfTheInputAMemberEndsItselfOrKeepsItsSwitch) {
    Run(kInput, 4096);
    EXPECT_EQ(g_exitsA, 1);
    EXPECT_EQ(g_onA, 0);
    EXPECT_EQ(g_onB, 1) << "B clears its first-call flag instead";
    EXPECT_EQ(g_b.FirstCall, 0);
}

TEST_F(EmulationFrame, AJobInAnotherLanguagePassesUnconvertedAndSwitchesTheMembersOff) {
    AddChangeVariable(0, "#PRINTERLANGUAGE#", "PJL", kKindVariable, 0);
    EXPECT_EQ(Run(kInput, 4096), kInput);
    EXPECT_EQ(g_onA, 0);
    EXPECT_EQ(g_onB, 0);
    // Case counts only for the member that compares exactly.
    AddChangeVariable(0, "#PRINTERLANGUAGE#", "pcl", kKindVariable, 0);
    EXPECT_EQ(Run(kInput, 4096), "ab{c}d##########e{f}g{h}");
}

TEST_F(EmulationFrame, GuardsAndTheNoMemberRule) {
    std::uint8_t buffer[8];
    IoParse().MAX_READBUFFER = 4;
    EXPECT_EQ(RunEmulationFrame(g_a, kA, buffer, 8, 0), 0u);
    EXPECT_NE(session_.Log().find("Interner Error A"), std::string::npos);
    IoParse().MAX_READBUFFER = 4096;
    // While the job is held, a restart request keeps the members from running;
    // with none running the raw reader is left to fill the buffer.
    RestartRequested() = 1;
    EXPECT_EQ(Run(kInput, 4096, 4096, true), "");
    EXPECT_FALSE(ran_);
    RestartRequested() = 0;
    g_onA = g_onB = 0;
    std::uint32_t length = 5;
    EXPECT_FALSE(RunEmulationReaders(buffer, sizeof buffer, length));
}

// A member whose commands make no output ('-' here, one per call): the frame
// reads on at once instead of returning 0, which would end the job.
TEST_F(EmulationFrame, DataReadWithoutOutputDoNotEndTheJob) {
    const EmulationMember dropper = {
        "Analyse D data stream", "Interner Error D", "Interner Malloc Error D Outbuffer", false, [] { return &g_onA; },
        nullptr, false, nullptr, [](std::span<const std::uint8_t> d, EmulationOutput& o) -> std::uint32_t {
            if (d[0] == '-') return 1;
            std::uint32_t n = 0;
            while (n < d.size() && d[n] != '-') ++n;
            o.Append(d.first(n));
            return n;
        }};
    UseOnly(dropper);
    const std::string input = std::string(5000, '-') + "ab--c" + std::string(3, '-');
    EXPECT_EQ(Run(input, 4096), "abc");
    EXPECT_EQ(Run(input, 7, 3), "abc");
}

// The output area is kept from call to call, yet weighs on the heap count
// only while a call runs, as a block of its own would; the data a member
// leaves are never mixed with the output of an earlier call.
TEST_F(EmulationFrame, TheOutputAreaWeighsOnTheHeapOnlyWhileACallRuns) {
    static std::uint64_t lowest = 0;
    const EmulationMember counted = {
        "Analyse H data stream", "Interner Error H", "Interner Malloc Error H Outbuffer", false, [] { return &g_onA; },
        nullptr, false, nullptr, [](std::span<const std::uint8_t> d, EmulationOutput& o) -> std::uint32_t {
            lowest = std::min(lowest, TotalNeededHeap);
            EXPECT_TRUE(o.Bytes().empty());
            // Two bytes for a 'w', one for any other.
            const std::uint32_t n = d[0] == 'w' && d.size() > 1 ? 2 : 1;
            o.Append(d.first(n));
            return n;
        }};
    UseOnly(counted);
    // The input session's own blocks are made by the first run.
    EXPECT_EQ(Run("wxyz", 3, 3), "wxyz");
    const std::uint64_t before = TotalNeededHeap;
    lowest = UINT64_MAX;
    EXPECT_EQ(Run("wxyz", 3, 3), "wxyz");
    EXPECT_GE(lowest, before + EmulationOutput::kCapacity);
    EXPECT_EQ(TotalNeededHeap, before);
    EXPECT_EQ(Run("awbcwd", 4096), "awbcwd");
}

}  // namespace
}  // namespace qor
