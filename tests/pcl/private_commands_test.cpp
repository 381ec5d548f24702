/*
 * Checks how a few private escape sequences are obeyed and kept out of the printer output. Each
 * test puts a sequence into the collection buffer and passes its key and last letter to the
 * handler. It then looks at what is left in the buffer, what was queued to be read again, and
 * which fields of the shared parser state changed. That state is global, so tests create a
 * StateRecords before touching it. A last test calls the masking of configuration lines directly.
 */
#include "pcl/private_commands.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <functional>
#include <new>
#include <string>

#include "barcode/barcode_fields.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_test_support.h"
#include "support/output_capture.h"
#include "support/run_process.h"
#include "support/state_fixture.h"
#include "triggers/triggers_fields.h"

namespace qor::test {
namespace {

constexpr std::uint32_t kPrivate = 20624;     // ESC ) s # Z
constexpr std::uint32_t kConversion = 4495;   // ESC ( s # Z
constexpr std::uint32_t kVariablesPage = 27469;  // ESC * * # M

// The text must be collected before the handler runs, because the handler edits that buffer in
// place; callers read the remainder with Collected().
EscEnd Handle(std::uint32_t key, const std::string& seq) {
    Collect(seq);
    return HandleMacroSequence(key, FinalOf(seq));
}

// Entries go in at the head, so a walk of the list meets the last one added first. The list holds
// the entry until FreeInserts.
InsertOnPageEntry* AddInsert(const char* text, std::int32_t counter, std::uint32_t top) {
    auto* e = ts_create<InsertOnPageEntry>();
    if (e == nullptr) throw std::bad_alloc();
    // The "%s" format keeps percent signs in the text literal, and a text longer than the field is
    // cut.
    std::snprintf(e->valueToBeInserted, sizeof e->valueToBeInserted, "%s", text);
    e->page_break_counter_current = counter;
    e->top_of_page = top;
    e->Next = PclParse().InsertOnPageList;
    PclParse().InsertOnPageList = e;
    return e;
}

// Next is read before the entry is destroyed. The pending pointer is cleared as well, so that it
// cannot outlive the entries.
void FreeInserts() {
    while (InsertOnPageEntry* e = PclParse().InsertOnPageList) {
        PclParse().InsertOnPageList = e->Next;
        ts_destroy(e);
    }
    PclParse().InsertOnPagePending = nullptr;
}

TEST(PrivateCommands, EachValueIsObeyedAndRemoved) {
    struct Case {
        std::int32_t n;
        // Runs on fresh state just before the sequence is handled. Where an expected value could
        // equal the starting one, it first sets a different value, such as 7 before expecting 1.
        std::function<void()> before;
        std::function<bool()> effect;
    } cases[] = {
        {-1986, [] { AddInsert("TOP", 0, 1); AddInsert("LATER", 1, 1); AddInsert("END", 0, 0); },
         [] { return ReFeedText() == "TOP"; }},
        {-1985,
         [] {
             // With page 3 and one additional break, the entries with counter 2 are chosen (3 - 1)
             // and OTHER with counter 1 is not. Of those two, the one with top_of_page 0 is fed at
             // once, its \x41 turned into A, while NEXT waits as pending.
             IoParse().QOR_ActualPrintPageNumber = 3;
             PclParse().additionalPageBreakCount = 1;
             AddInsert("NEXT", 2, 1);
             AddInsert("\\x41END", 2, 0);
             AddInsert("OTHER", 1, 0);
         },
         [] {
             return ReFeedText() == "AEND" && PclParse().InsertOnPagePending != nullptr &&
                    std::string(PclParse().InsertOnPagePending->valueToBeInserted) == "NEXT";
         }},
        {-998, [] { PclParse().QOR_PendingPageRepeats = 1; },
         [] { return PclParse().FormFeedRefed == 1 && PclParse().QOR_PendingPageRepeats == 0; }},
        {-997, [] { IoParse().REVERSE_PRINTING = 1; },
         [] { return IoParse().SplitRequest == 1 && IoParse().REVERSE_PRINTING == 0; }},
        {996, [] { TriggersParse().QOR_PerFormQOR_Command = 0; }, [] { return TriggersParse().QOR_PerFormQOR_Command == 1; }},
        {-996, [] { TriggersParse().QOR_PerFormQOR_Command = 1; }, [] { return TriggersParse().QOR_PerFormQOR_Command == 0; }},
        {-995, [] {}, [] { return PclParse().QOR_RestartPageNumbering == 1; }},
        {-994, [] {}, [] { return PclParse().InsertAfterFormFeedCount == 1; }},
        {-984, [] {}, [] { return PclParse().InsertBeforeFormFeedCount == 1; }},
        {993, [] {},
         [] {
             // 993 and -993 start the same skip; only SkipUntilEndByJob tells them apart, 1 here
             // and 0 for the negative value.
             return IoParse().SKIPUNTILEND == 1 && PclParse().SkipUntilEndByJob == 1 &&
                    PclParse().QOR_SkipPageCounter == 100000000;
         }},
        {-993, [] {},
         [] {
             return IoParse().SKIPUNTILEND == 1 && PclParse().SkipUntilEndByJob == 0 &&
                    PclParse().QOR_SkipPageCounter == 100000000;
         }},
        {-992, [] {}, [] { return PclParse().RasterSuppress == 2; }},
        {-991, [] {}, [] { return PclParse().RasterSuppress == 1; }},
        {-990, [] {}, [] { return BarcodeParse().OmrValues.OmrEndOfSet == 1; }},
        {-990, [] { IoParse().QOR_Modus = 2; IoParse().QOR_RepeatEachPage = 3; },
         [] { return BarcodeParse().OmrValues.OmrEndOfSet == 3; }},
        {-989, [] { AddChangeIntVariable("#OMR_PFE_SELECTFEED#", 7); },
         [] { return GetIntVariable("#OMR_PFE_SELECTFEED#") == 1; }},
        {-988, [] { AddChangeIntVariable("#OMR_PFE_SELECTFEED#", 7); },
         [] { return GetIntVariable("#OMR_PFE_SELECTFEED#") == 2; }},
        {-987, [] { AddChangeIntVariable("#OMR_PFE_SELECTFEED#", 3); },
         [] { return GetIntVariable("#OMR_PFE_SELECTFEED#") == 0; }},
        {-986, [] {}, [] { return GetIntVariable("#OMR_NOOMRONTHISPAGE#") == 1; }},
        {-985, [] {}, [] { return PclParse().QorPageCommandsFollow == 1; }},
        {-554, [] {},
         [] { return PclParse().VariableTableText != nullptr && PclParse().DataByteCount == 2; }},
    };
    for (const Case& c : cases) {
        // New records for each case, so that a flag set by one value cannot satisfy the check of
        // the next.
        StateRecords records;
        c.before();
        const std::string seq = E + ")s" + std::to_string(c.n) + "Z";
        // EXPECT rather than ASSERT: after a failure the loop must still reach FreeInserts and the
        // remaining cases.
        EXPECT_EQ(Handle(kPrivate, seq), EscEnd::Done) << c.n;
        EXPECT_EQ(Collected(), "") << c.n;  // never reaches the output
        EXPECT_TRUE(c.effect()) << c.n;
        FreeInserts();
    }
}

// A page break walks every insert entry. At the default log level its traces
// are not written; one too long for a trace is still an error line.
TEST(PrivateCommands, APageBreakLogsOnlyTheInsertTextsTooLongForATrace) {
    StateRecords records;
    records.UseWorkingDirectory();
    IoParse().QOR_ActualPrintPageNumber = 1;
    // The fixed part of the trace takes 64 characters: 190 + 64 = 254 still fits, while 191 + 64 =
    // 255 does not.
    AddInsert(std::string(190, 's').c_str(), 5, 0);  // a trace of 254 characters
    AddInsert(std::string(191, 'l').c_str(), 5, 0);  // one too long
    EXPECT_EQ(Handle(kPrivate, E + ")s-1985Z"), EscEnd::Done);
    const std::string log = records.ErrorLog();
    const std::string line = "LOG info: Logtext > MAX_STRING_LEN elem in list: page_break_counter_current = 5";
    const std::size_t at = log.find(line);
    EXPECT_NE(at, std::string::npos) << log;
    // Searching on from one past the first hit shows that the line was written once, so the
    // 190-character entry gave no error.
    EXPECT_EQ(log.find(line, at + 1), std::string::npos) << log;
    FreeInserts();
}

TEST(PrivateCommands, MacroDownloadsOffAndUnknownValuesPass) {
    StateRecords records;
    for (const std::string& seq : {E + ")s-999Z", E + ")s5Z", E + ")s-1000Z"}) {
        // Set again in each round because -999 clears it. The check after the loop therefore sees
        // the effect of the last value, -1000.
        MakroDownloadActive = 1;
        EXPECT_EQ(Handle(kPrivate, seq), EscEnd::Tail) << seq;
        EXPECT_EQ(Collected(), seq);
    }
    EXPECT_EQ(MakroDownloadActive, 1);  // only -999 switches downloads off
    Handle(kPrivate, E + ")s-999Z");
    EXPECT_EQ(MakroDownloadActive, 0);
}

TEST(PrivateCommands, OtherParametersOfTheSequenceAreInterpretedAgain) {
    StateRecords records;
    // The capital Z ends the sequence, so the remaining parameter is queued as a sequence of its
    // own, its p raised to P as the new final letter.
    EXPECT_EQ(Handle(kPrivate, E + ")s3p-997Z"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(ReFeedText(), E + ")s3P");
    EXPECT_EQ(IoParse().SplitRequest, 1);
    ClearReFeed();
    // A private value inside a combined sequence: only it goes.
    Collect(E + ")s-995z");
    // A lower-case z means more parameters may follow, so the prefix stays collected and the
    // escape stays active.
    EXPECT_EQ(HandleMacroSequence(kPrivate, 'z'), EscEnd::Done);
    EXPECT_EQ(Collected(), E + ")s");
    EXPECT_EQ(PclParse().EscActive, 1);
}

TEST(PrivateCommands, ConversionTableSwitch) {
    StateRecords records;
    OutputCapture out;
    // Without a table ESC ( s # Z is dropped.
    EXPECT_EQ(Handle(kConversion, E + "(s5Z"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");

    auto* table = ts_create<CharConvertionTable>();
    // The same number serves both ways: ESC ( s 5 Z selects the table and ESC ) s 5 Z deselects
    // it.
    table->EnableValue = 5;
    std::snprintf(table->SelectionSequence, sizeof table->SelectionSequence, "%s", (E + "(10U").c_str());
    std::snprintf(table->DeselectionSequence, sizeof table->DeselectionSequence, "%s", (E + "(8U").c_str());
    ConfigParse().CharConvertion = table;

    // Tail tells the caller to write the buffer, which now holds the selection sequence in place
    // of the command.
    EXPECT_EQ(Handle(kConversion, E + "(s5Z"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "(10U");
    EXPECT_EQ(PclParse().EscActive, 0);
    EXPECT_EQ(table->State, 1);
    EXPECT_EQ(Handle(kPrivate, E + ")s5Z"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "(8U");
    EXPECT_EQ(table->State, 0);
    // Another value of ESC ( s # Z is dropped; of ESC ) s # Z it is private.
    EXPECT_EQ(Handle(kConversion, E + "(s6Z"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(table->State, 0);
    // In a combined sequence the selection goes out at once and collection
    // goes on with the other parameters.
    Collect(E + "(s1p5z");
    EXPECT_EQ(HandleMacroSequence(kConversion, 'z'), EscEnd::Done);
    EXPECT_EQ(Collected(), E + "(s1p");
    EXPECT_EQ(PclParse().EscActive, 1);
    // Only the combined case shows up here. The earlier replacements stayed in the buffer, as this
    // test never writes it out.
    EXPECT_EQ(out.Text(), E + "(10U");
}

TEST(PrivateCommands, VariablesPageMasksSecrets) {
    StateRecords records;
    const TempDir& dir = records.UseWorkingDirectory();
    // The lines cover a key name, a commented-out entry with a space before its equals sign, and a
    // last line without a line end.
    WriteFile(dir.file("qor.ini"),
              "[GLOBAL]\r\nQOR_INI_KEY=abc123\r\nWKDIR=/tmp/\r\n;MyPassword = hunter2\r\nOTHER=plain");
    Command_FileName = dir.file("qor.ini").c_str();
    AddChangeVariable(0, "#CIPHERKEY#", "s3cret", kKindVariable, 0);
    AddChangeVariable(0, "#NAME#", "visible", kKindVariable, 0);
    IoCommands().NOPRINTING = 1;  // the configuration switched printing off

    EXPECT_EQ(Handle(kVariablesPage, E + "**4M"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(PclParse().PageHasContent, 1);
    EXPECT_EQ(IoCommands().NOPRINTING, 1);  // stays off
    const std::string page = ReFeedText();
    EXPECT_NE(page.find("\r\n#NAME#=visible"), std::string::npos) << page;
    EXPECT_NE(page.find("\r\n#CIPHERKEY#=****"), std::string::npos) << page;
    // Everything after the equals sign is replaced, including the leading space of " hunter2"; the
    // name, its trailing space and the line ends stay.
    EXPECT_NE(page.find("QOR_INI_KEY=****\r\nWKDIR=/tmp/\r\n;MyPassword =****\r\nOTHER=plain"), std::string::npos)
        << page;
    for (const char* secret : {"s3cret", "abc123", "hunter2"}) EXPECT_EQ(page.find(secret), std::string::npos);

    // Empties the queue so that the second page does not add to the first.
    ClearReFeed();
    IoCommands().NOPRINTING = 3;  // undecided: the page switches printing on
    Handle(kVariablesPage, E + "**4M");
    EXPECT_EQ(IoCommands().NOPRINTING, 0);
}

TEST(PrivateCommands, OtherVariablesPageValuesAreDropped) {
    StateRecords records;
    EXPECT_EQ(Handle(kVariablesPage, E + "**5M"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    Collect(E + "**5m");
    EXPECT_EQ(HandleMacroSequence(kVariablesPage, 'm'), EscEnd::Done);
    // Only the value goes: the prefix is kept for parameters that may follow the lower-case m.
    EXPECT_EQ(Collected(), E + "**");
    EXPECT_EQ(PclParse().EscActive, 1);
    EXPECT_EQ(ReFeedText(), "");
}

// A name counts when it contains KEY or PASSWORD in either case, so monkey is masked too. For
// VARIABLE lines the name is the part between the equals sign and the colon: #MYKEY#:hidden is
// masked, #A#:KEY is not.
TEST(PrivateCommands, MaskSecretLines) {
    struct Case {
        std::string in, out;
    } cases[] = {
        {"A=1\nKEY=2\n", "A=1\nKEY=****\n"},
        {"password=x\r\nmonkey=y", "password=****\r\nmonkey=****"},
        {"no equals KEY\n", "no equals KEY\n"},
        {"X=KEY\n", "X=KEY\n"},  // only the name decides
        {"KEY=\n", "KEY=****\n"},
        {"VARIABLE=#MYKEY#:hidden\r\nvariable = password:x\nVARIABLE=#A#:KEY\n",
         "VARIABLE=#MYKEY#:****\r\nvariable = password:****\nVARIABLE=#A#:KEY\n"},
    };
    for (const Case& c : cases) EXPECT_EQ(MaskSecretLines(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace qor::test
