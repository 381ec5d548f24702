// Which elements apply to a copy and page, the added pages, the Q copy mode,
// the repeat check, the form-feed insert lists and the first page.
#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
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

TEST_F(PageSelection, RFeedsBackEachReplayOfAPageInWorkThatGrowsWithTheCount) {
    // Each replay goes behind those before it; finding the chain's end anew
    // from its head for each would step over all of them, the square of the
    // count.
    BaseCommands().LogMode = 50;  // a line per text fed back would only slow the test
    for (const std::int32_t repeats : {1000, 2000}) {
        SetCommand("R" + std::to_string(repeats) + ";");
        ASSERT_EQ(IoParse().QOR_Modus, 2);
        Call(kPassFirstPageStart, 1, 1);
        const std::uint64_t before = ReFeedChainSteps();
        IoParse().QOR_ActualPrintPageNumber = 1;
        QOR_AddPrintCommands(kPassPageEnd, 0, 0, 0);
        const std::uint64_t steps = ReFeedChainSteps() - before;
        const std::string fed = Fed();
        std::size_t replays = 0;
        for (std::size_t at = fed.find(E + "&fs28309y"); at != std::string::npos; at = fed.find(E + "&fs28309y", at + 1))
            ++replays;
        EXPECT_EQ(replays, static_cast<std::size_t>(repeats));
        EXPECT_LE(steps, static_cast<std::uint64_t>(repeats)) << repeats << " replays";
    }
}

// Each replay of a page starts the page anew; a second start repeats the
// first's call, so more would only cost: one per earlier page made the job's
// work grow with the square of its pages.
TEST_F(PageSelection, RStartsEachReplayOfAPageAtMostTwice) {
    SetCommand("R2;C1A4;");
    Call(kPassFirstPageStart, 1, 1);
    const int pages = 300;
    IoParse().QOR_ActualPrintPageNumber = 1;
    for (int page = 1; page <= pages; ++page) QOR_AddPrintCommands(kPassPageEnd, 0, 0, 0);
    Clear();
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

}  // namespace
}  // namespace qor
