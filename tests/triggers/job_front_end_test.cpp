#include "triggers/job_front_end.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/subsystem_table.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/held_spill.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "job/subsystem_table.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo_support.h"
#include "road/analyse_feed.h"
#include "road/input_road.h"
#include "support/input_session.h"
#include "support/failing_allocation.h"
#include "support/stage_pulls.h"
#include "triggers/input_search_stage.h"
#include "triggers/search_lists.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";

std::string Filler(std::size_t n) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 23);
    return s;
}

// The filter's side: every piece the front end hands out, read whole.
std::vector<std::string> Pieces(std::uint8_t flag = 1, int limit = 100000) {
    std::vector<std::string> pieces;
    for (int i = 0; i < limit; ++i) {
        GetNextBufferToAnalyse(flag);
        if (AnalyseUnreadCount() == 0) break;
        DataBuffer* head = IoParse().AnalyseChain;
        pieces.emplace_back(reinterpret_cast<const char*>(head->Data) + head->HeapAktLen,
                            head->HeapLen - head->HeapAktLen);
        head->HeapAktLen = head->HeapLen;
    }
    return pieces;
}

std::string Join(const std::vector<std::string>& pieces) {
    std::string s;
    for (const std::string& p : pieces) s += p;
    return s;
}

// After the first call: the head buffer it filled, then every piece after it.
std::string HandedOut() {
    DataBuffer* head = IoParse().AnalyseChain;
    std::string out(reinterpret_cast<const char*>(head->Data), head->HeapLen);
    head->HeapAktLen = head->HeapLen;
    return out + Join(Pieces());
}

std::vector<std::uint32_t> ChunkLengths() {
    std::vector<std::uint32_t> lengths;
    for (const DataBuffer* d = IoParse().HeldJobChunks; d != nullptr; d = d->Next) lengths.push_back(d->HeapLen);
    return lengths;
}

// The first call, under a memory ceiling that many bytes above the heap
// count now (0: none): the held chunks' lengths and what the hold added to
// the count.
struct FirstCall {
    std::vector<std::uint32_t> lengths;
    std::uint64_t counted = 0;
};

FirstCall FirstCallUnder(std::uint64_t ceiling) {
    const std::uint64_t before = TotalNeededHeap;
    if (ceiling != 0) BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(before + ceiling);
    GetNextBufferToAnalyse(1);
    return {ChunkLengths(), TotalNeededHeap - before};
}

// The held chunks but the last hold one byte short of the block size; the
// first block was read 10 bytes short of it (room for a UEL).
TEST(JobFrontEnd, HoldsTheJobAndHandsItOutInPiecesOfAtMostABlock) {
    const std::string job = Filler(10000);
    test::InputSession session(job);
    GetNextBufferToAnalyse(1);
    EXPECT_EQ(ChunkLengths(), (std::vector<std::uint32_t>{4095, 4095, 1810}));
    EXPECT_EQ(AnalyseUnreadCount(), 4095u);
    IoParse().AnalyseChain->HeapAktLen = IoParse().AnalyseChain->HeapLen;
    const std::vector<std::string> rest = Pieces();
    EXPECT_EQ(rest.size(), 2u);
    EXPECT_EQ(job.substr(0, 4095) + Join(rest), job);
    EXPECT_EQ(IoParse().HeldJobChunks, nullptr) << "freed after the last copy";
    EXPECT_EQ(NoPrinting(), 0) << "printing decided once the triggers were evaluated";
}

TEST(JobFrontEnd, WithTheCommandLanguageOffEveryBlockIsReadDirectly) {
    const std::string job = Filler(9000);
    test::InputSession session(job);
    TriggersCommands().QOR = 0;
    EXPECT_EQ(Join(Pieces()), job);
    EXPECT_EQ(IoParse().HeldJobChunks, nullptr);
}

TEST(JobFrontEnd, EmptyInputHandsOutNothing) {
    test::InputSession session("");
    EXPECT_TRUE(Pieces().empty());
}

TEST(JobFrontEnd, AFirstBlockBeginningWithPjlGetsAUel) {
    const std::string job = "@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + Filler(5000);
    test::InputSession session(job);
    GetNextBufferToAnalyse(1);
    EXPECT_EQ(ChunkLengths().front(), 4086u + 9u) << "read 10 bytes short of the block, then the UEL";
    const std::string first(reinterpret_cast<const char*>(IoParse().AnalyseChain->Data), AnalyseUnreadCount());
    IoParse().AnalyseChain->HeapAktLen = IoParse().AnalyseChain->HeapLen;
    EXPECT_EQ(first + Join(Pieces()), E + "%-12345X" + job);
}

