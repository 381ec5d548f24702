// Which elements apply to a copy and page, the added pages, the Q copy mode,
// the repeat check, the form-feed insert lists and the first page.
#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "job/convert.h"
#include "pcl/pcl_fields.h"
#include "support/run_process.h"
#include "support/state_fixture.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/page_commands.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";

class PageSelection : public ::testing::Test {
protected:
    void SetUp() override {
        records_.UseWorkingDirectory();
        BaseCommands().LogMode = 101;
    }
    void TearDown() override { Clear(); }
    static void Clear() {
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
    }
    static void SetCommand(const std::string& command) {
        IoParse().QOR_JobCommand = command;
        ASSERT_EQ(CheckSyntax(kSyntaxSourceJobStart, 0, 1), 1u) << command;
    }
    // What a call fed back, and of which kinds.
    static std::string Fed(std::string* kinds = nullptr) {
        std::string all;
        for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next) {
            all.append(reinterpret_cast<const char*>(d->Data), d->HeapLen);
            if (kinds != nullptr) *kinds += static_cast<char>('0' + d->Kind);
        }
        Clear();
        return all;
    }
    // The page commands of a call for copy c at page counter n.
    static std::string Call(std::int32_t mode, std::uint32_t copy, std::uint32_t counter, std::int32_t repeatCheck = 0) {
        IoParse().QOR_ActualCopyNumber = copy;
        IoParse().QOR_ActualPrintPageNumber = counter;
        QOR_AddPrintCommands(mode, 0, repeatCheck, 0);
        return Fed();
    }
    test::StateRecords records_;
};

TEST_F(PageSelection, TheElementOfTheCopyAndPageApplies) {
    const struct {
        const char* command;
        std::uint32_t copy;
        std::uint32_t page;  // the page that begins
        std::string text;
    } cases[] = {
        {"C1:2A3;C1A4;", 1, 2, E + "&l3A"},
        {"C1:2A3;C1A4;", 1, 3, E + "&l4A"},
        {"C1:2A3;C1A4;", 2, 2, ""},
        // The D element names the copy whose elements a copy without its own takes.
        {"D1;C1A4;", 2, 2, E + "&l4A"},
        {"D+1;C1A4;", 2, 2, ""},
        {"D+1;C1A4;", 3, 2, E + "&l4A"},
        {"C1:2-4H2;", 1, 2, E + "&l2H"},
        {"C1:2-4H2;", 1, 4, E + "&l2H"},
        {"C1:2-4H2;", 1, 5, ""},
        // Right (odd) and left (even) pages.
        {"C1:RT5;C1:LT9;", 1, 3, E + "&l5E"},
        {"C1:RT5;C1:LT9;", 1, 4, E + "&l9E"},
        {"D1;C1:RT5;", 2, 5, E + "&l5E"},
        // A page element and a side element both apply.
        {"C1A4;C1:LT9;", 1, 2, E + "&l4A" + E + "&l9E"},
    };
    for (const auto& c : cases) {
        SetCommand(c.command);
        EXPECT_EQ(Call(kPassPageStart, c.copy, c.page - 1), c.text) << c.command << " copy " << c.copy << " page " << c.page;
    }
}

TEST_F(PageSelection, ThePageStartSendsTheTextMethodAndThePageInitialisation) {
    SetCommand("C1A4;");
    TriggersCommands().QOR_PAGEINIT_PCL = "#PAGEPERCOPYCOUNT#!";
    AddChangeIntVariable("#PAGEPERCOPYCOUNT#", 7);
    PclParse().TextParsingMethod = 21;
    IoParse().QOR_ActualPrintPageNumber = 1;
    QOR_AddPrintCommands(kPassPageStart, 0, 0, 0);
    std::string kinds;
    EXPECT_EQ(Fed(&kinds), E + "&t21P7!" + E + "&l4A");
    EXPECT_EQ(kinds, "11");
    // UTF-8 text under SAP_UNICODE counts as no method.
    PclParse().TextParsingMethod = 83;
    PclParse().SAP_UNICODE = 1;
    EXPECT_EQ(Call(kPassPageStart, 1, 1), "7!" + E + "&l4A");
}

