/*
 * Checks how configuration keys become linked lists of search and trigger records, and how these
 * lists are traced, erased and grown. A test loads a small configuration into its own
 * InputSession, builds records from it and compares the list, flattened by Items, with an exact
 * string, so a change of order shows as well as a missing record. Lists reached through
 * SearchList(), TriggerList() and OutSearchList() are shared state, while a list built on a null
 * head belongs to the test, which has to erase it.
 */
#include "triggers/search_lists.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "support/input_session.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

// The items of a list (with withKind their kinds); variables as their name
// alone unless skipVariables.
std::string Items(const SearchEntity* e, bool withKind = false, bool skipVariables = false) {
    std::string s;
    for (; e != nullptr; e = e->Next) {
        if (skipVariables && e->Kind == kKindVariable) continue;
        // Built from pointer and length, so an item holding a zero byte is shown whole.
        s += std::string(e->SearchItem.c_str(), e->SearchItemLen);
        if (withKind) s += "/" + std::to_string(e->Kind);
        s += "@" + e->SectionName.str() + " ";
    }
    return s;
}

TEST(SearchLists, RecordsOfOneKeyComeSectionBySectionTheLastValueFirstUpperCased) {
    test::InputSession session;
    session.Ini("[A]\nTRIGGER_TEXT=one\nTRIGGER_TEXT=two\n[B]\nTRIGGER_TEXT=three\n");
    std::uint32_t count = 0;
    SearchEntity* list = GetSpecificEntities("TRIGGER_TEXT", kKindText, nullptr, &count);
    EXPECT_EQ(count, 3u);
    EXPECT_EQ(Items(list), "TWO@A ONE@A THREE@B ");
    EraseCommandsStartSearchTrigger(list);
}

TEST(SearchLists, HexEscapesBecomeBytesAndAValueOfNoBytesMakesNoRecord) {
    test::InputSession session;
    // The doubled backslashes leave the escapes as text for the configuration reader to decode:
    // 1B, &, l, 00 and x are five bytes. The second key has no bytes and must not raise the count.
    session.Ini("[A]\nTRIGGER_BINARY=\\x1B&l\\x00x\nTRIGGER_BINARY=\n");
    std::uint32_t count = 0;
    SearchEntity* list = GetSpecificEntities("TRIGGER_BINARY", kKindBinary, nullptr, &count);
    ASSERT_EQ(count, 1u);
    // The explicit 5 is needed because a plain literal would end at its zero byte, after three
    // characters.
    EXPECT_EQ(std::string(list->SearchItem.c_str(), list->SearchItemLen), std::string("\x1b&l\0x", 5));
    EraseCommandsStartSearchTrigger(list);
}

// The lists hold, from the front, the keys in the reverse of their reading
// order; the variables stay behind the search items; a positioned-text item
// makes the result 1; a row item switches the row mode and its counters on.
TEST(SearchLists, BuildingTheListsKeepsTheVariablesAndOrdersTheKinds) {
    test::InputSession session;
    session.Ini(
        "[S]\nTRIGGER_BINARY=tb\nTRIGGER_TEXT=tt\nTRIGGER_WINDOWS=tw\nSEARCH_BINARY=sb\nSEARCH_TEXT=st\n"
        "SEARCH_ROWNO=1,1\nSEARCH_WINDOWS=sw\nOUTSEARCH_TEXT=ot\nOUTSEARCH_BINARY=ob\n");
    // Added before the lists are built, so it shows that building does not clear the variables.
    AddChangeVariable(0, "#KEEP#", "v", kKindVariable, 0);
    EXPECT_EQ(GetSearchEntities(), 0u);
    EXPECT_EQ(Items(TriggerList(), true), "TT/2@S tw/1@S tb/0@S ");
    // Variables live in this same list, so they are skipped to compare the search items alone.
    EXPECT_EQ(Items(SearchList(), true, true), "1,1/3@S ST/2@S sw/1@S sb/0@S ");
    EXPECT_NE(Items(SearchList(), true).find("#KEEP#/5@"), std::string::npos);
    EXPECT_EQ(Items(OutSearchList(), true), "OT/2@S ob/0@S ");
    EXPECT_EQ(IoCommands().SEARCH_ROWNO, 1);
    EXPECT_EQ(TriggersParse().ActRowNo, 1u);
    EXPECT_EQ(GetIntVariable("#COPYCOUNT#"), 1);

    // No trigger and no row item this time: the row mode must go back to 0 and the old trigger
    // records must be gone.
    session.Ini("[S]\nSEARCH_TEXT_NEW=x\n");
    EXPECT_EQ(GetSearchEntities(), 1u);
    EXPECT_EQ(IoCommands().SEARCH_ROWNO, 0);
    EXPECT_EQ(TriggerList(), nullptr);
}

