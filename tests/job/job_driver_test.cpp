/*
 * Runs the steps of a print job, from set-up over page handling to the job end, against fresh
 * state records and real files. Cycle opens the files and puts their descriptors into the records,
 * so it must exist before a test sets a field or calls a step. Most tests set a few fields, call
 * one step and then look at the output file, the page variables and the refeed chain, where text
 * waits to be read again.
 */
#include "job/job_driver.h"
#include "pcl/page_break.h"
#include "pcl/variable_table.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <optional>
#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_fields.h"
#include "io/output_sink.h"
#include "job/job_end.h"
#include "job/job_setup.h"
#include "pcl/pcl_fields.h"
#include "support/state_fixture.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

// The escape byte is a string of its own because a hex escape takes in all hex digits behind it:
// written in one literal, the E of a printer reset would become part of the number.
const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";

// A cycle's state records with the job input and output in files.
class Cycle {
public:
    explicit Cycle(const std::string& input = "") {
        ForgetOutputFailure();
        // The records come first, since the handles and switches below are stored in them.
        records_.emplace();
        out_ = ::open(dir_.file("out.prn").c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
        BaseParse().OutputHandle = out_;
        IoCommands().NOPRINTING = 0;
        test::WriteFile(dir_.file("in.prn"), input);
        in_ = ::open(dir_.file("in.prn").c_str(), O_RDONLY);
        BaseParse().InputHandle = in_;
    }
    ~Cycle() {
        // The order matters: the input handle is taken out because this class closes that
        // descriptor itself, while the output stays open until the records are gone, so that a
        // flush during their tear-down still has a valid descriptor.
        BaseParse().InputHandle = -1;
        records_.reset();
        ::close(out_);
        ::close(in_);
        ForgetOutputFailure();
        Command_FileName.clear();
    }
    Cycle(const Cycle&) = delete;
    Cycle& operator=(const Cycle&) = delete;

    const test::TempDir& Dir() const { return dir_; }
    const test::TempDir& UseWorkingDirectory() { return records_->UseWorkingDirectory(); }
    std::string Output() {
        // Bytes may still wait in the write buffer, so they are written out before the file is
        // read.
        TotalEraseWriteBuffer();
        return test::ReadFile(dir_.file("out.prn"));
    }

private:
    test::TempDir dir_;
    std::optional<test::StateRecords> records_;
    int out_ = -1;
    int in_ = -1;
};

std::string ReFeedText() {
    std::string s;
    // HeapAktLen is the read position, so each buffer gives only the bytes not yet consumed. The
    // chain itself is not changed.
    for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
        s.append(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
    return s;
}

void FeedBack(const std::string& text) {
    AddStringToReFeed(text.data(), static_cast<std::uint32_t>(text.size()), nullptr, 0, 0);
}

// The four bytes form a signed 32-bit number whose absolute value is padded with zeros to eight
// digits: 0x39 0x30 is 0x3039, or 12345, and gives "00012345". Longer numbers are not cut.
TEST(JobDriver, RandomNumberText) {
    struct Case {
        unsigned char bytes[4];
        const char* text;
    } cases[] = {
        {{0, 0, 0, 0}, "00000000"},
        {{1, 0, 0, 0}, "00000001"},
        {{0x39, 0x30, 0, 0}, "00012345"},            // the first byte is the lowest
        {{0xFF, 0xFF, 0xFF, 0xFF}, "00000001"},      // -1: its absolute value
        {{0xFF, 0xFF, 0xFF, 0x7F}, "2147483647"},
        {{0, 0, 0, 0x80}, "-2147483648"},            // has no absolute value: stays negative
    };
    for (const auto& c : cases) EXPECT_EQ(RandomNumberText(c.bytes), c.text) << c.text;
    EXPECT_EQ(RandomNumberText(nullptr), "00000000");
}

TEST(JobDriver, WholeJobPassesUnchangedWhileNothingRewrites) {
    std::string raster;
    for (int i = 0; i < 5000; ++i) raster += static_cast<char>(i % 256);
    // The first raster block has an escape and a form feed among its three data bytes, so the
    // filter must go by the length in the command. The long block runs through all byte values and
    // holds 20 more form feeds. Only the one behind "text" and the two behind the long block end a
    // page.
    const std::string job = UEL + "@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + E + "&l1o26A" + E + "(10U" + "text\r\n\f" +
                            E + "*b3W" + "\x1b\x0c\x0e" + "\x0e\x0f plain" + E + "*b5000W" + raster + "\f\f" + E +
                            "E" + E + "&z" + UEL;
    Cycle cycle(job);
    IoParse().ADD_PJL_TOVARIN_COMMENT = 0;  // no comment lines behind the UEL
    CallFilter();
    // The comparison stands inside EXPECT_TRUE so that a failure does not print the whole binary
    // job.
    EXPECT_TRUE(cycle.Output() == job);
    EXPECT_EQ(PclParse().AnalysedByteCount, job.size());
    // Three form feeds are page ends; those inside raster data are data.
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 3);
}

TEST(JobDriver, JobWithoutDataRunsOnlyTheJobEnd) {
    Cycle cycle("");
    CallFilter();
    EXPECT_EQ(cycle.Output(), "");
    EXPECT_EQ(IoParse().DONOTPRINTDATASTREAM, 2);
    EXPECT_EQ(PclParse().IniHandlerStarted, 0u);
    // The total reads -1 in a cycle that has neither set it nor counted a page, so 0 shows that
    // CallFilter has set it.
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 0);
}

TEST(JobDriver, SetUpDefinesTheJobVariables) {
    Cycle cycle("x");
    cycle.UseWorkingDirectory();
    BaseCommands().InputFileName = "/some/dir/in.prn";
    BaseCommands().OutputFileName = "out.prn";
    ASSERT_TRUE(SetUpJob());
    char value[255];
    EXPECT_STREQ(GetVariable("#IN_QOR_FILENAMEWITHOUTPATH#", value, sizeof value), "in.prn");
    EXPECT_STREQ(GetVariable("#OUT_QOR_FILENAMEWITHOUTPATH#", value, sizeof value), "out.prn");
    EXPECT_STREQ(GetVariable("#VERSION_NO#", value, sizeof value), "10.01");
    EXPECT_STREQ(GetVariable("#QOR_FORMS_PATH#", value, sizeof value), WorkingDirectory.c_str());
    EXPECT_STREQ(GetVariable("#VAR_QORCOMMAND_USED#", value, sizeof value), "FALSE");
    EXPECT_GE(std::strlen(GetVariable("#RANDOM#", value, sizeof value)), 8u);
    EXPECT_EQ(GetIntVariable("#VAR_BARCODE_COUNTER#"), 0);
}

TEST(JobDriver, SetUpUnderModuleEmulationLeavesOutTheNames) {
    Cycle cycle("x");
    AddChangeIntVariable("!DIMM_EMULATION!", 1);
    BaseCommands().InputFileName = "in.prn";
    ASSERT_TRUE(SetUpJob());
    // The pointer is tested because GetVariable gives an empty text for a variable that is not
    // defined, which would look like one defined as empty.
    EXPECT_EQ(GetPtrToVariable("#IN_QOR_FILENAME#", 5), nullptr);
    EXPECT_EQ(GetPtrToVariable("#RANDOM#", 5), nullptr);
}

// Copies raise the page count and the accounting total but not the count per copy. With 3 copies
// the three go from 10, 4 and 5 to 13, 5 and 8.
TEST(JobDriver, PageCounters) {
    struct Case {
        std::int32_t copies, accBefore, pageAdd, accAfter;
    } cases[] = {
        {3, 5, 3, 8},
        {1, 0, 1, 1},
        {0, 0, 1, 1},   // no copy count counts one page
        {2, -7, 2, 2},  // a negative total restarts at 0
    };
    for (const auto& c : cases) {
        Cycle cycle;
        AddChangeIntVariable("#PAGECOUNT#", 10);
        AddChangeIntVariable("#PAGEPERCOPYCOUNT#", 4);
        AddChangeIntVariable("#ACCTOTALPAGES#", c.accBefore);
        PclParse().Copies = c.copies;
        IncreasePageCounter();
        EXPECT_EQ(GetIntVariable("#PAGECOUNT#"), 10 + c.pageAdd) << c.copies;
        EXPECT_EQ(GetIntVariable("#PAGEPERCOPYCOUNT#"), 5) << c.copies;
        EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), c.accAfter) << c.copies;
    }
}

