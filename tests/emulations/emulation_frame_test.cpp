#include "emulations/emulation_frame.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "emulations/emulation_readers.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "job/subsystem_table.h"
#include "support/input_session.h"
#include "support/failing_allocation.h"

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
// Their rests: the slots of the table's two readers.
EmulationUnread& RestA() { return MemberUnread(0); }
EmulationUnread& RestB() { return MemberUnread(1); }
std::uint8_t g_onA = 1, g_onB = 1;
int g_settingsRead = 0, g_exitsA = 0;

const EmulationMember kA = {
    "Analyse A data stream", "Interner Error A", "Interner Malloc Error A Outbuffer", false, [] { return &g_onA; },
    [] { ++g_exitsA; }, false, [] { ++g_settingsRead; },
    [](std::span<const std::uint8_t> d, EmulationOutput& o) { return ConvertCommands(d, o, '<', '>', '{', '}'); }};
const EmulationMember kB = [] {
    EmulationMember b = {
        "Analyse B data stream", "Interner Error B", "Interner Malloc Error B Outbuffer", true, [] { return &g_onB; },
        nullptr, true, nullptr,
        [](std::span<const std::uint8_t> d, EmulationOutput& o) { return ConvertCommands(d, o, '{', '}', '(', ')'); }};
    b.slot = 1;
    return b;
}();

std::uint32_t ReadA(EmulationSource* s, std::uint8_t* b, std::uint32_t c, std::uint32_t l) {
    return RunEmulationFrame(g_a, RestA(), kA, s, b, c, l);
}
std::uint32_t ReadB(EmulationSource* s, std::uint8_t* b, std::uint32_t c, std::uint32_t l) {
    return RunEmulationFrame(g_b, RestB(), kB, s, b, c, l);
}

