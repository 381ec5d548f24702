/*
 * Feeds short strings through the character conversion table and checks the bytes written, the
 * candidates counted and the log, then loads two-byte font tables from ".def" text and ".bin"
 * caches. Each test sets up its TextCycle first, since that object supplies the output, the log
 * and the directory the tests work with. The matcher holds bytes back while a longer entry could
 * still fit, so a test whose input may end inside a match flushes before it reads the output. The
 * font table tests write their input files, load by name and compare entries at the code minus the
 * lowest code.
 */
#include "pcl/char_conversion.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_fields.h"
#include "pcl/pcl_fields.h"
#include "text_test_support.h"

namespace qor {
namespace {

using test::TextCycle;

// The second argument ends the input: held bytes are written out, and the 0 passed as the
// character adds nothing to the output.
void Flush() { DoConvertionCharactersWithTable(0, 1); }

TEST(CharConversion, LongestMatchOverThePendingBytes) {
    struct Case {
        std::vector<std::pair<std::string, std::string>> table;
        std::string in;
        std::string out;  // after a flush
    };
    const std::vector<std::pair<std::string, std::string>> aab = {{"A", "1"}, {"AB", "2"}};
    // BC shows that bytes fed again can start a match of their own. In ABBC the second B rules out
    // ABC, so A gives 1. The first B then waits for a C, is written as it is when another B comes,
    // and that B with C gives x.
    const std::vector<std::pair<std::string, std::string>> abc = {{"A", "1"}, {"ABC", "3"}, {"BC", "x"}};
    const std::vector<Case> cases = {
        {aab, "AB", "2"},
        {aab, "AC", "1C"},
        {aab, "AAB", "12"},
        {aab, "ABA", "21"},    // the last A waits for the flush
        {aab, "XA", "X1"},
        {abc, "ABC", "3"},
        {abc, "ABD", "1BD"},    // B, D fed again: B waits for C, D ends it
        {abc, "ABBC", "1Bx"},
        {abc, "AB", "1B"},      // flushed: every pending byte, converted or not
        {{{"\xe4", "ae"}}, "\xe4\xe4-", "aeae-"},  // bytes above 127 compare as bytes
    };
    for (const Case& c : cases) {
        TextCycle cycle;
        test::MakeConversionTable(c.table);
        TextCycle::Feed(c.in);
        Flush();
        EXPECT_EQ(cycle.Take(), c.out) << c.in;
        EXPECT_EQ(ConfigParse().CharConvertion->PendingCount, 0u) << c.in;
    }
}

TEST(CharConversion, CandidatesAreCountedAndTheSameInputTwiceIsLogged) {
    TextCycle cycle;
    test::MakeConversionTable({{"A", "1"}, {"AB", "2"}, {"ABC", "3"}, {"XY", "7"}, {"XY", "9"}});
    // The result is the number of entries the pending bytes can still become: A fits A, AB and
    // ABC, then AB fits two and ABC one. Q starts no entry, so it returns 0 and passes through.
    EXPECT_EQ(DoConvertionCharactersWithTable('A', 0), 3);
    EXPECT_EQ(DoConvertionCharactersWithTable('B', 0), 2);
    EXPECT_EQ(DoConvertionCharactersWithTable('C', 0), 1);
    EXPECT_EQ(DoConvertionCharactersWithTable('X', 0), 2);
    EXPECT_EQ(DoConvertionCharactersWithTable('Y', 0), 2);
    EXPECT_EQ(DoConvertionCharactersWithTable('Q', 0), 0);
    // The first of the two in the table's order wins.
    const CharConvertionEntry* first = ConfigParse().CharConvertion->Entries;
    while (first->Input[0] != 'X') first = first->Next;
    // The winner is read from the list itself, so the test holds whether 7 or 9 comes first there.
    const std::string winner(1, static_cast<char>(first->Output[0]));
    EXPECT_EQ(cycle.Take(), "3" + winner + "Q");
    EXPECT_NE(cycle.Log().find("There are characters with more then one source char doubled defined! IN: XY Out " +
                               winner),
              std::string::npos);
}

TEST(CharConversion, TableSwitchedOffOrDataBytesPassUnchanged) {
    TextCycle cycle;
    test::MakeConversionTable({{"A", "1"}});
    EXPECT_FALSE(TextPathTakesRuns());
    // Both bytes count as data and pass although A has an entry; the third A passes because the
    // table is off by then.
    PclParse().DataByteCount = 2;
    TextCycle::Feed("AA");
    ConfigParse().CharConvertion->State = 0;
    EXPECT_TRUE(TextPathTakesRuns());
    TextCycle::Feed("A");
    EXPECT_EQ(cycle.Take(), "AAA");
}

TEST(CharConversion, FormFeedThroughTheTableStillEndsThePage) {
    TextCycle cycle;
    test::MakeConversionTable({{"A", "1"}, {"AB", "2"}});
    // A is still held as a possible AB when the form feed arrives, so its 1 must be written before
    // the page ends.
    TextCycle::Feed("A\f");
    EXPECT_EQ(cycle.Take(), "1\f");
    EXPECT_EQ(TextCycle::Var("#PAGECOUNT#"), "1");
}

// ---- two-byte tables ----------------------------------------------------------

class FontTable : public ::testing::Test {
protected:
    std::string Path(const char* name) const { return cycle.Dir().file(name); }
    TextCycle cycle;
};

TEST_F(FontTable, DefFileIsReadOnceAndItsCacheReusedAfterwards) {
    test::WriteFile(Path("japan.def"),
                    "8140,3000\n"
                    "  8141,  3001\r\n"      // blanks and a CR
                    "; comment\n"            // code 0: out of range
                    "\n"
                    "8142 3002\n"            // no comma: ignored
                    "1F,41\n"                // below the range
                    "8143,30" + std::string(120, '0') + "\n"  // cut at 103 characters
                    "EAA4,FFFF");            // the last line without its line feed
    std::uint16_t* t = GetFontTable("japan", 60068, 32);
    ASSERT_NE(t, nullptr);
    // The table starts at code 32, so each index is the code less 32; 0xEAA4 is 60068, the last
    // entry.
    EXPECT_EQ(t[0x8140 - 32], 0x3000);
    EXPECT_EQ(t[0x8141 - 32], 0x3001);
    EXPECT_EQ(t[0x8142 - 32], 0);
    EXPECT_EQ(t[0x8143 - 32], 0xFFFF);
    EXPECT_EQ(t[0xEAA4 - 32], 0xFFFF);
    EXPECT_EQ(t[0], 0);
    const std::string log = cycle.Log();
    EXPECT_NE(log.find("Error def interpret Line: 1F,41: 32 <= 31 <= 60068"), std::string::npos);
    EXPECT_NE(log.find("File converted"), std::string::npos);
    // The cache: every entry in the host's order and the byte-order mark.
    const std::string bin = test::ReadFile(Path("japan.bin"));
    // Codes 32 to 60068 inclusive make 60,037 entries; with the two-byte mark the file has 120,076
    // bytes.
    ASSERT_EQ(bin.size(), (60068u - 32u + 2u) * 2u);
    EXPECT_EQ(std::memcmp(bin.data(), t, bin.size() - 2), 0);
    EXPECT_EQ(test::ListDir(cycle.Dir().path()), (std::vector<std::string>{"japan.bin", "japan.def", "log_file.txt"}));

    // The next load reads the cache, even without the ".def" file.
    std::remove(Path("japan.def").c_str());
    std::uint16_t* again = GetFontTable("japan", 60068, 32);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(std::memcmp(again, t, (60068u - 32u + 1u) * 2u), 0);
    EXPECT_NE(cycle.Log().find("bin file " + Path("japan.bin") + " length 120076 read"), std::string::npos);
    // Each load hands its caller a separate table, so both are freed.
    ts_free(t);
    ts_free(again);
}

TEST_F(FontTable, CacheThatDoesNotFitIsBuiltAgain) {
    test::WriteFile(Path("korean.def"), "B0A1,AC00\n");
    // Both ends count: 31,934 entries, or 63,868 bytes bare and 63,870 with the mark.
    const std::uint32_t entries = 65022 - 33089 + 1;
    // A cache of the bare table, without the mark: built again from ".def".
    test::WriteFile(Path("korean.bin"), std::string(entries * 2, '\x11'));
    std::uint16_t* t = GetFontTable("korean", 65022, 33089);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t[0xB0A1 - 33089], 0xAC00);
    // Would be 0x1111 if the old cache had been used.
    EXPECT_EQ(t[0], 0);
    EXPECT_EQ(test::ReadFile(Path("korean.bin")).size(), (entries + 1) * 2);
    ts_free(t);
}

TEST_F(FontTable, CacheOfTheOtherByteOrderIsSwapped) {
    const std::uint32_t entries = 30590 - 8481 + 1;
    std::string bin(entries * 2 + 2, '\0');
    bin[0] = '\x12';
    bin[1] = '\x34';
    // The mark as the other byte order writes it.
    const std::uint16_t mark = 0xFEFF;
    // Copying in host order and then swapping gives the foreign mark on a host of either byte
    // order.
    std::memcpy(&bin[bin.size() - 2], &mark, 2);
    std::swap(bin[bin.size() - 2], bin[bin.size() - 1]);
    std::uint16_t first = 0;
    std::memcpy(&first, bin.data(), 2);
    test::WriteFile(Path("simplchi.bin"), bin);
    std::uint16_t* t = GetFontTable("simplchi", 30590, 8481);
    ASSERT_NE(t, nullptr);
    // On a little-endian host the bytes 12 34 read as 0x3412, and the loaded entry must be 0x1234.
    EXPECT_EQ(t[0], static_cast<std::uint16_t>((first >> 8) | (first << 8)));
    ts_free(t);
}

TEST_F(FontTable, NoFileNoTable) {
    const std::uint64_t heap = TotalNeededHeap;
    EXPECT_EQ(GetFontTable("tradchi", 65278, 32929), nullptr);
    // A failed load must leave the tracked heap total as it was.
    EXPECT_EQ(TotalNeededHeap, heap);
    EXPECT_NE(cycle.Log().find("File open failed " + Path("tradchi.def")), std::string::npos);
}

}  // namespace
}  // namespace qor