TEST_F(PageSelection, AddedPagesComeOnceOnTheFirstPageAndAtTheEnd) {
    SetCommand("C1A4;EAA3FF;EXO2;");
    // EA: its page-start letters, then its page-end letters.
    EXPECT_EQ(Call(kPassFirstPageStart, 1, 1), E + "&l4A" + E + "&l3A\f");
    EXPECT_EQ(TriggersParse().QOR_EX_Active, 1);
    TriggersParse().QOR_AddedFormFeeds = 0;
    EXPECT_EQ(Call(kPassFirstPageStart, 1, 1), E + "&l4A");
    EXPECT_EQ(Call(16, 1, 3), E + "&f2y4X");
    EXPECT_EQ(TriggersParse().QOR_EX_Active, 0);
}

TEST_F(PageSelection, QSendsTheCopiesOnceAndEndsTheQMode) {
    SetCommand("Q3;C1A4;");
    EXPECT_EQ(IoParse().QOR_Modus, 1);
    EXPECT_EQ(Call(kPassFirstPageStart, 1, 1), E + "&l4A" + E + "&l3X");
    EXPECT_EQ(IoParse().QOR_RepeatFullDataStream, 1);
    EXPECT_EQ(IoParse().QOR_Modus, 0);
    EXPECT_EQ(GetIntVariable("#QORCOPYFACTOR_K#"), 1);
    EXPECT_EQ(Call(kPassPageStart, 1, 1), E + "&l4A");
}

// R: the page's end feeds back the first replay and a marker where the next
// goes; each further replay is made when a reader reaches the marker, with the
// copy, page and mode that the reader had kept as they were, and the filter
// meets the replays as if all were made at once (their count, the copy and the
// page counter as the last replay leaves them).
TEST_F(PageSelection, RMakesEachReplayOfAPageWhenTheOneBeforeIsRead) {
    SetCommand("R3;C1A4;C2A5;");
    Call(kPassFirstPageStart, 1, 1);
    IoParse().QOR_ActualPrintPageNumber = 1;
    QOR_AddPrintCommands(kPassPageEnd, 0, 0, 0);
    EXPECT_EQ(PclParse().QOR_PendingPageRepeats, 3);
    EXPECT_EQ(IoParse().QOR_ActualCopyNumber, 3u);
    EXPECT_EQ(IoParse().QOR_ActualPrintPageNumber, 2u);
    EXPECT_EQ(IoParse().QOR_Modus, 2);
    const std::string call = E + "&fs28309y3x1S" + E + ")s-998Z";
    const std::string last = E + "&fs28309y2x1S" + E + ")s-998Z";
    std::string fed;
    const DataBuffer* tail = nullptr;
    for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next) {
        fed.append(reinterpret_cast<const char*>(d->Data), d->HeapLen);
        tail = d;
    }
    EXPECT_EQ(fed, E + "&f1x10X" + E + "&l4A" + call + "\f") << "the page's macro ends, then replay 1";
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(tail->Kind, kKindMadeOnReading) << "the marker of replay 2 last";

    // A reader of the chain: the filter has moved on meanwhile.
    IoParse().QOR_ActualCopyNumber = 7;
    IoParse().QOR_ActualPrintPageNumber = 9;
    for (DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
        if (d->Kind == kKindMadeOnReading) ExpandMarker(d);
    EXPECT_EQ(Fed(), E + "&f1x10X" + E + "&l4A" + call + "\f" + E + "&l5A" + call + "\f" + last);
    EXPECT_EQ(IoParse().QOR_ActualCopyNumber, 7u);
    EXPECT_EQ(IoParse().QOR_ActualPrintPageNumber, 9u);
    EXPECT_EQ(IoParse().QOR_Modus, 2);
}

// Replays whose page letters change what the filter's reading of them changes
// (here a page left out of a copy) are all made at once, as they were.
TEST_F(PageSelection, RMakesReplaysThatActOnTheFilterAtOnce) {
    SetCommand("R3;C2N;");
    Call(kPassFirstPageStart, 1, 1);
    IoParse().QOR_ActualPrintPageNumber = 1;
    QOR_AddPrintCommands(kPassPageEnd, 0, 0, 0);
    std::string kinds;
    const std::string fed = Fed(&kinds);
    EXPECT_EQ(kinds.find(static_cast<char>('0' + kKindMadeOnReading)), std::string::npos) << "no marker";
    EXPECT_NE(fed.find(E + "&fs28309y2x1S"), std::string::npos) << "the last replay is there";
    EXPECT_EQ(PclParse().QOR_SuppressPage, 1) << "copy 2 left its page out";
}