class EmulationFrame : public ::testing::Test {
protected:
    void SetUp() override {
        g_onA = g_onB = 1;
        g_settingsRead = g_exitsA = 0;
        RegisterSubsystemTable(rows_);
        IoParse().MAX_READBUFFER = 4096;
    }
    void TearDown() override {
        FreeEmulationFrameState(g_a, RestA());
        FreeEmulationFrameState(g_b, RestB());
        RegisterSubsystemTable(Subsystems());
    }
    // The chain's output for the input, the first call given firstCapacity
    // and every later one capacity.
    std::string Run(const std::string& input, std::uint32_t firstCapacity, std::uint32_t capacity = 4096,
                    bool holding = false) {
        FreeEmulationFrameState(g_a, RestA());
        FreeEmulationFrameState(g_b, RestB());
        g_onA = g_onB = 1;
        session_.Input(input);
        JobInputStages().count.InFileLength = 0;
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
                                      [](EmulationSource* s, std::uint8_t* b, std::uint32_t c, std::uint32_t l) {
                                          return RunEmulationFrame(g_a, RestA(), *only_, s, b, c, l);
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
    EXPECT_EQ(RunEmulationFrame(g_a, RestA(), kA, &JobEmulationStage().Source(), buffer, 8, 0), 0u);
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

// Text a member wants read next comes back with its output and goes in
// front of the data it left, once the frame has kept them: a piece at a
// time, so the last piece stands first.
TEST_F(EmulationFrame, TextReturnedToBeReadNextGoesInFrontOfTheKeptRest) {
    const EmulationMember inserter = {
        "Analyse I data stream", "Interner Error I", "Interner Malloc Error I Outbuffer", false, [] { return &g_onA; },
        nullptr, false, nullptr,
        [](std::span<const std::uint8_t> d, EmulationOutput& o) -> std::uint32_t {
            // Copies up to and including a '^', behind which "=" and "+-" are read.
            static const std::string kSecond = "+-", kFirst = "=";
            std::uint32_t n = 0;
            while (n < d.size() && d[n] != '^') ++n;
            if (n < d.size()) {
                ++n;
                o.PutReadNext(std::span(reinterpret_cast<const std::uint8_t*>(kSecond.data()), kSecond.size()));
                o.PutReadNext(std::span(reinterpret_cast<const std::uint8_t*>(kFirst.data()), kFirst.size()));
            }
            o.Append(d.first(n));
            return n;
        }};
    UseOnly(inserter);
    EXPECT_EQ(Run("ab^cd^", 4096), "ab^=+-cd^=+-");
    // Whatever the buffers hold.
    const std::string input = "ab^cd^ef";
    for (std::uint32_t cut = 1; cut <= input.size() + 1; ++cut) EXPECT_EQ(Run(input, cut, 2), "ab^=+-cd^=+-ef") << cut;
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

// The rest buffer keeps its bytes its own way, yet each step weighs on the
// heap count, and meets the tests' failure injection, as the same step on a
// tracked block does: additions in front and behind, a partial move (the
// block keeps its size), a refused addition, bytes added from the rest
// itself, a full move and a drop.
TEST(FrameRest, WeighsAsATrackedBlockWould) {
    struct Trace {
        std::vector<std::string> held;
        std::vector<std::int64_t> weight;
        std::vector<std::uint64_t> counted;
        bool operator==(const Trace&) const = default;
    };
    struct Ops {
        std::function<void(const std::string&, bool)> add;
        std::function<std::string(std::uint32_t)> move;
        std::function<std::string()> held;
        std::function<std::uint64_t()> counted;
        std::function<void()> addOwnTail;
        std::function<void()> drop;
    };
    auto run = [](const Ops& ops) {
        Trace t;
        const std::uint64_t start = TotalNeededHeap;
        auto note = [&] {
            t.held.push_back(ops.held());
            t.weight.push_back(static_cast<std::int64_t>(TotalNeededHeap - start));
            t.counted.push_back(ops.counted());
        };
        ops.add("abc", false);
        note();
        ops.add("12", true);
        note();
        EXPECT_EQ(ops.move(3), "12a");
        note();
        ops.add("xyz", false);
        note();
        test::FailAllocation(1);
        ops.add("q", true);
        note();
        ops.add("r", true);
        note();
        ops.addOwnTail();
        note();
        EXPECT_EQ(ops.move(100), "yzrbcxyz");
        note();
        ops.add("later", true);
        note();
        ops.drop();
        note();
        return t;
    };
    std::uint8_t* block = nullptr;
    std::uint32_t length = 0;
    const Trace tracked = run(Ops{
        [&](const std::string& b, bool front) {
            length = AddToRestBuffer(&block, length, reinterpret_cast<const std::uint8_t*>(b.data()),
                                     static_cast<std::uint32_t>(b.size()), front ? 1 : 0);
        },
        [&](std::uint32_t space) {
            std::string out(space, '\0');
            out.resize(MoveRestHeapBufferToHeapBuffer(reinterpret_cast<std::uint8_t*>(out.data()), space, &block, &length));
            return out;
        },
        [&] { return block != nullptr ? std::string(reinterpret_cast<const char*>(block), length) : std::string(); },
        [&] { return ts_blocksize(block); },
        [&] { length = AddToRestBuffer(&block, length, block + length - 2, 2, 1); },
        [&] {
            ts_free(block);
            block = nullptr;
            length = 0;
        }});
    EmulationUnread s;
    const Trace kept = run(Ops{
        [&](const std::string& b, bool front) {
            s.Add(reinterpret_cast<const std::uint8_t*>(b.data()), static_cast<std::uint32_t>(b.size()), front);
        },
        [&](std::uint32_t space) {
            std::string out(space, '\0');
            out.resize(s.Move(reinterpret_cast<std::uint8_t*>(out.data()), space));
            return out;
        },
        [&] {
            return s.Data() != nullptr ? std::string(reinterpret_cast<const char*>(s.Data()), s.Length()) : std::string();
        },
        [&] { return s.Counted(); },
        [&] { s.Add(s.Data() + s.Length() - 2, 2, true); },
        [&] { s.Drop(); }});
    EXPECT_EQ(kept, tracked);
    EXPECT_EQ(kept.held[4], kept.held[3]) << "the injected failure refuses the addition";
    EXPECT_EQ(kept.counted[2], 5u) << "a partial move keeps the weight of the whole block";
}

// Nested macro calls push text in front of a long rest again and again: the
// block keeps room in front when it grows, so that it is not replaced (the
// whole rest copied) for every push.
TEST(FrameRest, PushesInFrontKeepTheirOrderAndRarelyMoveTheRest) {
    EmulationUnread s;
    std::string expected = "tail";
    s.Add(reinterpret_cast<const std::uint8_t*>(expected.data()), 4, false);
    int moves = 0;
    for (int i = 0; i < 3000; ++i) {
        const std::string piece = std::to_string(i) + ";";
        const std::uint8_t* block = s.Block();
        s.Add(reinterpret_cast<const std::uint8_t*>(piece.data()), static_cast<std::uint32_t>(piece.size()), true);
        if (s.Block() != block) ++moves;
        expected.insert(0, piece);
    }
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), s.Length()), expected);
    EXPECT_EQ(s.Counted(), expected.size());
    EXPECT_LT(moves, 40) << "the block grows by a share of its size, not once per push";
    s.Drop();
}

// A rest longer than a call gives the call its first bytes: the rest itself
// stays in its block, and what the call leaves goes back in front of it there.
TEST(FrameRest, ACallReadsTheFrontOfALongRestWithoutMovingIt) {
    EmulationUnread s;
    std::string text(10000, '\0');
    for (std::size_t i = 0; i < text.size(); ++i) text[i] = static_cast<char>('a' + i % 26);
    s.Add(reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()), false);
    const std::uint8_t* block = s.Block();
    const std::uint8_t* tail = s.Data() + 100;
    {
        FrameCallData call;
        std::uint32_t length = 0;
        ASSERT_TRUE(call.Begin(s, nullptr, length, 100));
        ASSERT_EQ(length, 100u);
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(call.Bytes()), length), text.substr(0, 100));
        EXPECT_EQ(s.Data(), tail) << "the rest behind the call's bytes is not copied";
        EXPECT_EQ(s.Length(), text.size() - 100);
        call.Bytes()[70] = '!';
        ASSERT_TRUE(call.Keep(s, 60, length));
    }
    EXPECT_EQ(s.Block(), block);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(s.Data()), s.Length()),
              text.substr(60, 10) + "!" + text.substr(71));
    EXPECT_EQ(s.Counted(), s.Length());
    s.Drop();
}

