/*
 * Runs the trigger evaluation on small configurations and jobs and checks which sections it then
 * reads. The order of calls matters: GetSearchEntities builds the items, SearchTrigger marks those
 * that occur in the job, and only then can AnalyseTrigger decide on the sections. Conditions on
 * variables and page settings need no matching and are tested directly through
 * TestForDocumentProperties. Besides the return values, the tests look at what the evaluation
 * leaves behind: log lines, variables, queued bytes and the list of page inserts.
 */
#include "triggers/trigger_engine.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "support/input_session.h"
#include "support/search_output.h"
#include "triggers/byte_matchers.h"
#include "triggers/search_lists.h"

namespace qor {
namespace {

// A configuration whose trigger items are matched on a job, ready for the
// evaluation; Read() lists the sections read as configuration since.
struct Triggers {
    test::InputSession session;
    // Length of the log once the setup is done, so that Read() leaves out sections read while the
    // configuration was loaded.
    std::size_t logFrom = 0;

    Triggers(const std::string& ini, const std::string& job) {
        session.Ini(ini);
        GetSearchEntities();
        SearchTrigger(reinterpret_cast<const std::uint8_t*>(job.data()), static_cast<std::uint32_t>(job.size()));
        logFrom = session.Log().size();
    }
    // Gives everything read since construction, not since the last call, so a second evaluation
    // appends its sections to those of the first.
    std::string Read() const {
        const std::string log = session.Log().substr(logFrom);
        std::string sections;
        const std::string mark = "ReadKeysFromINIFile(";
        for (std::size_t at = log.find(mark); at != std::string::npos; at = log.find(mark, at + 1)) {
            // The section name stands between the first comma and blank after the mark and the
            // text ", Mode". A comma followed by a blank inside the file name would shift it.
            const std::size_t comma = log.find(", ", at);
            const std::size_t end = log.find(", Mode", comma);
            sections += log.substr(comma + 2, end - comma - 2) + " ";
        }
        return sections;
    }
};

TEST(TriggerRules, SectionsWhoseItemsWereAllFoundAreReadInFileOrder) {
    // AY stands before bee in the job, yet B is read first: the order in the file counts, not that
    // of the hits. The item of [C] does not occur, so C is not read.
    Triggers t("[GLOBAL]\n[B]\nTRIGGER_BINARY=bee\n[A]\nTRIGGER_TEXT=ay\n[C]\nTRIGGER_BINARY=sea\n", "..AY..bee..");
    EXPECT_EQ(AnalyseTrigger(nullptr), 1u);
    EXPECT_EQ(t.Read(), "B A ");
    // The found flags are given back: a later evaluation sees the same.
    EXPECT_EQ(AnalyseTrigger(nullptr), 1u);
    EXPECT_EQ(t.Read(), "B A B A ");
}

TEST(TriggerRules, AFailingSectionReadsItsElseSection) {
    {
        // Only the second of the two items is in the job, and one missing item is enough to fail
        // the section. The result stays 0 although E is read.
        Triggers t("[GLOBAL]\n[T]\nTRIGGER_BINARY=one\nTRIGGER_BINARY=two\nELSETRIGGERACTIVATESECTION=E\n[E]\n", "..two..");
        EXPECT_EQ(AnalyseTrigger(nullptr), 0u);
        EXPECT_EQ(t.Read(), "E ");
    }
    // Items found, a condition failing: the else section as well.
    Triggers c("[GLOBAL]\n[T]\nTRIGGER_BINARY=one\nTRIGGER_VARIABLE=#V#:x\nELSETRIGGERACTIVATESECTION=E\n[E]\n", "one");
    EXPECT_EQ(AnalyseTrigger(nullptr), 0u);
    EXPECT_EQ(c.Read(), "E ");
}

TEST(TriggerRules, ANamedEvaluationReadsOnlyASectionOfOneFoundItem) {
    Triggers t("[GLOBAL]\n[ONE]\nTRIGGER_BINARY=x1\n[TWO]\nTRIGGER_BINARY=x1\nTRIGGER_BINARY=x2\n", "x1 x2");
    // The name is given in lower case and still finds [ONE].
    EXPECT_EQ(AnalyseTrigger("one"), 1u);
    EXPECT_EQ(t.Read(), "ONE ");
    // Both items of [TWO] are in the job; it is refused for having more than one.
    EXPECT_EQ(AnalyseTrigger("TWO"), 0u);
    EXPECT_EQ(AnalyseTrigger("NONE"), 0u);
    // Read() still shows the first evaluation alone, so the two that returned 0 read nothing.
    EXPECT_EQ(t.Read(), "ONE ");
}

TEST(TriggerRules, NextTriggerRuleJumpsAndAChainThatComesBackIsCut) {
    {
        // The item of [B] is found as well, so its absence from the result can only come from the
        // jump.
        Triggers jump("[GLOBAL]\n[A]\nTRIGGER_BINARY=x\nNEXTTRIGGERRULE=C\n[B]\nTRIGGER_BINARY=x\n[C]\nTRIGGER_BINARY=x\n",
                      "x");
        EXPECT_EQ(AnalyseTrigger(nullptr), 1u);
        EXPECT_EQ(jump.Read(), "A C ");
    }

    Triggers loop("[GLOBAL]\n[A]\nTRIGGER_BINARY=x\n[B]\nTRIGGER_BINARY=x\nNEXTTRIGGERRULE=A\n", "x");
    EXPECT_EQ(AnalyseTrigger(nullptr), 1u);
    const std::string read = loop.Read();
    // A and B, then A evaluated again after B, and so on, up to the bound.
    EXPECT_EQ(read.substr(0, 8), "A B A B ");
    // One round adds the four characters "A B ", so this allows at most 102 rounds.
    EXPECT_LE(read.size(), 4u * 102);
    EXPECT_NE(loop.session.Log().find("NEXTTRIGGERRULE: the rules of [B] lead back in a circle"), std::string::npos);
}

TEST(TriggerRules, ASectionNamingAnotherFileHandsTheFoundItemsOver) {
    test::InputSession session;
    const std::string second = session.Dir().file("second.ini");
    // [U] repeats the item of the first file and [V] has one that is not in the job. FROMU is set
    // only if [U] is read as configuration.
    test::WriteFile(second, "[GLOBAL]\n[U]\nTRIGGER_BINARY=xx\nVARIABLE=FROMU:yes\n[V]\nTRIGGER_BINARY=zz\n");
    session.Ini("[GLOBAL]\n[T]\nTRIGGER_BINARY=xx\nINIFILE=" + second + "\n");
    GetSearchEntities();
    const std::string job = "..xx..";
    // The job is matched once, against the first file's items; the second file's section must hold
    // on that result.
    SearchTrigger(reinterpret_cast<const std::uint8_t*>(job.data()), static_cast<std::uint32_t>(job.size()));
    EXPECT_EQ(AnalyseTrigger(nullptr), 1u);
    char value[32];
    EXPECT_STREQ(GetVariable("#FROMU#", value, sizeof value), "yes");
}

TEST(TriggerRules, TheRuleOfASectionQueuesItsAddBinary) {
    test::InputSession session;
    session.Ini("[GLOBAL]\n[S]\nTRIGGERSECTION=T\nTRIGGERSECTION=T\nADD_BINARY=+\n[T]\nTRIGGER_BINARY=x\n");
    GetSearchEntities();
    SearchTrigger(reinterpret_cast<const std::uint8_t*>("x"), 1);
    // Stands in for a hit in [S]; the section name is the one field the test fills in.
    SearchEntity record;
    record.SectionName = "S";
    EXPECT_EQ(AnalyseSpecificTriggerRule(Command_FileName.c_str(), &record, "TRIGGERSECTION"), 1u);
    // Each value once, also where it repeats an earlier one.
    EXPECT_EQ(test::SearchQueueText(), "++");
}

// One row: the lines put into section [T], the variables set before the test, and the expected
// result, 1 if the section's conditions hold.
struct Condition {
    const char* keys;
    std::vector<std::pair<const char*, const char*>> variables;
    std::uint32_t holds;
};

TEST(TriggerRules, DocumentPropertiesDecide) {
    // A variable wins over [PRINTER SETTINGS], which decides when none is set. After a variable's
    // name, ':' asks for equal and '!' for different; '<' and '>' compare as numbers, so 9.5 is
    // below 10 although its text sorts after it. TRIGGER_VARIABLE minds the case and
    // TRIGGER_VARIABLESUBSTRING does not. With no operator the first fails and the second holds.
    // Several keys must all hold. A name in a list counts only with a semicolon on both sides, so
    // "anna;bob" matches neither.
    const Condition rows[] = {
        {"ORIENTATION=LANDSCAPE", {{"#VAR_ORIENTATION#", "1"}}, 1},
        {"ORIENTATION=landscape", {{"#VAR_ORIENTATION#", "0"}}, 0},
        {"ORIENTATION=1", {{"#VAR_ORIENTATION#", "1"}}, 1},
        {"ORIENTATION=LANDSCAPE", {}, 1},  // PRINTER SETTINGS says LANDSCAPE
        {"ORIENTATION=PORTRAIT", {}, 0},
        {"PAGE_SIZE=A4", {{"#VAR_PAGESIZE#", "26"}}, 1},
        {"PAGE_SIZE=letter", {{"#VAR_PAGESIZE#", "26"}}, 0},
        {"PAGE_SIZE=2", {{"#VAR_PAGESIZE#", "2"}}, 1},
        {"RESOLUTION=600", {}, 1},
        {"RESOLUTION=300", {}, 0},
        {"RESOLUTION=300", {{"#VAR_RESOLUTION#", "300"}}, 1},
        {"SIMPLEX_DUPLEX=1", {{"#VAR_SIMPLEXDUPLEX#", "1"}}, 1},
        {"SIMPLEX_DUPLEX=2", {}, 0},
        {"PAPERTRAY=4", {{"#VAR_PAPERTRAY#", "4"}}, 1},
        {"TRIGGER_VARIABLE=#V#:abc", {{"#V#", "abc"}}, 1},
        {"TRIGGER_VARIABLE=#V#:ABC", {{"#V#", "abc"}}, 0},
        {"TRIGGER_VARIABLE=#V#!abc", {{"#V#", "abd"}}, 1},
        {"TRIGGER_VARIABLE=#V#<10", {{"#V#", "9.5"}}, 1},
        {"TRIGGER_VARIABLE=#V#>10", {{"#V#", "9.5"}}, 0},
        {"TRIGGER_VARIABLE=#V#:\"a b\"", {{"#V#", "a b"}}, 1},
        {"TRIGGER_VARIABLE=novalue", {}, 0},
        {"TRIGGER_VARIABLESUBSTRING=#V#:WOR", {{"#V#", "hello world"}}, 1},
        {"TRIGGER_VARIABLESUBSTRING=#V#!WOR", {{"#V#", "hello world"}}, 0},
        {"TRIGGER_VARIABLESUBSTRING=novalue", {}, 1},
        {"TRIGGER_VARIABLE=#V#:a\nTRIGGER_VARIABLE=#W#:b", {{"#V#", "a"}, {"#W#", "c"}}, 0},
        {"USER_NAMES=;anna;BOB;", {{"#USERNAME#", "bob"}}, 1},
        {"USER_NAMES=anna;bob", {{"#USERNAME#", "bob"}}, 0},
        {"USER_NAMES=anna;bob", {{"#USERNAME#", "anna"}}, 0},
        {"PRINTER_NAMES=;p1;p2;", {{"#PRINTERNAME#", "P2"}}, 1},
        {"PRINTER_NAMES=;p1;", {{"#PRINTERNAME#", "P2"}}, 0},
        {"TRIGGER_OUTPRINTING=ON", {}, 1},
        {"TRIGGER_OUTPRINTING=OFF", {}, 0},
        {"TRIGGER_EMAIL_FAX=OFF", {}, 1},
        {"TRIGGER_EMAIL_FAX=ON", {}, 0},
    };
    for (const Condition& r : rows) {
        // A session for each row: the rows without variables rely on the printer settings, and a
        // value left from an earlier row would decide in their place.
        test::InputSession session;
        session.Ini(std::string("[GLOBAL]\n[PRINTER SETTINGS]\nORIENTATION=landscape\nRESOLUTION=600\n[T]\n") + r.keys +
                    "\n");
        for (const auto& [name, value] : r.variables) AddChangeVariable(0, name, value, kKindVariable, 0);
        EXPECT_EQ(TestForDocumentProperties("T"), r.holds) << r.keys;
    }
}

// The page settings are read from the held job's ESC & l sequences.
TEST(TriggerRules, PageSettingsComeFromTheHeldJob) {
    test::InputSession session;
    session.Ini("[GLOBAL]\n[T]\nPAGE_SIZE=A3\nORIENTATION=LANDSCAPE\nSIMPLEX_DUPLEX=1\nPAPERTRAY=5\n");
    // The first sequence combines three settings, with lower case letters joining them and the
    // capital H ending it: page size 27, orientation 1 and tray 5. The second, after plain text,
    // sets the duplex mode, so the scan has to go on past the first.
    const std::string job = "\x1b&l27a1o5H text \x1b&l1S";
    DataBuffer* d = GetNewDataBuffer(static_cast<std::uint32_t>(job.size()));
    // The bytes of a chunk follow directly after its header, hence d + 1; HeapLen then tells how
    // many are in use.
    std::memcpy(d + 1, job.data(), job.size());
    d->HeapLen = static_cast<std::uint32_t>(job.size());
    IoParse().HeldJobChunks = d;
    EXPECT_EQ(TestForDocumentProperties("T"), 1u);
    EXPECT_EQ(GetIntVariable("#VAR_PAGESIZE#"), 27);
    EXPECT_EQ(GetIntVariable("#VAR_PAPERTRAY#"), 5);
}

// The user name the program was given wins over the job's own; the log
// tells which one was compared.
TEST(TriggerRules, UserNamesTellWhichNameWasCompared) {
    test::InputSession session;
    session.Ini("[GLOBAL]\n[T]\nUSER_NAMES=;mallory;\n");
    // The last argument marks the name as taken from the job, which the log line checked below
    // reports.
    AddChangeVariableMarked(0, "#USERNAME#", "mallory", kKindVariable, 0, true);
    EXPECT_EQ(TestForDocumentProperties("T"), 1u);
    EXPECT_NE(session.Log().find("compares the user name mallory of the job's own header"), std::string::npos);
    // Replaces the marked name, so the list naming mallory no longer matches.
    AddChangeVariable(0, "#USERNAME#", "alice", kKindVariable, 0);
    EXPECT_EQ(TestForDocumentProperties("T"), 0u);
    EXPECT_NE(session.Log().find("compares the user name alice given to the program"), std::string::npos);
}

TEST(TriggerRules, InsertOnPageEntries) {
    test::InputSession session;
    // The value without a semicolon has no page number to split off and makes no entry. The escape
    // in the top text is decoded to a form feed, as the expected list shows.
    session.Ini("[GLOBAL]\n[T]\nINSERTONPREVIOUSPAGE=prev\nINSERTONTOPOFPAGE=top\\x0C\nINSERTONRELATIVEPAGENUM=0;zero\n"
                "INSERTONRELATIVEPAGENUM=nosemicolon\n");
    char scratch[510];
    // Must be set before the call, which works out the target pages from it and counts it up.
    AddChangeIntVariable("#ACTREADPAGECOUNTER#", 1);
    TestForInsertLastTopPage("T", scratch, sizeof scratch);
    std::string pages;
    for (const InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next)
        pages += std::string(e->valueToBeInserted) + ":" + std::to_string(e->TargetPage) + ":" +
                 std::to_string(e->top_of_page) + ";";
    // No previous page at page 1; the form feed of the top text adds a page.
    EXPECT_EQ(pages, "zero:1:1;top\f:0:1;");
    EXPECT_EQ(session.Log().find("InsertOnPreviousPage"), std::string::npos);
    EXPECT_EQ(GetIntVariable("#ACTREADPAGECOUNTER#"), 2);
}

TEST(TriggerRules, ReplaceVariablesDeleteChr34TakesOffEnclosingQuotes) {
    test::InputSession session;
    AddChangeVariable(0, "#V#", "value", kKindVariable, 0);
    // The buffer is changed in place, and its size goes along because a variable's value can be
    // longer than its name.
    char a[64] = "\"#V# x\"";
    EXPECT_STREQ(ReplaceVariablesDeleteChr34(a, sizeof a), "value x");
    // A single quote is both the first and the last character but encloses nothing, so it stays.
    char b[64] = "\"";
    EXPECT_STREQ(ReplaceVariablesDeleteChr34(b, sizeof b), "\"");
    // Here the two quotes are a pair around nothing, which leaves an empty text.
    char c[64] = "\"\"";
    EXPECT_STREQ(ReplaceVariablesDeleteChr34(c, sizeof c), "");
}

}  // namespace
}  // namespace qor