TEST(JobDriver, FormFeedGoesBehindTheTextWaitingOnTheRefeedChain) {
    // What is set aside at a form feed comes back behind the form feed, which
    // is written when it is read again.
    Cycle cycle;
    FeedBack("waiting");
    // Text is waiting, so this call only puts the form feed in front of it and sets FormFeedRefed.
    PageCommandStep();
    EXPECT_EQ(ReFeedText(), "\fwaiting");
    EXPECT_EQ(PclParse().FormFeedRefed, 1);
    EXPECT_EQ(cycle.Output(), "");
    // Nothing has read the chain in between, so text still waits there. The flag set by the first
    // call is what makes this one write the form feed instead of putting it back again.
    PageCommandStep();  // the form feed read again
    EXPECT_EQ(PclParse().FormFeedRefed, 0);
    EXPECT_EQ(cycle.Output(), "\f");
}

TEST(JobDriver, SuppressedPageLosesItsFormFeed) {
    Cycle cycle;
    FeedBack("waiting");
    PclParse().QOR_SuppressPage = 1;
    IoParse().QOR_ActualPrintPageNumber = 4;
    PageCommandStep();
    EXPECT_EQ(cycle.Output(), "");
    EXPECT_EQ(ReFeedText(), "waiting");
    // The page number moves on although the page is not printed, and the suppression holds for one
    // page only.
    EXPECT_EQ(IoParse().QOR_ActualPrintPageNumber, 5u);
    EXPECT_EQ(PclParse().QOR_SuppressPage, 0);
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), -1) << "not counted as printed";
}