// Between calls the rest weighs on the heap count by its length; while the
// conversion runs it does not (it was moved into the caller's buffer, a
// block freed); and an allocation that fails where the rest is kept drops it
// as a refused block did, with the output converted before it kept.
TEST_F(EmulationFrame, TheRestWeighsBetweenCallsAndAFailedKeepDropsIt) {
    static std::vector<std::int64_t> during;
    static bool failKeep = false;
    static std::uint64_t base = 0;  // only differences count
    const EmulationMember oneByte = {
        "Analyse O data stream", "Interner Error O", "Interner Malloc Error O Outbuffer", false, [] { return &g_onA; },
        nullptr, false, nullptr, [](std::span<const std::uint8_t> d, EmulationOutput& o) -> std::uint32_t {
            during.push_back(static_cast<std::int64_t>(TotalNeededHeap - base));
            if (failKeep && d[0] == 'c') test::FailAllocation(1);
            o.Append(d.first(1));
            return 1;
        }};
    UseOnly(oneByte);
    base = TotalNeededHeap;
    during.clear();
    EXPECT_EQ(Run("abcde", 4096), "abcde");
    ASSERT_EQ(during.size(), 5u);
    EXPECT_EQ(std::count(during.begin(), during.end(), during[0]), 5) << "the rest left by each call weighs nothing";
    EXPECT_EQ(RestA().Counted(), 0u);
    failKeep = true;
    EXPECT_EQ(Run("abcde", 4096), "abc");
    failKeep = false;
    // A rest left at the end of a call weighs by its length.
    FreeEmulationFrameState(g_a, RestA());
    g_onA = 1;
    session_.Input("vwxyz");
    SetFirstBlockReadOfJob(0);
    std::vector<std::uint8_t> buffer(64);
    std::uint32_t length = 0;
    ASSERT_TRUE(RunEmulationReaders(buffer.data(), 64, length, false));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(buffer.data()), length), "v");
    EXPECT_EQ(RestA().Length(), 4u);
    const std::uint64_t held = TotalNeededHeap;
    FreeEmulationFrameState(g_a, RestA());
    EXPECT_EQ(held - TotalNeededHeap, 4u);
}