// Each replay of a page starts the page anew; a second start repeats the
// first's call, so more would only cost: one per earlier page made the job's
// work grow with the square of its pages.
TEST_F(PageSelection, RStartsEachReplayOfAPageAtMostTwice) {
    SetCommand("R2;C1A4;");
    Call(kPassFirstPageStart, 1, 1);
    const int pages = 300;
    IoParse().QOR_ActualPrintPageNumber = 1;
    for (int page = 1; page <= pages; ++page) {
        QOR_AddPrintCommands(kPassPageEnd, 0, 0, 0);
        for (DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
            if (d->Kind == kKindMadeOnReading) ExpandMarker(d);
        Clear();
    }
    const std::string log = records_.Log();
    std::size_t starts = 0;
    for (std::size_t at = log.find("QOR_AddPrintCommands(3, 1,"); at != std::string::npos;
         at = log.find("QOR_AddPrintCommands(3, 1,", at + 1))
        ++starts;
    EXPECT_GT(starts, 0u);
    EXPECT_LE(starts, static_cast<std::size_t>(pages * 2)) << "one later start per copy of a page";
}

TEST_F(PageSelection, TheRepeatCheckKeepsTheSameTextFromBeingSentTwice) {
    // Also a text far longer than a hundred characters.
    SetCommand("C1A4;");
    SetCommand("C1A4H2S1T5M3D1B1JYI27PL100PS200A4H2S1T5M3D1B1JYI28PL100PS200A4H2S1T5M3D1B1JYI29;");
    const std::string first = Call(kPassPageStart, 1, 1, 1);
    EXPECT_GT(first.size(), 99u);
    EXPECT_EQ(Call(kPassPageStart, 1, 1, 1), "");
    EXPECT_EQ(Call(kPassPageStart, 1, 1, 0), first);
}

TEST_F(PageSelection, AnAddedFormFeedPassesWithoutCommandsOfItsOwn) {
    SetCommand("C1FF;");
    EXPECT_EQ(Call(kPassPageEnd, 1, 1), "\f");
    // The filter meets the added form feed: no commands for it.
    EXPECT_EQ(Call(kPassPageEnd, 1, 2), "");
    EXPECT_EQ(Call(kPassPageEnd, 1, 3), "\f");
}

TEST_F(PageSelection, TheFormFeedInsertListsGiveTheTextsTheJobMadeDue) {
    ASSERT_TRUE(QueueFormFeedInsert(true, "before #V#\\x41"));
    ASSERT_TRUE(QueueFormFeedInsert(true, "second"));
    ASSERT_TRUE(QueueFormFeedInsert(false, "after"));
    AddChangeVariable(0, "#V#", "v", 5, 0);
    // Nothing is due yet.
    EXPECT_EQ(Call(kPassPageEnd, 1, 1), "");
    PclParse().InsertBeforeFormFeedCount = 1;
    PclParse().InsertAfterFormFeedCount = 1;
    std::string kinds;
    IoParse().QOR_ActualPrintPageNumber = 1;
    QOR_AddPrintCommands(kPassPageEnd, 0, 0, 0);
    EXPECT_EQ(Fed(&kinds), "before vA");
    EXPECT_EQ(kinds, "0");
    EXPECT_EQ(Call(kPassPageStart, 1, 1), "after");
    PclParse().InsertBeforeFormFeedCount = 5;
    EXPECT_EQ(Call(kPassPageEnd, 1, 1), "second");
    EXPECT_EQ(PclParse().InsertBeforeFormFeedCount, 4);
    // Emptied, the list takes texts again, in the order queued, also while
    // some still wait.
    ASSERT_TRUE(QueueFormFeedInsert(true, "third"));
    ASSERT_TRUE(QueueFormFeedInsert(true, "fourth"));
    PclParse().InsertBeforeFormFeedCount = 1;
    EXPECT_EQ(Call(kPassPageEnd, 1, 1), "third");
    ASSERT_TRUE(QueueFormFeedInsert(true, "fifth"));
    PclParse().InsertBeforeFormFeedCount = 5;
    EXPECT_EQ(Call(kPassPageEnd, 1, 1), "fourthfifth");
}

TEST_F(PageSelection, TheFirstPageGetsItsStartStringsOnceAtItsPosition) {
    SetCommand("C1A4;");
    TriggersCommands().QOR_INIT_JOB = "job-init";
    PclParse().QOR_FirstPageInsertPos = 4;
    // Another position: only the job's start string, once, at 8.
    EXPECT_EQ(QOR_PrintCommandsFirstPage(8), 0);
    EXPECT_EQ(Fed(), "job-init");
    EXPECT_EQ(QOR_PrintCommandsFirstPage(8), 0);
    EXPECT_EQ(Fed(), "");
    EXPECT_EQ(QOR_PrintCommandsFirstPage(4), 1);
    EXPECT_EQ(Fed(), E + "&l4A");
    EXPECT_EQ(PclParse().QOR_FirstPageDone, 1);
    EXPECT_EQ(QOR_PrintCommandsFirstPage(4), 0);
    // The filter asks for them once more.
    PclParse().QOR_FirstPageAgain = 1;
    EXPECT_EQ(QOR_PrintCommandsFirstPage(4), 1);
    EXPECT_EQ(PclParse().QOR_FirstPageAgain, 0);
}

TEST_F(PageSelection, TheStartStringsFontSelectionsAreFollowed) {
    ReadFontSeqOutOfString("\x1b(10U\x1b(s1p12.5h10v3b4099T\x1b)s0p16.67H");
    const FontSelection& primary = PclParse().Fonts[1];
    EXPECT_EQ(std::string(primary.SymbolSet.c_str()), E + "(10U");
    EXPECT_EQ(primary.Spacing, 1u);
    EXPECT_FLOAT_EQ(primary.Pitch, 12.5f);
    EXPECT_FLOAT_EQ(primary.Height, 10.0f);
    EXPECT_EQ(std::string(primary.StrokeWeight.c_str()), "3");
    EXPECT_EQ(primary.Typeface, 4099u);
    const FontSelection& secondary = PclParse().Fonts[0];
    EXPECT_EQ(secondary.Spacing, 0u);
    EXPECT_FLOAT_EQ(secondary.Pitch, 16.67f);
}

// ESC E <<R n;>> Hi FF converted whole, in this process: the tracked memory
// it holds at its most does not grow with n (each replay is made when the one
// before is read, not all at the page's end), and the output holds every
// replay: the page recorded as macro 28309, each replay a call of it with the
// page's form feed (the last one executing it), the next page's recording,
// the recording's end and the UEL at the job's end.
TEST(PageReplays, TheMemoryOfTheRCopyModeDoesNotGrowWithTheCount) {
    test::TempDir dir;
    const std::string in = dir.file("in.prn");
    const std::string out = dir.file("out.prn");
    auto run = [&](int n) {
        const std::string command = "<<R" + std::to_string(n) + ";>>";
        test::WriteFile(in, E + "E" + command + "Hi\f");
        std::string program = "qor", input = in, output = out;
        char* argv[] = {program.data(), input.data(), output.data(), nullptr};
        EXPECT_EQ(QorMain(3, argv), 0);
        std::string expect = E + "E" + E + "&f28309yX" + std::string(command.size(), '\0') + "Hi" + E + "&f1X" + E +
                             "&t0P" + E + "&f10X";
        for (int i = 1; i < n; ++i) expect += E + "&fs28309y3x1S\f";
        expect += E + "&fs28309y2x1S\f" + E + "&f28309yX" + E + "&f1x10X" + E + "%-12345X";
        EXPECT_EQ(test::ReadFile(out), expect) << n;
        return PeakNeededHeap();
    };
    const std::uint64_t few = run(200);
    const std::uint64_t many = run(3200);
    // Made all at once, each replay kept some 150 bytes until the page's end.
    EXPECT_LT(many, few + 32768) << few << " bytes for 200 replays";
}

}  // namespace
}  // namespace qor
