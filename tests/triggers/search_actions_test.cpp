#include "triggers/search_actions.h"

#include <gtest/gtest.h>

#include <string>

#include "base/data_buffer.h"
#include "config/variables.h"
#include "pcl/pcl_fields.h"
#include "support/search_run.h"

namespace qor {
namespace {

using test::SearchRun;

std::string Var(const char* name) {
    char value[255];
    GetVariable(name, value, sizeof value);
    return value;
}

struct Row {
    const char* what;
    std::string section;  // the keys of the hit's section [S]
    std::string job;
    std::string delivered;
};

// Each action's exact output, wherever the first block border falls.
TEST(SearchActions, EachActionGivesItsBytes) {
    const Row rows[] = {
        {"replace with hex escapes", "SEARCH_BINARY=AB\nREPLACE_BINARY=\\x1BX", "xAByAB.", "x\x1bXy\x1bX."},
        {"insert before, the hit delivered once", "SEARCH_BINARY=AB\nINSERT_BINARY=<", "xAByAB.", "x<ABy<AB."},
        {"erase ON", "SEARCH_BINARY=AB\nERASE_BINARY=ON", "xAByABz", "xyz"},
        {"erase 2", "SEARCH_BINARY=AB\nERASE_BINARY=2", "xAByABz", "xyz"},
        {"erase and add: the added bytes in its place", "SEARCH_BINARY=AB\nERASE_BINARY=on\nADD_BINARY=+",
         "xAByABz", "x+y+z"},
        {"add after", "SEARCH_BINARY=AB\nADD_BINARY=+", "xAByAB", "xAB+yAB+"},
        {"add at the next line", "SEARCH_BINARY=AB\nADD_ATNEXTLINE=<n>", "AB one\ntwo AB x\r\nend",
         "AB one\n<n>two AB x\r\n<n>end"},
        {"skip until end", "SEARCH_BINARY=AB\nSKIPUNTILEND=ON", "before AB after", "before "},
        {"only once", "SEARCH_BINARY=AB\nREPLACE_BINARY=X\nSEARCH_ONLY_ONCE=ON", "AB AB", "X AB"},
        {"text in any case", "SEARCH_TEXT=ab\nREPLACE_BINARY=X", "aB Ab", "X X"},
        {"replace the next term", "SEARCH_BINARY=AB\nREPLACENEXTTERM=cd:XY", "AB cd cd", "AB XY cd"},
        {"a term without a colon records nothing", "SEARCH_BINARY=AB\nREPLACENEXTTERM=cdXY", "AB cd", "AB cd"},
        // An occurrence that began inside a broken match is found; hits do
        // not overlap.
        {"ABAC in ABABAC", "SEARCH_BINARY=ABAC\nREPLACE_BINARY=#", "ABABAC", "AB#"},
        {"no overlap", "SEARCH_BINARY=AA\nREPLACE_BINARY=x", "AAAAA", "xxA"},
    };
    for (const Row& r : rows) {
        const std::string ini = "[GLOBAL]\n[S]\n" + r.section + "\n";
        for (std::uint32_t cut = 1; cut <= r.job.size(); ++cut) {
            SearchRun run(ini, r.job, cut);
            EXPECT_EQ(run.delivered, r.delivered) << r.what << ", first block " << cut;
        }
    }
}

// A value that holds its own item fires once for each occurrence in the
// job, not again on the bytes it queued.
TEST(SearchActions, AValueHoldingItsOwnItemFiresOncePerOccurrence) {
    const Row rows[] = {
        {"replace", "SEARCH_BINARY=AB\nREPLACE_BINARY=<AB>", "AB-AB", "<AB>-<AB>"},
        {"replace twice over", "SEARCH_BINARY=AB\nREPLACE_BINARY=ABAB", "xAB", "xABAB"},
        {"add", "SEARCH_BINARY=AB\nADD_BINARY=AB", "AB-", "ABAB-"},
        {"insert", "SEARCH_BINARY=AB\nINSERT_BINARY=AB", "xAB.AB", "xABAB.ABAB"},
        {"add at the next line", "SEARCH_BINARY=AB\nADD_ATNEXTLINE=AB\\x0A", "AB\nz", "AB\nAB\nz"},
        {"a variable whose value names it", "VARIABLE=LOOP:<#LOOP#>", "a #LOOP# b", "a <#LOOP#> b"},
    };
    for (const Row& r : rows) {
        const std::string ini = "[GLOBAL]\n" + std::string(r.section.rfind("VARIABLE", 0) == 0 ? r.section + "\n" : "") +
                                "[S]\n" + (r.section.rfind("VARIABLE", 0) == 0 ? "" : r.section) + "\n";
        SearchRun run(ini, r.job);
        EXPECT_EQ(run.delivered, r.delivered) << r.what;
    }
}

TEST(SearchActions, AnActionTooLongForTheQueueIsLoggedAndDoesNothing) {
    const std::string item(20, 'I');
    {
        SearchRun fits("[GLOBAL]\n[S]\nSEARCH_BINARY=" + item + "\nINSERT_BINARY=" + std::string(480, 'i') + "\n", "x" + item);
        EXPECT_EQ(fits.delivered, "x" + std::string(480, 'i') + item);
    }
    {
        SearchRun tooLong("[GLOBAL]\n[S]\nSEARCH_BINARY=" + item + "\nINSERT_BINARY=" + std::string(490, 'i') + "\n",
                          "x" + item);
        EXPECT_EQ(tooLong.delivered, "x" + item);
        EXPECT_NE(tooLong.session.Log().find("ERROR 2 Commands->Search_ReplaceStrg too long"), std::string::npos);
    }
    // The rest of a line too long to go with the added bytes: nothing is added.
    const std::string line = "AB" + std::string(600, '-') + "\nz";
    {
        SearchRun longLine("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nADD_ATNEXTLINE=<n>\n", line);
        EXPECT_EQ(longLine.delivered, line);
        EXPECT_NE(longLine.session.Log().find("ERROR 2 Commands->Search_ReplaceStrg too long"), std::string::npos);
    }
}

// The word after a hit goes into a variable; with a number after the name,
// blanks within its first characters are kept; MAXLEN cuts it.
TEST(SearchActions, TheWordAfterAHitIsStored) {
    struct WordRow {
        const char* keys;
        std::string job;
        const char* word;
    };
    const WordRow rows[] = {
        {"STORENEXTWORDTOVARIABLE=#W#", "NAME: Alice Smith\n", "Alice"},
        {"STORENEXTWORDTOVARIABLE=#W#;3", "NAME: Al ice Smith\n", "Al ice"},
        {"STORENEXTWORDTOVARIABLE=#W#\nSTORENEXTWORDTOVARIABLEMAXLEN=4", "NAME: Alexander\n", "Alex"},
        {"STORENEXTWORDTOINTVARIABLE=#W#", "NAME: 0042 pages\n", "42"},
    };
    for (const WordRow& r : rows) {
        for (std::uint32_t cut = 1; cut <= r.job.size(); ++cut) {
            SearchRun run(std::string("[GLOBAL]\n[S]\nSEARCH_BINARY=NAME:\n") + r.keys + "\n", r.job, cut);
            EXPECT_EQ(run.delivered, r.job) << r.keys;
            EXPECT_EQ(Var("#W#"), r.word) << r.keys << ", first block " << cut;
        }
    }
    // ERASE_BINARY erases the hit, and then the word with the blanks before
    // it; bytes may be added after the word.
    {
        SearchRun erased("[GLOBAL]\n[S]\nSEARCH_BINARY=NAME:\nSTORENEXTWORDTOVARIABLE=#W#\nERASE_BINARY=ON\n",
                         "NAME: Alice Smith");
        EXPECT_EQ(erased.delivered, " Smith");
        EXPECT_EQ(Var("#W#"), "Alice");
    }
    // A word ended by an escape sequence that does not belong in it: the
    // word goes, the sequence stays.
    {
        SearchRun atEscape("[GLOBAL]\n[S]\nSEARCH_TEXT=NAME:\nSTORENEXTWORDTOVARIABLE=#W#\nERASE_BINARY=ON\n",
                           "NAME: Alice\x1b(s3BSmith");
        EXPECT_EQ(atEscape.delivered, "\x1b(s3BSmith");
        EXPECT_EQ(Var("#W#"), "Alice");
    }
    {
        SearchRun added("[GLOBAL]\n[S]\nSEARCH_BINARY=NAME:\nSTORENEXTWORDTOVARIABLE=#W#\nADD_BINARYAFTERSTORE=!\n",
                        "NAME: Alice Smith");
        EXPECT_EQ(added.delivered, "NAME: Alice! Smith");
    }
}

TEST(SearchActions, SectionKeysCountersAndSwitches) {
    // The section is read as configuration; READONLYSEARCHKEYS keeps it from that.
    {
        SearchRun read("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nVARIABLE=SEEN:yes\n", "xAB");
        EXPECT_EQ(Var("#SEEN#"), "yes");
    }
    {
        SearchRun readOnly("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nVARIABLE=SEEN:yes\nREADONLYSEARCHKEYS=OFF\n", "xAB");
        EXPECT_EQ(Var("#SEEN#"), "");
    }
    // REMEMBERFILEPOS: the output bytes written (none here) plus the offset.
    {
        SearchRun position("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nREMEMBERFILEPOS=#POS#;10\n", "xAB");
        EXPECT_EQ(Var("#POS#"), "10");
    }
    // DISABLE_SEARCH drops every search item after the hit.
    {
        SearchRun disabled("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nDISABLE_SEARCH=ON\n[T]\nSEARCH_BINARY=CD\nREPLACE_BINARY=x\n",
                           "AB CD");
        EXPECT_EQ(disabled.delivered, "AB CD");
    }
    // DISABLE_SEARCHRULE naming the hit's own section erases nothing.
    {
        SearchRun own("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nREPLACE_BINARY=x\nDISABLE_SEARCHRULE=s\n", "AB AB");
        EXPECT_EQ(own.delivered, "x x");
    }
    {
        SearchRun other("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\nDISABLE_SEARCHRULE=T\n[T]\nSEARCH_BINARY=CD\nREPLACE_BINARY=x\n",
                        "CD AB CD");
        EXPECT_EQ(other.delivered, "x AB CD");
    }
}

TEST(SearchActions, TextsForTheNextFormFeedsAndForPages) {
    {
        SearchRun run("[GLOBAL]\nVARIABLE=#ACTREADPAGECOUNTER#:3\n[S]\nSEARCH_BINARY=AB\n"
                      "INSERTBEFORENEXTFORMFEED=b1\nINSERTBEFORENEXTFORMFEED=b2\nINSERTAFTERNEXTFORMFEED=a1\n"
                      "INSERTONRELATIVEPAGENUM=2;rel\nINSERTONPREVIOUSPAGE=prev\n",
                      "xAB");
        std::string before;
        for (const DataBuffer* d = TriggersParse().InsertBeforeFormFeedList; d != nullptr; d = d->Next)
            before += std::string(reinterpret_cast<const char*>(d->Data), d->HeapLen) + ";";
        EXPECT_EQ(before, "b1;b2;");
        ASSERT_NE(TriggersParse().InsertAfterFormFeedList, nullptr);
        EXPECT_EQ(TriggersParse().InsertAfterFormFeedList->Next, nullptr);
        std::string pages;
        for (const InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next)
            pages += std::string(e->valueToBeInserted) + ":" + std::to_string(e->TargetPage) + ":" +
                     std::to_string(e->top_of_page) + ";";
        // New entries in front: the previous page's end (2), then page 5's end.
        EXPECT_EQ(pages, "rel:5:0;prev:2:0;");
    }
}

TEST(SearchActions, DeleteAsReadOnlyOnceReturnsTheRecordBefore) {
    test::InputSession session;
    session.Ini("[GLOBAL]\n[S]\nSEARCH_BINARY=A1\nSEARCH_BINARY=A2\nSEARCH_BINARY=A3\n");
    GetSearchEntities();
    SearchEntity* first = SearchList();
    SearchEntity* second = first->Next;
    EXPECT_EQ(DeleteAsReadOnlyOnce(second->Next), second);
    EXPECT_EQ(DeleteAsReadOnlyOnce(first), nullptr);
    EXPECT_EQ(SearchList(), second);
    SearchEntity stranger;
    EXPECT_EQ(DeleteAsReadOnlyOnce(&stranger), nullptr);
}

}  // namespace
}  // namespace qor