// A member whose command puts text in front of its rest (a macro call): the
// rest then outgrows a call, and each call takes one buffer's worth of it and
// leaves the unused part where it was. Text put in front of the rest while a
// call converts comes behind that call's data, and the printer language is
// read afresh on every call.
TEST_F(EmulationFrame, ARestLargerThanACallIsReadAStepAtATime) {
    static const std::string kExpansion = "abc?defghijklmnopqrstuvwxyz0123456789";
    const EmulationMember expander = {
        "Analyse X data stream", "Interner Error X", "Interner Malloc Error X Outbuffer", false, [] { return &g_onA; },
        nullptr, false, nullptr, [](std::span<const std::uint8_t> d, EmulationOutput& o) -> std::uint32_t {
            const auto c = static_cast<char>(d[0]);
            if (c == '!') {
                // Replaced by the expansion, which is read next with what follows.
                const std::string next = kExpansion + std::string(d.begin() + 1, d.end());
                RestA().Add(reinterpret_cast<const std::uint8_t*>(next.data()),
                                  static_cast<std::uint32_t>(next.size()), true);
                return static_cast<std::uint32_t>(d.size());
            }
            if (c == '?') RestA().Add(reinterpret_cast<const std::uint8_t*>("Q"), 1, true);
            if (c == '%') AddChangeVariable(0, "#PRINTERLANGUAGE#", "PJL", kKindVariable, 0);
            o.Append(d.first(1));
            return 1;
        }};
    UseOnly(expander);
    Run("x", 4096);  // the input session's own blocks
    for (const std::uint32_t capacity : {5u, 8u, 16u}) {
        // The "Q" follows the capacity - 1 bytes that the call of the '?' held behind it.
        std::string expected = "x" + kExpansion + "y";
        expected.insert(expected.find('?') + capacity, "Q");
        const std::uint64_t before = TotalNeededHeap;
        EXPECT_EQ(Run("x!y", capacity, capacity), expected) << capacity;
        EXPECT_EQ(TotalNeededHeap, before) << capacity;
    }
    // A language other than PCL, set while the member runs, ends the
    // conversion at the next call: the rest passes unconverted.
    EXPECT_EQ(Run("a%b?cd", 4096), "a%b?cd");
    EXPECT_EQ(g_onA, 0);
    AddChangeVariable(0, "#PRINTERLANGUAGE#", "PCL", kKindVariable, 0);
    EXPECT_EQ(Run("ab?cd", 4096), "ab?cdQ");
    DeleteVariable("#PRINTERLANGUAGE#");
    AddChangeVariable(0, "#PRINTERLANGUAGE#", "PJL", kKindVariable, 0);
    EXPECT_EQ(Run("ab?cd", 4096), "ab?cd") << "a record made anew is found";
}

// While a call converts the front of a rest larger than a call, the rest
// weighs on the heap count as it did before the call, whole; what the call
// leaves is the rest again, in front of the bytes it did not take.
// The text the member below puts in front of its rest: 100 bytes, long enough
// to outgrow every capacity the test uses.
std::string Expansion() {
    std::string text(100, 'e');
    for (std::size_t i = 0; i < text.size(); i += 7) text[i] = static_cast<char>('a' + i % 26);
    return text;
}

TEST_F(EmulationFrame, ARestLargerThanACallWeighsWholeWhileItsFrontIsConverted) {
    static std::vector<std::int64_t> others;  // the heap count less the rest's weight, at each conversion
    static bool expanded = false;
    const EmulationMember expander = {
        "Analyse W data stream", "Interner Error W", "Interner Malloc Error W Outbuffer", false, [] { return &g_onA; },
        nullptr, false, nullptr, [](std::span<const std::uint8_t> d, EmulationOutput& o) -> std::uint32_t {
            const std::uint64_t rest = RestA().Length() > 0 ? d.size() + RestA().Length() : 0;
            others.push_back(static_cast<std::int64_t>(TotalNeededHeap - rest));
            if (d[0] == '!' && !expanded) {
                expanded = true;
                const std::string next = Expansion() + std::string(d.begin() + 1, d.end());
                RestA().Add(reinterpret_cast<const std::uint8_t*>(next.data()),
                                  static_cast<std::uint32_t>(next.size()), true);
                return static_cast<std::uint32_t>(d.size());
            }
            // Up to three bytes, none of them a '!' behind the first.
            std::size_t n = 1;
            while (n < 3 && n < d.size() && d[n] != '!') ++n;
            o.Append(d.first(n));
            return static_cast<std::uint32_t>(n);
        }};
    UseOnly(expander);
    Run("x", 4096);  // the input session's own blocks
    for (const std::uint32_t capacity : {7u, 16u, 64u}) {
        const std::string tail = "yz0123456789";
        others.clear();
        expanded = false;
        const std::uint64_t before = TotalNeededHeap;
        EXPECT_EQ(Run("xx!" + tail, capacity, capacity), "xx" + Expansion() + tail) << capacity;
        EXPECT_EQ(TotalNeededHeap, before) << capacity;
        ASSERT_FALSE(others.empty());
        EXPECT_EQ(std::count(others.begin(), others.end(), others.front()), static_cast<long>(others.size()))
            << capacity;
    }
}

}  // namespace
}  // namespace qor