// The trace lines of a list come at their levels; one too long for a line
// becomes the error line that names it, whatever the level.
TEST(SearchLists, TraceLinesAreLoggedAtTheirLevelsAndAnOverlongOneAsAnError) {
    test::InputSession session;
    session.Ini("[A]\nTRIGGER_TEXT=one\n");
    EraseCommandsStartSearchTrigger(GetSpecificEntities("TRIGGER_TEXT", kKindText, nullptr, nullptr));
    for (const char* line : {"GetSpecificEntities(TRIGGER_TEXT)", "  Section 'A' found in ini file",
                             "  Section 'A' Key 'TRIGGER_TEXT' SearchItem 'ONE' found"})
        EXPECT_NE(session.Log().find(line), std::string::npos) << line;

    // The text before the item has 45 characters and the text after it 7, so the traced line comes
    // to 282.
    const std::string item(230, 'L');
    session.Ini("[B]\nTRIGGER_TEXT=" + item + "\n");
    BaseCommands().LogMode = 49;
    EraseCommandsStartSearchTrigger(GetSpecificEntities("TRIGGER_TEXT", kKindText, nullptr, nullptr));
    const std::string log = session.Log();
    EXPECT_EQ(log.find("Section 'B' found"), std::string::npos);
    // Equal first and last positions mean the line is not there twice, so the call made under
    // LogMode 49 did not trace it again.
    EXPECT_EQ(log.find("GetSpecificEntities(TRIGGER_TEXT)"), log.rfind("GetSpecificEntities(TRIGGER_TEXT)"));
    // The error line quotes the first 50 characters: the 45 before the item and five of its L's.
    const std::string cut = ("  Section 'B' Key 'TRIGGER_TEXT' SearchItem '" + item).substr(0, 50);
    EXPECT_NE(log.find("LOG info: Logtext > MAX_STRING_LEN " + cut), std::string::npos) << log;
}

TEST(SearchLists, NothingIsBuiltOutsideTheNormalDataMode) {
    test::InputSession session;
    session.Ini("[S]\nTRIGGER_TEXT=x\n");
    // The key itself is valid, so the empty list below comes from the mode alone.
    DataMode() = kDataModePassThrough;
    EXPECT_EQ(GetSearchEntities(), 0u);
    EXPECT_EQ(TriggerList(), nullptr);
}

TEST(SearchLists, ErasingTheItemsOfOneSectionKeepsTheRestInReverseOrder) {
    test::InputSession session;
    session.Ini("[A]\nSEARCH_BINARY=a1\nSEARCH_BINARY=a2\n[b]\nSEARCH_BINARY=b1\nSEARCH_BINARY=b2\nTRIGGER_TEXT=t\n");
    EraseTriggersSearches(1, -1, nullptr);
    AddChangeVariable(0, "#V#", "1", kKindVariable, 0);
    std::uint32_t n = 0;
    // The current head goes in as the tail, so the new records land in front of #V#.
    SearchList() = GetSpecificEntities("SEARCH_BINARY", kKindBinary, SearchList(), &n);
    TriggerList() = GetSpecificEntities("TRIGGER_TEXT", kKindText, TriggerList(), &n);
    EXPECT_EQ(Items(SearchList()), "a2@A a1@A b2@b b1@b #V#@ ");
    // The section is written [b] in the configuration: the name matches in any case.
    EraseTriggersSearches(0, -2, "B");
    EXPECT_EQ(Items(SearchList()), "#V#@ a1@A a2@A ");
    EXPECT_NE(TriggerList(), nullptr);  // kind -2 leaves the triggers
}

TEST(SearchLists, TheParsedBytesGrowByStepsUpToTheBlockSizeThenReportExhaustion) {
    test::InputSession session;
    // Not a multiple of the 1020 byte step, so the sizes run 1020, 2040, 3060, 4080 and then stop
    // at 4096, five changes in all.
    IoParse().MAX_READBUFFER = 4096;
    SearchEntity* e = GetEmptyTriggerBuffer();
    std::uint32_t sizes[8] = {};
    int changes = 0;
    std::int32_t last = 1;
    // The bound of 5000 only ends the loop should the limit never be reported.
    for (int i = 0; i < 5000 && last == 1; ++i) {
        const std::uint32_t before = e->TotalParsedStrSize;
        last = store_byte_totalparsedstr(e, static_cast<std::uint8_t>(i));
        if (e->TotalParsedStrSize != before && changes < 8) sizes[changes++] = e->TotalParsedStrSize;
    }
    EXPECT_EQ(changes, 5);
    EXPECT_EQ(sizes[0], 1020u);
    EXPECT_EQ(sizes[1], 2040u);
    EXPECT_EQ(sizes[3], 4080u);
    EXPECT_EQ(sizes[4], 4096u);
    EXPECT_EQ(last, 0);
    // 4091 bytes: the call that returns 0 has stored its byte too, so a caller must not store it
    // again.
    EXPECT_EQ(e->SearchLen, 4096u - 6 + 1);  // the byte that met the limit still went in
    // Comes before ts_destroy because it reaches the parsed bytes through the record.
    free_totalparsedstr(e);
    ts_destroy(e);
}

}  // namespace
}  // namespace qor