TEST(JobFrontEnd, AShortJobPutsTheFirstPageCommandsAtTheStartAndKeepsNoSetUpHead) {
    test::InputSession session(E + "Eab");
    EXPECT_EQ(Join(Pieces()), E + "Eab");
    EXPECT_EQ(PclParse().QOR_FirstPageInsertPos, 8);
    EXPECT_EQ(TriggersParse().QOR_JobInitSequencesLength, 0u);
}

TEST(JobFrontEnd, TheSetUpHeadOfTheJobIsKept) {
    const std::string head = E + "E" + E + "&l26A";
    test::InputSession session(head + "text of the job\f");
    Pieces();
    EXPECT_EQ(std::string(TriggersParse().QOR_JobInitSequences, TriggersParse().QOR_JobInitSequencesLength), head);
}

// With K 3 the job goes out three times: each further copy begins at a call
// that may start it; a look-ahead call at the end of a copy gets nothing.
TEST(JobFrontEnd, CopiesReplayTheHeldJob) {
    const std::string job = Filler(5000);
    test::InputSession session(job);
    session.Ini("[GLOBAL]\n");
    GetSearchEntities();
    GetNextBufferToAnalyse(1);
    IoParse().QOR_RepeatFullDataStream = 3;
    IoParse().AnalyseChain->HeapAktLen = IoParse().AnalyseChain->HeapLen;
    std::string all = job.substr(0, 4095) + Join(Pieces(1, 1));
    EXPECT_EQ(all, job);
    EXPECT_TRUE(Pieces(0).empty()) << "a look-ahead does not start the copy";
    EXPECT_EQ(GetIntVariable("#COPYCOUNT#"), 1);
    all += Join(Pieces(1));
    EXPECT_EQ(all, job + job + job);
    EXPECT_EQ(GetIntVariable("#COPYCOUNT#"), 3);
    EXPECT_EQ(IoParse().QOR_ActualCopyNumber, 3u);
    EXPECT_EQ(IoParse().QOR_ActualPrintPageNumber, 1u);
}

TEST(JobFrontEnd, KillJobDropsTheJob) {
    test::InputSession session(Filler(9000));
    IoCommands().KILLJOB = 1;
    EXPECT_TRUE(Pieces().empty());
    EXPECT_NE(session.Log().find("KillJob done"), std::string::npos);
}

// A job larger than the memory ceiling is held only in part; the rest is
// read directly after the held part, or dropped with it by KILLJOB.
TEST(JobFrontEnd, AJobOverTheMemoryCeilingIsHeldInPart) {
    const std::string job = Filler(20000);
    {
        const std::string longer = Filler(60000);
        test::InputSession session(longer);
        BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap + 30000);
        GetNextBufferToAnalyse(1);
        // Held bytes count whether they were copied or are seen in the file.
        std::uint32_t held = 0;
        for (const std::uint32_t n : ChunkLengths()) held += n;
        EXPECT_GE(held, 12000u);
        EXPECT_LE(held, 30000u + 4096u);
        EXPECT_EQ(HandedOut(), longer);
    }
    {
        test::InputSession session(job);
        BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap + 6000);
        IoCommands().KILLJOB = 1;
        EXPECT_TRUE(Pieces().empty());
    }
}

// Read byte by byte (as standard input is), every held block is a copy: the
// part beyond the memory kept goes to the held job's temporary file. Its
// chunks are as long as they would be in memory, count against the memory
// ceiling as they would (the holding stops at the same place), and are handed
// out the same.
TEST(JobFrontEnd, AJobHeldBeyondTheMemoryKeptGoesToItsFileAndCountsAsInMemory) {
    const std::string job = Filler(60000);
    struct Held {
        FirstCall held;
        std::size_t inFile = 0;
        std::string out;
    };
    const auto hold = [&](std::uint64_t kept, std::uint64_t ceiling) {
        SetHeldInMemoryLimit(kept);
        test::InputSession session(job);
        IoParse().PCLPRECISEMODE = 1;
        Held h;
        h.held = FirstCallUnder(ceiling);
        for (const DataBuffer* d = IoParse().HeldJobChunks; d != nullptr; d = d->Next)
            if (d->SameAsFile && !OwnsData(d)) ++h.inFile;
        h.out = HandedOut();
        SetHeldInMemoryLimit(0);
        return h;
    };
    for (const std::uint64_t ceiling : {0, 30000}) {
        const Held memory = hold(std::uint64_t{1} << 30, ceiling);
        const Held file = hold(10000, ceiling);
        EXPECT_EQ(memory.inFile, 0u) << ceiling;
        EXPECT_GE(file.inFile, ceiling == 0 ? 10u : 2u) << ceiling;
        EXPECT_EQ(file.held.lengths, memory.held.lengths) << ceiling;
        EXPECT_EQ(file.held.counted, memory.held.counted) << ceiling;
        EXPECT_EQ(memory.out, job) << ceiling;
        EXPECT_EQ(file.out, job) << ceiling;
    }
}