TEST(JobDriver, PlainFormFeedCountsThePage) {
    Cycle cycle;
    IoParse().QOR_ActualPrintPageNumber = 1;
    PclParse().QOR_RestartPageNumbering = 1;
    PageCommandStep();
    EXPECT_EQ(cycle.Output(), "\f");
    // The total was -1 before; a negative total counts as 0, then the page is added.
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 1);
    EXPECT_EQ(IoParse().QOR_ActualPrintPageNumber, 1u) << "restarted at 0, then the new page";
    EXPECT_EQ(PclParse().QOR_RestartPageNumbering, 0);
}

TEST(JobDriver, InsertsDueOnThePageComeInListOrder) {
    Cycle cycle;
    InsertOnPageEntry entries[4];
    const char* texts[] = {"one #WHO#", "two\\x41", "other position", "three"};
    const std::int32_t pages[] = {2, 2, 2, 2};
    const std::uint32_t tops[] = {1, 1, 0, 1};
    for (int i = 0; i < 4; ++i) {
        std::strcpy(entries[i].valueToBeInserted, texts[i]);
        entries[i].TargetPage = pages[i];
        entries[i].page_break_counter_current = 2;
        entries[i].top_of_page = tops[i];
        entries[i].Next = i < 3 ? &entries[i + 1] : nullptr;
    }
    AddChangeVariable(0, "#WHO#", "W", 5, 0);
    PclParse().InsertOnPageList = entries;
    // The run starts at the pending entry and follows the list from there, so "one" is left out
    // the first time. The third entry is skipped because its top_of_page is 0. Variables and hex
    // escapes in the texts are resolved on the way, so \x41 becomes A.
    PclParse().InsertOnPagePending = &entries[1];
    FormFeedPostProcessing();
    EXPECT_EQ(ReFeedText(), "two" "Athree");
    EXPECT_EQ(PclParse().InsertOnPagePending, nullptr);
    PclParse().InsertOnPagePending = &entries[0];
    // The chain is emptied and its head cleared, so that the second run's text is checked alone.
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;
    FormFeedPostProcessing();
    EXPECT_EQ(ReFeedText(), "one Wtwo" "Athree");

    entries[0].page_break_counter_current = 9;
    reset_pagebreak_vars();
    EXPECT_EQ(entries[0].page_break_counter_current, 2);
    // The entries are declared after the cycle and so are destroyed before it; the records must
    // let go of them before their tear-down.
    PclParse().InsertOnPageList = nullptr;
}

