#include "triggers/input_search.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "config/config_fields.h"
#include "config/config_sections.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "support/input_session.h"
#include "support/search_output.h"
#include "support/search_run.h"
#include "triggers/input_search_stage.h"
#include "triggers/search_lists.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

using test::SearchRun;

const std::string E = "\x1b";

// A partly matched item at a buffer end is carried into the next buffer:
// wherever the border falls it is found, and every byte arrives once.
TEST(InputSearch, AnItemOverABufferBorderIsFoundAndNoByteIsLost) {
    const std::string ini = "[GLOBAL]\n[S]\nSEARCH_BINARY=AAB\nSEARCH_TEXT=xyz\n";
    const std::string job = "..AAAAB..X" + E + "&a10H" + "yZ..end";
    for (std::uint32_t cut = 1; cut <= job.size(); ++cut) {
        SearchRun run(ini, job, cut);
        EXPECT_EQ(run.delivered, job) << "cut at " << cut;
        EXPECT_EQ(run.Found(), "AAB XYZ ") << "cut at " << cut;
    }
}

// Where the item's first byte stands every few bytes, as it does in binary
// data, the item is met wherever it lies: at either end of the buffer and on
// each side of every 64-byte step the scan takes.
TEST(InputSearch, AnItemAmongManyOfItsFirstBytesIsMetWhereverItLies) {
    const std::string ini = "[GLOBAL]\n[S]\nSEARCH_BINARY=#Q\n";
    std::string noise;
    for (std::size_t i = 0; i < 200; ++i) noise += i % 3 == 0 ? '#' : static_cast<char>('a' + i % 7);
    for (std::size_t at = 0; at + 2 <= noise.size(); ++at) {
        std::string job = noise;
        job.replace(at, 2, "#Q");
        SearchRun run(ini, job);
        EXPECT_EQ(run.Found(), "#Q ") << "at " << at;
        EXPECT_EQ(run.delivered, job) << "at " << at;
    }
}

// Where matches may start is remembered between buffers: items of the same
// number but other first bytes are still met.
TEST(InputSearch, NewItemsAreMetAfterTheListChanged) {
    {
        SearchRun first("[GLOBAL]\n[S]\nSEARCH_BINARY=AAB\nSEARCH_BINARY=CCD\n", "..AAB..");
        EXPECT_EQ(first.Found(), "AAB ");
    }
    SearchRun second("[GLOBAL]\n[S]\nSEARCH_BINARY=EEF\nSEARCH_BINARY=GGH\n", "..GGH..EEF");
    EXPECT_EQ(second.Found(), "EEF GGH ");
}

// The job read with a SEARCH_BINARY item AB and the variables made by
// before: a first block of 6 bytes, then the change to the list, then the rest.
template <typename Before, typename Change>
std::string ReadWithAChangeAfterTheFirstBlock(const std::string& job, Before before, Change change) {
    test::InputSession session;
    session.Ini("[GLOBAL]\n[S]\nSEARCH_BINARY=AB\n");
    ReadKeysFromINIFile("GLOBAL", 0);
    GetSearchEntities();
    before();
    session.Input(job);
    std::string delivered;
    std::uint32_t capacity = 6;
    for (int guard = 0; guard < 100; ++guard) {
        std::vector<std::uint8_t> buffer(capacity);
        const std::int32_t n = GetNextDataFromInput(buffer.data(), capacity);
        if (n <= 0) break;
        delivered.append(reinterpret_cast<const char*>(buffer.data()), static_cast<std::size_t>(n));
        if (capacity == 6) change();
        capacity = 4096;
    }
    return delivered;
}

// What a block's search derives from the list is kept for the next block
// only while the list stays the same: a variable made between two blocks in
// the place of an item (the list as long as before), with a first byte no
// other record has, is replaced in the second.
TEST(InputSearch, AVariableMadeBetweenTwoBlocksIsReplacedInTheSecond) {
    const std::string delivered = ReadWithAChangeAfterTheFirstBlock("......QQ..AB..", [] {}, [] {
        std::uint8_t erased = 0;
        SearchList() = EraseVariable("AB", SearchList(), &erased);
        EXPECT_EQ(erased, 1);
        AddChangeVariable(0, "QQ", "zz", kKindVariable, 0);
    });
    EXPECT_EQ(delivered, "......zz..AB..");
}