TEST(JobFrontEnd, PassThroughWritesTheJobUnchanged) {
    const std::string job = Filler(9000);
    test::InputSession session(job);
    DataMode() = kDataModePassThrough;
    EXPECT_TRUE(Pieces().empty());
    EXPECT_EQ(session.Output(), job);
}

// Held blocks run the trigger items; an item is found wherever the border
// of the blocks falls.
TEST(JobFrontEnd, TriggersAreFoundAcrossEveryBlockBorder) {
    for (std::size_t at = 40; at < 70; ++at) {
        const std::string job = Filler(at) + "TRIGGERME" + Filler(100);
        test::InputSession session(job);
        session.Ini("[T]\nTRIGGER_TEXT=triggerme\n");
        GetSearchEntities();
        IoParse().MAX_READBUFFER = 64;
        EXPECT_EQ(Join(Pieces()), job);
        ASSERT_NE(TriggerList(), nullptr);
        EXPECT_EQ(TriggerList()->Found, 1) << at;
    }
}

TEST(JobFrontEnd, ABufferThatCannotBeMadeWhileHoldingStopsTheHoldingAndLosesNothing) {
    const std::string job = Filler(20000);
    bool holdingFailed = false;
    for (std::uint64_t nth = 1; nth < 12; ++nth) {
        test::InputSession session(job);
        test::FailAllocation(nth);
        const std::string all = Join(Pieces());
        test::FailAllocation(0);
        EXPECT_EQ(all, job) << nth;
        holdingFailed = holdingFailed || session.Log().find("Not enought HEAP Memory") != std::string::npos;
    }
    EXPECT_TRUE(holdingFailed);
}

// The stage before the hold in its split test: an emulation that hands on
// the raw input in the pieces given (then as much as the room takes).
std::vector<std::uint32_t> g_pieces;
std::size_t g_nextPiece = 0;
constexpr SubsystemRow kPiecesReader[1] = {
    {"pieces", nullptr, nullptr, ExitMoment::kNone, [] { return true; }, nullptr,
     [](EmulationSource* source, std::uint8_t* b, std::uint32_t c, std::uint32_t l) -> std::uint32_t {
         const std::uint32_t want = g_nextPiece < g_pieces.size() ? g_pieces[g_nextPiece++] : c - l;
         return l + source->Pull(b + l, std::min(want, c - l));
     },
     nullptr, {}}};

// The hold as a stage of the road: its input handed to it whole, byte by
// byte and cut at every place, and the hold pulled with every room, it
// delivers the same job: the trigger item found, the command found and zeroed
// and the job handed out once per copy it asks for.
TEST(HoldStage, DeliversTheSameWhereverItsInputIsCutAndWhateverThePullsRoom) {
    const std::string job = Filler(30) + "TRIGGERME" + Filler(20) + "<<K2;>>" + Filler(25);
    std::string once = job;
    once.replace(job.find("<<K2;>>"), 7, std::string(7, '\0'));
    const auto pull = [&](std::vector<std::uint32_t> pieces, std::size_t room) {
        test::InputSession session(job);
        session.Ini("[T]\nTRIGGER_TEXT=triggerme\n");
        GetSearchEntities();
        RegisterSubsystemTable(kPiecesReader);
        g_pieces = std::move(pieces);
        g_nextPiece = 0;
        const std::string all = test::PullEverything(JobInputRoad().hold, room);
        RegisterSubsystemTable(Subsystems());
        EXPECT_TRUE(TriggerList() != nullptr && TriggerList()->Found == 1) << "pieces " << g_pieces.size();
        EXPECT_STREQ(IoParse().QOR_JobCommand.c_str(), "K2;");
        return all;
    };
    EXPECT_EQ(pull({}, 4096), once + once) << "whole";
    EXPECT_EQ(pull(std::vector<std::uint32_t>(job.size(), 1), 4096), once + once) << "byte by byte";
    for (std::uint32_t cut = 1; cut < job.size(); ++cut)
        EXPECT_EQ(pull({cut}, cut), once + once) << "cut at " << cut << ", pulled " << cut << " at a time";
}