TEST(JobDriver, AddStoredRefeedAppends) {
    Cycle cycle;
    DataBuffer* first = GetNewDataBuffer(1);
    first->Data[0] = 'a';
    // On an empty chain the buffer becomes the head. The chain then owns it, so the test does not
    // free it.
    EXPECT_EQ(AddStoredRefeed(first), first);
    DataBuffer* second = GetNewDataBuffer(1);
    second->Data[0] = 'b';
    AddStoredRefeed(second);
    EXPECT_EQ(ReFeedText(), "ab");
    EXPECT_EQ(AddStoredRefeed(nullptr), nullptr);
}

TEST(JobDriver, MacrosLoadedInTheCycleAreErasedAtTheEnd) {
    Cycle cycle;
    PclParse().LoadedMacroIds = ",12,";
    PclCommands().ERASEMACROS = 1;
    EndJob();
    // The macro sequence in front of the last UEL is the PCL command that deletes all macros.
    EXPECT_EQ(cycle.Output(), UEL + "@PJL\r\n@PJL COMMENT \"Job processed by qor\"\n@PJL ENTER LANGUAGE=PCL\r\n" + E +
                                  "E" + E + "&f6X" + UEL);
}

// The erase settings are the same as in the test above, but with a form number set the job end
// writes only the closing sequence, without header or erase command. In PCL it restores the
// cursor, ends the macro definition and makes the macro permanent.
TEST(JobDriver, MailMergeFormIsClosedAtTheEnd) {
    Cycle cycle;
    PclParse().LoadedMacroIds = ",12,";
    PclCommands().ERASEMACROS = 1;
    PclParse().QOR_FormNumber = 3;
    EndJob();
    EXPECT_EQ(cycle.Output(), E + "&f1s1x10X");
}

TEST(JobDriver, MacroFilesMarkedByTheCommandAreRemoved) {
    Cycle cycle;
    const test::TempDir& wd = cycle.UseWorkingDirectory();
    for (const char* name : {"12.mac", "3.mac", "7.mac", "45.mac"}) test::WriteFile(wd.file(name), "m");
    // Entries are separated by semicolons. The letters F, O and G each have the macro file of
    // their number removed, while X leaves its file alone.
    IoParse().QOR_JobCommand = "F-12;O-3;G-45;X-7";
    EndJob();
    EXPECT_FALSE(test::FileExists(wd.file("12.mac")));
    EXPECT_FALSE(test::FileExists(wd.file("3.mac")));
    EXPECT_FALSE(test::FileExists(wd.file("45.mac")));
    EXPECT_TRUE(test::FileExists(wd.file("7.mac")));
}

TEST(JobDriver, EndMacroFileIsWrittenUnchanged) {
    Cycle cycle;
    const test::TempDir& wd = cycle.UseWorkingDirectory();
    // The form feed in this file would raise the page total if the file went through the
    // interpreter.
    test::WriteFile(wd.file("job_exit.mac"), E + "&f1X\f");
    const std::string exitText = "bye";
    TriggersCommands().QOR_EXIT_JOB = exitText;
    EndJob();
    EXPECT_EQ(cycle.Output(), exitText + E + "&f1X\f");
    EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), -1) << "the end file is not interpreted";
}

TEST(JobDriver, ConfigurationFileOnTheRefeedChain) {
    Cycle cycle;
    test::WriteFile(cycle.Dir().file("qor.ini"), "[GLOBAL]\nKEY=1\n");
    Command_FileName = cycle.Dir().file("qor.ini").c_str();
    // The argument has no part in the work here and comes back as the result.
    EXPECT_EQ(add_inifile_contents_to_refeed(42), 42);
    // The listing starts on a new page behind its own printer settings. Among them &k2G makes the
    // printer take a bare line feed as carriage return and line feed, which the file's line ends
    // need, and &sC turns on line wrap.
    EXPECT_EQ(ReFeedText(), "\f" + E + "&l1O" + E + "(12U" + E + "(sp12hsb4099T" + E + "&k2G" + E + "&sC" +
                                "[GLOBAL]\nKEY=1\n");
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;
    Command_FileName = cycle.Dir().file("missing.ini").c_str();
    add_inifile_contents_to_refeed(0);
    // If the file cannot be read, the form feed and the settings are left out as well.
    EXPECT_EQ(BaseParse().ReFeedChain, nullptr);
}

}  // namespace
}  // namespace qor