// The same with a variable renamed between two blocks to a name of another
// first byte: the new name is met.
TEST(InputSearch, AVariableRenamedBetweenTwoBlocksIsMetByItsNewName) {
    const std::string delivered = ReadWithAChangeAfterTheFirstBlock(
        "......QQ#..AB..", [] { AddChangeVariable(0, "#OLD#", "zz", kKindVariable, 0); },
        [] { EXPECT_NE(RenameVariable("#OLD#", 255, "QQ#", 255), nullptr); });
    EXPECT_EQ(delivered, "......zz..AB..");
}

// Each kind is met alike outside row mode and in it, where a byte walks the
// list only where some record may begin a compare: case, an escape or an
// HP-GL/2 label inside an item, a one-byte item, first bytes whose next byte
// ends no item; in row mode at every cut of the first buffer, so also at a
// buffer's last byte.
TEST(InputSearch, KindsDecideCaseEscapesAndLabels) {
    const std::string ini = "[GLOBAL]\n[S]\nSEARCH_TEXT=abc\nSEARCH_BINARY=Qrs\nSEARCH_WINDOWS=Mn\nSEARCH_BINARY=Z\n";
    const std::string rowMode = "[R]\nSEARCH_ROWNO=9,0\n";
    struct Row {
        std::string job;
        const char* found;
    };
    const Row rows[] = {
        {"..a" + E + "&a5HbC..", "ABC "},
        {"..Q" + E + "&a5Hrs..", ""},
        {"..Qrs..", "Qrs "},
        {"..a" + E + "%1BIN;LBbc\x03" + E + "%0A..", "ABC "},  // into an HP-GL/2 label
        {"..mn..", ""},
        {"..M" + E + "*p5Xn..", "Mn "},
        {"aaAbaBqQrQrsQ\nQ", "Qrs "},
        {"..mnMMm\n..", ""},
        {"zz\nz..Z", "Z "},
    };
    for (const Row& r : rows) {
        {
            // One session at a time: each sets up and tears down the job's state.
            SearchRun run(ini, r.job);
            EXPECT_EQ(run.delivered, r.job);
            EXPECT_EQ(run.Found(), r.found) << r.job;
        }
        for (std::uint32_t cut = 1; cut <= r.job.size(); ++cut) {
            SearchRun counted(ini + rowMode, r.job, cut);
            EXPECT_EQ(counted.delivered, r.job) << r.job << " in row mode, cut at " << cut;
            EXPECT_EQ(counted.Found(), r.found) << r.job << " in row mode, cut at " << cut;
        }
    }
}

TEST(InputSearch, HexDigitsAfterAConversionItemBecomeBytes) {
    struct Row {
        const char* ini;
        std::string job;
        std::string delivered;
    };
    const Row rows[] = {
        {"[GLOBAL]\nHEXCONVERTION=~H\n", "ab~H41cd", "abAcd"},
        {"[GLOBAL]\nHEXCONVERTION=~H\n", "ab~H4xcd", "ab~H4xcd"},  // no pair: no effect
        {"[GLOBAL]\nHEXCONVERTION=~H\nHEXWRAPPER=]\n", "ab~H414243]cd", "abABCcd"},
        {"[GLOBAL]\nHEXCONVERTION=~H\nHEXWRAPPER=]\n", "~H4142", "~H4142"},  // no exit text
    };
    for (const Row& r : rows) {
        for (std::uint32_t cut = 1; cut <= r.job.size(); ++cut) {
            SearchRun run(r.ini, r.job, cut);
            EXPECT_EQ(run.delivered, r.delivered) << r.job << " cut at " << cut;
        }
    }
}

// A row item with a length and a variable takes the text at its row and
// column into the variable (outside input), also when the text runs over a
// buffer border; a column-0 item fires on the line break.
TEST(InputSearch, RowItemsTakeTheTextAtTheirPosition) {
    const std::string ini = "[GLOBAL]\n[R]\nSEARCH_ROWNO=2,1,0,5,#NAME#\nSEARCH_ROWNO=1,0\n";
    const std::string job = "line one\nHELLO world\n\fpage two\n";
    for (std::uint32_t cut = 1; cut <= job.size(); ++cut) {
        SearchRun run(ini, job, cut);
        EXPECT_EQ(run.delivered, job) << "cut at " << cut;
        char value[255];
        EXPECT_STREQ(GetVariable("#NAME#", value, sizeof value), "HELLO") << "cut at " << cut;
        EXPECT_TRUE(VariableIsFromOutside("#NAME#"));
        EXPECT_EQ(TriggersParse().ActPageNo, 2u) << "cut at " << cut;
    }
    SearchRun run(ini, job);
    EXPECT_NE(run.session.Log().find("Search_RowNo found: 1,0"), std::string::npos);
}