// An emulation hands on a few bytes per block, each merged into the chunk
// before it. Whichever buffer cannot be made, the holding stops there (the
// usual log line) and no byte is lost.
TEST(JobFrontEnd, BlocksOfAFewBytesFromAnEmulationAreHeldWholeWhateverBufferIsRefused) {
    static constexpr SubsystemRow kFewBytes[1] = {
        {"few", nullptr, nullptr, ExitMoment::kNone, [] { return true; }, nullptr,
         [](EmulationSource* source, std::uint8_t* b, std::uint32_t c, std::uint32_t l) -> std::uint32_t {
             return l + source->Pull(b + l, std::min<std::uint32_t>(7, c - l));
         },
         nullptr, {}}};
    const std::string job = Filler(9000);
    bool refused = false;
    for (std::uint64_t nth = 0; nth < 40; ++nth) {
        test::InputSession session(job);
        RegisterSubsystemTable(kFewBytes);
        test::FailAllocation(nth);
        const std::string all = Join(Pieces());
        test::FailAllocation(0);
        RegisterSubsystemTable(Subsystems());
        EXPECT_EQ(all, job) << nth;
        refused = refused || session.Log().find("Heap could not be created") != std::string::npos;
    }
    EXPECT_TRUE(refused);
}

// A PRESCRIBE job converts a command at a time. While it is held, each
// command's output is taken within the call, which converts on: the held
// chunks, their weight on the heap count, the place where the memory ceiling
// stops the holding and the job handed out are those of a call for each.
TEST(JobFrontEnd, AnEmulationsOutputTakenWithinItsCallsIsHeldAsWithACallForEach) {
    std::string job;
    for (int i = 0; i < 6000; ++i)
        job += "!R! UNIT C; MZP 2," + std::to_string(i % 20) + "; TEXT 'line " + std::to_string(i) + "'; EXIT;text " +
               std::to_string(i) + "\r\n";
    struct Held {
        FirstCall held;
        std::uint64_t within = 0;
        std::string out;
    };
    const auto hold = [&](bool apart, std::uint64_t ceiling) {
        test::KyoSession kyo;
        kyo.Start(job);
        // A traced call hands its output on by itself, a call for each.
        BaseCommands().LogMode = apart ? 101 : -1;
        Held h;
        const std::uint64_t before = JobInputRoad().hold.BlocksHeldWithinCalls();
        h.held = FirstCallUnder(ceiling);
        h.within = JobInputRoad().hold.BlocksHeldWithinCalls() - before;
        h.out = HandedOut();
        return h;
    };
    const Held whole = hold(true, 0);
    ASSERT_GT(whole.out.size(), 300000u);
    // Ceilings from the emulation's own rest refused (bytes dropped, as
    // logged) to the job held whole; in between the holding stops part way
    // and the rest is read directly.
    bool stoppedPartWay = false;
    for (const std::uint64_t ceiling : {0, 100000, 160000, 280000, 380000}) {
        const Held apart = hold(true, ceiling);
        const Held within = hold(false, ceiling);
        EXPECT_EQ(apart.within, 0u);
        EXPECT_GT(within.within, 200u) << ceiling;
        EXPECT_EQ(within.held.lengths, apart.held.lengths) << ceiling;
        EXPECT_EQ(within.held.counted, apart.held.counted) << ceiling;
        EXPECT_TRUE(within.out == apart.out) << ceiling;
        const std::size_t chunks = apart.held.lengths.size();
        stoppedPartWay = stoppedPartWay || (chunks > 10 && chunks < whole.held.lengths.size() && apart.out == whole.out);
    }
    EXPECT_TRUE(stoppedPartWay);
    // The place where one more block is held, to the byte: the same for both.
    std::uint64_t below = 160000;
    std::uint64_t above = 170000;
    const std::size_t chunksBelow = hold(true, below).held.lengths.size();
    ASSERT_GT(hold(true, above).held.lengths.size(), chunksBelow);
    while (above - below > 1) {
        const std::uint64_t middle = (below + above) / 2;
        (hold(true, middle).held.lengths.size() > chunksBelow ? above : below) = middle;
    }
    for (const std::uint64_t ceiling : {below, above}) {
        const Held apart = hold(true, ceiling);
        const Held within = hold(false, ceiling);
        EXPECT_EQ(within.held.lengths, apart.held.lengths) << ceiling;
        EXPECT_EQ(within.held.counted, apart.held.counted) << ceiling;
    }
}

}  // namespace
}  // namespace qor