// In row mode every byte is counted while the items are met as outside it,
// wherever the first buffer ends: a binary and a text item, a row item whose
// section reads it once (the same place on the next page is not taken), and
// the variable it makes, replaced where its name follows. At the end: page 2,
// row 3, and column 5 on the fourth byte of "last" (the first is column 1).
TEST(InputSearch, RowModeMeetsItemsAndCountsWhereverTheBufferIsCut) {
    const std::string ini =
        "[GLOBAL]\n[R]\nSEARCH_ROWNO=2,3,0,4,#WORD#\nSEARCH_ONLY_ONCE=ON\n[B]\nSEARCH_BINARY=QZ\n[T]\n"
        "SEARCH_TEXT=abc\n";
    const std::string job = "l1 QZ\nxyHELLO\n\fAbC #WORD#\nxyWORLD\nlast";
    const std::string expected = "l1 QZ\nxyHELLO\n\fAbC HELL\nxyWORLD\nlast";
    for (std::uint32_t cut = 1; cut <= job.size(); ++cut) {
        SearchRun run(ini, job, cut);
        EXPECT_EQ(run.delivered, expected) << "cut at " << cut;
        EXPECT_EQ(run.Found(), "QZ ABC ") << "cut at " << cut;
        char value[255];
        EXPECT_STREQ(GetVariable("#WORD#", value, sizeof value), "HELL") << "cut at " << cut;
        EXPECT_TRUE(VariableIsFromOutside("#WORD#")) << "cut at " << cut;
        const TriggersParseFields& t = TriggersParse();
        EXPECT_EQ(t.ActPageNo, 2u) << "cut at " << cut;
        EXPECT_EQ(t.ActRowNo, 3u) << "cut at " << cut;
        EXPECT_EQ(t.ActColNo, 5u) << "cut at " << cut;
        EXPECT_STREQ(GetVariable("#VAR_ACTROWNO#", value, sizeof value), "3") << "cut at " << cut;
        EXPECT_STREQ(GetVariable("#VAR_ACTCOLNO#", value, sizeof value), "5") << "cut at " << cut;
    }
}

TEST(InputSearch, ABufferMetWhileBytesAreQueuedGoesInFrontOfThemUnsearched) {
    test::InputSession session;
    session.Ini("[S]\nSEARCH_BINARY=ab\n");
    GetSearchEntities();
    test::QueueInSearchStage("Q");
    std::uint8_t buffer[4] = {'a', 'b', 'c', 'd'};
    EXPECT_EQ(BinarySearchAndTrigger(buffer, 4, 4, 0, 0, 4), 0u);
    EXPECT_EQ(test::SearchQueueText(), "abcdQ");
    EXPECT_EQ(SearchList()->Found, 0);
    // A buffer that does not fit the queue goes out at once, ahead of it.
    std::vector<std::uint8_t> large(600, 'x');
    EXPECT_EQ(BinarySearchAndTrigger(large.data(), 600, 600, 0, 0, 4), 600u);
    EXPECT_EQ(test::SearchStage().QueueLength(), 5u);
}

TEST(InputSearch, PassThroughDeliversEverythingUnsearched) {
    test::InputSession session;
    session.Ini("[S]\nSEARCH_BINARY=ab\n");
    GetSearchEntities();
    DataMode() = kDataModePassThrough;
    std::uint8_t buffer[3] = {'x', 'a', 'b'};
    EXPECT_EQ(BinarySearchAndTrigger(buffer, 3, 3, 0, 0, 4), 3u);
    DataMode() = kDataModeNormal;
    EXPECT_EQ(BinarySearchAndTrigger(buffer, 2, 3, 0, 0, 4), 1u) << "the open 'a' is carried";
    EXPECT_EQ(test::SearchStage().RestLength(), 1u);
}

}  // namespace
}  // namespace qor

namespace qor {
namespace {

// A row item's section that switches the configuration file rebuilds the
// lists under the scan: the scan goes on with the new records.
TEST(InputSearch, ARowSectionThatRebuildsTheListsEndsTheScanSafely) {
    test::TempDir other;
    test::WriteFile(other.file("other.ini"), "[GLOBAL]\n[N]\nSEARCH_BINARY=zz\n");
    const std::string ini = "[GLOBAL]\n[R]\nSEARCH_ROWNO=1,2\nINIFILE=" + other.file("other.ini") + "\n";
    const std::string job = "abcdef\nzz and more\n";
    SearchRun run(ini, job);
    EXPECT_EQ(run.delivered, job);
    EXPECT_EQ(run.Found(), "zz ");
}

}  // namespace
}  // namespace qor
