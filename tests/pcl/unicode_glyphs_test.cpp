/*
 * Checks how single Unicode code points become PCL output once a database of the typeface has
 * mapped them to a built-in symbol set or to a glyph file. A test writes small databases and glyph
 * files into the cycle's working directory, prints code points and compares the bytes taken since
 * the last check, often with the log and the job variables. Loaded databases, downloaded fonts,
 * the font selected last and the open file count live in shared state, so what a character writes
 * depends on the ones printed before it. The order of calls within a test therefore matters.
 */
#include "pcl/unicode_glyphs.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <string>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "job/life_cycle.h"
#include "pcl/pcl_fields.h"
#include "text_test_support.h"

namespace qor {
namespace {

using test::CharDownload;
using test::CompositeGlyph;
using test::E;
using test::GlyphDatabase;
using test::GlyphFile;
using test::SimpleGlyph;
using test::TextCycle;

// In PCL, SO switches to the secondary font and SI back to the primary one. The error character is
// expected between the two.
const std::string SO = "\x0e";
const std::string SI = "\x0f";
// 19U: 19 * 32 + ('U' - 64).
constexpr std::int16_t k19U = 629;

// Counts the directory entries of /proc/self/fd, which include "." and ".." and the descriptor
// opendir itself holds. The result is too high by a constant, so use it for differences between
// two calls, not as an absolute number.
int OpenDescriptors() {
    int n = 0;
    if (DIR* d = ::opendir("/proc/self/fd")) {
        while (::readdir(d) != nullptr) ++n;
        ::closedir(d);
    }
    return n;
}

// A glyph file 8000 of typeface 4101: header, two simple glyphs, a composite
// made of glyph indexes 3 and 4 (character codes 35 and 36).
GlyphFile SampleGlyphFile() {
    // The header's count of 8 matches the length of "HEADER01". A component's character code is
    // its glyph index plus 32, so 3 and 4 lead to the entries 35 and 36.
    GlyphFile g;
    g.header = E + ")s8W" + "HEADER01";
    g.chars[0x21] = CharDownload(0x21, SimpleGlyph('a'));
    g.chars[0x22] = CharDownload(0x22, CompositeGlyph({3, 4}));
    g.chars[35] = CharDownload(35, SimpleGlyph('c'));
    g.chars[36] = CharDownload(36, SimpleGlyph('d'));
    return g;
}

// The cycle member is built before SetUp runs, so the state records and the counter variables
// exist when the Unicode path is switched on and the font is set. The default font has neither
// style nor weight, which leads to database variant 10.
class UnicodeGlyphs : public ::testing::Test {
protected:
    void SetUp() override {
        PclParse().SAP_UNICODE = 1;
        TextCycle::PrimaryFont(4101);
    }
    TextCycle cycle;
};

TEST_F(UnicodeGlyphs, BuiltInSymbolSetIsSelectedOnlyWhenItChanges) {
    GlyphDatabase db;
    db.Set('A', k19U, 'A');
    db.Set('B', k19U, 'B');
    // File number 14 is a symbol set packed like k19U: 0 * 32 + ('N' - 64) = 14, hence the "(0N"
    // expected below.
    db.Set(0xE9, 14, 0xE9);
    db.Write(cycle.Dir(), 4101, 10);

    PrintUnicodeCharacter('A');
    PrintUnicodeCharacter('B');
    EXPECT_EQ(cycle.Take(), E + "(19U" + E + "(s1p0s0b4101TAB");
    PrintUnicodeCharacter(0xE9);
    EXPECT_EQ(cycle.Take(), E + "(0N" + E + "(s1p0s0b4101T\xE9");

    // With an HMI the selection sets the pitch again; the secondary font
    // is selected with ")".
    PclParse().Hmi = 10.0f;
    PclParse().PrimaryFontActive = 0;
    // The active slot is now the secondary one, so it needs the same typeface and symbol set, or
    // another database would be looked up.
    PclParse().Fonts[0] = PclParse().Fonts[1];
    PrintUnicodeCharacter('A');
    EXPECT_EQ(cycle.Take(), E + ")19U" + E + ")s1p0s0b4101T" + E + "&k10.00HA");
    EXPECT_EQ(PclParse().UnicodeCharLen, 0);
    EXPECT_EQ(PclParse().UnicodeValue, 0u);
}

TEST_F(UnicodeGlyphs, DatabaseWrittenInTheOtherByteOrderIsSwappedOnLoading) {
    GlyphDatabase db;
    db.Set('A', k19U, 'A');
    // U+FFFF is the last entry, at offset 4 * 65535 = 262140 of 262144 bytes. Swapping that stops
    // short of the end would show here.
    db.Set(0xFFFF, k19U, 'Z');
    db.Write(cycle.Dir(), 4101, 10, /*swapped=*/true);
    PrintUnicodeCharacter('A');
    PrintUnicodeCharacter(0xFFFF);
    EXPECT_EQ(cycle.Take(), E + "(19U" + E + "(s1p0s0b4101TAZ");
    EXPECT_EQ(cycle.Log().find("not correct bounded"), std::string::npos);
}

TEST_F(UnicodeGlyphs, GlyphsAreDownloadedOncePerFileWithTheirComponents) {
    GlyphDatabase db;
    db.Set(0x4E00, 8000, 0x21);
    db.Set(0x4E01, 8000, 0x22);
    db.Set(0x4E02, 8000, 35);
    db.Write(cycle.Dir(), 4101, 10);
    const GlyphFile g = SampleGlyphFile();
    g.Write(cycle.Dir(), 4101, 8000, 10);
    // With this method set, ESC &tP is expected in front of the character downloads. Tests that
    // leave it unset expect the same downloads without it.
    PclParse().TextParsingMethod = 83;

    PrintUnicodeCharacter(0x4E00);
    EXPECT_EQ(cycle.Take(), E + "*c6667D" + g.header + E + "(6667X" + E + "&tP" + E + "*c6667D" + g.chars.at(0x21) +
                                E + "*c5F" + E + "(6667X!");
    PrintUnicodeCharacter(0x4E00);
    EXPECT_EQ(cycle.Take(), "!");
    // A composite glyph brings the glyphs it is made of.
    PrintUnicodeCharacter(0x4E01);
    EXPECT_EQ(cycle.Take(), E + "&tP" + E + "*c6667D" + g.chars.at(0x22) + g.chars.at(35) + g.chars.at(36) + E +
                                "*c5F\"");
    // Code 35 already came along as a component of the composite, so just its character byte is
    // written.
    PrintUnicodeCharacter(0x4E02);
    EXPECT_EQ(cycle.Take(), "#");
    // Four characters were printed, but two of the calls brought a download. The components 35 and
    // 36 do not add to the count.
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_CHAR_COUNTER#"), "2");
    EXPECT_EQ(PclParse().UnicodeOpenFiles, 1u);
    EXPECT_TRUE(PclParse().UnicodeLastFontSel.empty());
}

TEST_F(UnicodeGlyphs, SpaceIsPrintedInTheSoftFontOfTheTextAroundIt) {
    GlyphDatabase db;
    db.Set(0x20, 14, 32);
    // Nothing has been printed yet, so file 8000 can be known only from this entry. The space's
    // own entry names the built-in set 14, which the output does not use.
    db.Set(0x21, 8000, 0x21);
    db.Write(cycle.Dir(), 4101, 10);
    const GlyphFile g = SampleGlyphFile();
    g.Write(cycle.Dir(), 4101, 8000, 10);
    PrintUnicodeCharacter(0x20);
    // No character download for the space, and the new font selected again
    // in front of it.
    EXPECT_EQ(cycle.Take(), E + "*c6667D" + g.header + E + "(6667X" + E + "(6667X ");
}

TEST_F(UnicodeGlyphs, MissingDatabasesFallBackToOtherVariantsAndTypefaces) {
    TextCycle::PrimaryFont(4101, "1", "3");  // variant 113
    PrintUnicodeCharacter(0x4E00);
    const std::string log = cycle.Log();
    // The search position moves on with each name found, so the loop proves the order of the
    // attempts: the variants of the typeface first, then variant 10 of three other typefaces.
    std::size_t at = 0;
    for (const char* name : {"4101/Unicode2Font_113.db", "4101/Unicode2Font_13.db", "4101/Unicode2Font_10.db",
                             "4148/Unicode2Font_10.db", "24580/Unicode2Font_10.db", "4099/Unicode2Font_10.db"}) {
        at = log.find(name, at);
        ASSERT_NE(at, std::string::npos) << name;
    }
    EXPECT_NE(log.find("No Unicode DB file was opened", at), std::string::npos);
    EXPECT_EQ(PclParse().SAP_UNICODE, 0);
    EXPECT_EQ(cycle.Take(), SO + "$" + SI);
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_DOLLAR_COUNTER#"), "1");
    EXPECT_STREQ(PclParse().UnicodeMissingDB.c_str(), ";4101_113;4101_13;4101_10;4148_10;24580_10;4099_10;");
    EXPECT_NE(TextCycle::Var("#VAR_UNICODE_LAST_DB_NOT_FOUND#").find("4099/Unicode2Font_10.db"), std::string::npos);

    // Known misses are not looked for again.
    const std::size_t logSize = cycle.Log().size();
    // The failed lookup above has set this to 0. It must be on again for the second print to reach
    // the list of known misses.
    PclParse().SAP_UNICODE = 1;
    PrintUnicodeCharacter(0x4E00);
    EXPECT_EQ(cycle.Log().find("Could not open", logSize), std::string::npos);
    EXPECT_EQ(cycle.Take(), SO + "$" + SI);
}

TEST_F(UnicodeGlyphs, MissForASpaceOrControlIsNotRecorded) {
    TextCycle::PrimaryFont(4102);
    PrintUnicodeCharacter(0x20);
    // A lone ";" is the empty list. Each recorded miss adds typeface, "_", variant and ";", as in
    // ";4101_113;".
    EXPECT_STREQ(PclParse().UnicodeMissingDB.c_str(), ";");
    EXPECT_EQ(cycle.Log().find("Could not open"), std::string::npos);
}

TEST_F(UnicodeGlyphs, NoPrintCodePointWritesNothingAndLoadsNothing) {
    PrintUnicodeCharacter(0xF8FC);
    EXPECT_EQ(cycle.Take(), "");
    EXPECT_EQ(cycle.Log().find("Unicode"), std::string::npos);
}

TEST_F(UnicodeGlyphs, UndefinedCharacterAndMissingGlyphFileFallBackToThePlainVariant) {
    TextCycle::PrimaryFont(4101, "1");  // variant 110
    GlyphDatabase italic;
    italic.Set(0x4E00, 8000, 0x21);
    italic.Write(cycle.Dir(), 4101, 110);
    GlyphDatabase plain;
    // The plain database has no entry for 0x4E00. Code 0x21 for that character therefore comes
    // from the italic database, and just the glyph file is taken from variant 10.
    plain.Set(0x4E01, k19U, 'x');
    plain.Write(cycle.Dir(), 4101, 10);
    const GlyphFile g = SampleGlyphFile();
    g.Write(cycle.Dir(), 4101, 8000, 10);  // no 8000_110.uni

    PrintUnicodeCharacter(0x4E00);
    EXPECT_EQ(cycle.Take(), E + "*c6667D" + g.header + E + "(6667X" + E + "*c6667D" + g.chars.at(0x21) + E + "*c5F" +
                                E + "(6667X!");
    EXPECT_NE(TextCycle::Var("#VAR_UNICODE_LAST_UNI_NOT_FOUND#").find("4101/8000_110.uni"), std::string::npos);

    PrintUnicodeCharacter(0x4E01);
    // 19969 is 0x4E01 in decimal, and 4101110 is typeface 4101 followed by variant 110.
    EXPECT_NE(cycle.Log().find("Undefined Unicode character: 19969 \\x4e01 in Database 4101110"), std::string::npos);
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_CHARMISS_COUNTER#"), "1");
    // Printed from the plain variant, with style 0.
    EXPECT_EQ(cycle.Take(), E + "(19U" + E + "(s1p0s0b4101Tx");

    // Undefined in the plain variant too: the error character.
    PrintUnicodeCharacter(0x4E05);
    EXPECT_EQ(cycle.Take(), SO + "$" + SI);
}

TEST_F(UnicodeGlyphs, ErrorCharacterCarriesThePitchOfTheHmi) {
    PclParse().Hmi = 12.0f;
    PclParse().UNICODEERRORCHAR = '?';
    char text[200];
    OutputUnicodeDollarSign(text, sizeof text);
    // The pitch is written after SO and again after SI, so both fonts carry it.
    EXPECT_EQ(std::string(text), SO + E + "&k12.00H?" + SI + E + "&k12.00H");
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_DOLLAR_COUNTER#"), "1");
    // A pitch too long for its text is left out rather than cut.
    PclParse().Hmi = 1e30f;
    // 1e30 has 31 digits before the decimal point. Both pitch sequences would still fit into the
    // 200 bytes, so the limit tested is not the caller's buffer.
    OutputUnicodeDollarSign(text, sizeof text);
    EXPECT_EQ(std::string(text), SO + "?" + SI);
}

TEST_F(UnicodeGlyphs, WideCourierCharactersAreFollowedByASpaceOrABackspace) {
    GlyphDatabase db;
    db.Set(0x4E00, k19U, 'w');
    db.Set(0x0E31, k19U, 't');
    db.Set('A', k19U, 'A');
    db.Write(cycle.Dir(), 4099, 10);
    // Both typefaces get the same entries, so the missing space and backspace in the second output
    // can come only from the typeface.
    db.Write(cycle.Dir(), 4101, 10);
    PclParse().UNICODEDOUBLEASIENCOURIER = 1;
    TextCycle::PrimaryFont(3);  // 3 stands for 4099
    for (std::uint32_t u : {0x4E00u, 0x0E31u, static_cast<std::uint32_t>('A')}) PrintUnicodeCharacter(u);
    EXPECT_EQ(cycle.Take(), E + "(19U" + E + "(s0p0s0b4099Tw t\bA");
    TextCycle::PrimaryFont(4101);
    for (std::uint32_t u : {0x4E00u, 0x0E31u}) PrintUnicodeCharacter(u);
    EXPECT_EQ(cycle.Take(), E + "(19U" + E + "(s1p0s0b4101Twt");
}

TEST_F(UnicodeGlyphs, DownloadsInsideAMacroCountOutsideOnlyOnceItHasRun) {
    GlyphDatabase db;
    db.Set(0x4E00, 8000, 0x21);
    db.Write(cycle.Dir(), 4101, 10);
    const GlyphFile g = SampleGlyphFile();
    g.Write(cycle.Dir(), 4101, 8000, 10);
    const std::string download6667 = E + "*c6667D" + g.header + E + "(6667X" + E + "*c6667D" + g.chars.at(0x21) + E +
                                     "*c5F" + E + "(6667X!";

    PclCommands().MacroDepth = 1;
    PclParse().MacroIdRecord = 5;
    PrintUnicodeCharacter(0x4E00);
    EXPECT_EQ(cycle.Take(), download6667);
    // Outside the definition, before the macro has run: downloaded again.
    PclCommands().MacroDepth = 0;
    PrintUnicodeCharacter(0x4E00);
    // The eight bytes compared are ESC, "*c", the four-digit font number and "D". A new number
    // shows that the font went out again instead of 6667 being reused.
    EXPECT_EQ(cycle.Take().substr(0, 8), E + "*c6668D");

    // A second macro's downloads become usable outside once it has run.
    PclCommands().MacroDepth = 1;
    PclParse().MacroIdRecord = 6;
    // Forgets the selected glyph file, so the next print has to choose a font again rather than
    // carry on with the current one.
    PclParse().UnicodeSelFile = static_cast<std::uint32_t>(-1);
    PrintUnicodeCharacter(0x4E00);
    EXPECT_EQ(cycle.Take().substr(0, 8), E + "*c6669D");
    PclCommands().MacroDepth = 0;
    EXPECT_EQ(CheckForDownloadedUnicodes(6), 6);
    PclParse().UnicodeSelFile = static_cast<std::uint32_t>(-1);
    PrintUnicodeCharacter(0x4E00);
    // Font 6668 was downloaded outside a macro, yet the later 6669 is chosen once macro 6 has run.
    EXPECT_EQ(cycle.Take(), E + "(6669X!");
}

TEST_F(UnicodeGlyphs, DamagedGlyphFilesNeverReadOutsideWhatWasRead) {
    GlyphDatabase db;
    db.Set(0x4E00, 8000, 0x21);
    db.Set(0x4E01, 8000, 0x22);
    db.Set(0x4E02, 8000, 0x23);
    db.Set(0x4E03, 8001, 0x21);
    db.Write(cycle.Dir(), 4101, 10);
    GlyphFile g;
    // The composite's index 700 becomes code 732, past the 640 entries of the index. That
    // component is logged and skipped, while component 4, code 36, is still downloaded.
    g.header = "H";
    // A composite whose second component lies beyond the index (glyph 700).
    g.chars[0x22] = CharDownload(0x22, CompositeGlyph({4, 700}));
    g.chars[36] = CharDownload(36, SimpleGlyph('d'));
    // A composite cut short inside its component list.
    g.chars[0x23] = CharDownload(0x23, CompositeGlyph({4}).substr(0, 19));
    // An entry that points far behind the end of the file.
    g.rawEntries[0x21] = {500, 0xFFFFF0};
    g.Write(cycle.Dir(), 4101, 8000, 10);
    // A glyph file shorter than its index.
    test::WriteFile(cycle.Dir().path() + "/unicode/4101/8001_10.uni", std::string(100, 'x'));

    PrintUnicodeCharacter(0x4E00);
    // The unreadable entry yields an empty download, but the character byte is still written.
    EXPECT_EQ(cycle.Take(), E + "*c6667DH" + E + "(6667X" + E + "*c6667D" + E + "*c5F" + E + "(6667X!");
    PrintUnicodeCharacter(0x4E01);
    EXPECT_EQ(cycle.Take(), E + "*c6667D" + g.chars.at(0x22) + g.chars.at(36) + E + "*c5F\"");
    EXPECT_NE(cycle.Log().find("component 732"), std::string::npos);
    PrintUnicodeCharacter(0x4E02);
    EXPECT_EQ(cycle.Take(), E + "*c6667D" + g.chars.at(0x23) + E + "*c5F#");

    PrintUnicodeCharacter(0x4E03);
    EXPECT_NE(cycle.Log().find("Malloc Error in read unicode file"), std::string::npos);
    EXPECT_EQ(cycle.Take(), SO + "$" + SI);
    // File 8000 is the one still counted. The short file 8001 must not leave the count raised.
    EXPECT_EQ(PclParse().UnicodeOpenFiles, 1u);
}

TEST_F(UnicodeGlyphs, LeastRecentlyUsedIndexesAndFilesAreReleasedAndFetchedAgain) {
    GlyphDatabase db;
    db.Set(0x4E00, 8000, 0x21);
    db.Set(0x4E01, 8000, 35);
    db.Set(0x4E02, 8001, 0x21);
    db.Write(cycle.Dir(), 4101, 10);
    const GlyphFile g = SampleGlyphFile();
    g.Write(cycle.Dir(), 4101, 8000, 10);
    g.Write(cycle.Dir(), 4101, 8001, 10);
    PrintUnicodeCharacter(0x4E00);
    PrintUnicodeCharacter(0x4E02);  // 8001 is now the most recently used
    cycle.Take();
    // The list starts with the most recently used file, so the older one is the first candidate
    // for release.
    UNICODEDOWNLOAD_STRUCT* recent = PclParse().UnicodeDownloadList;
    UNICODEDOWNLOAD_STRUCT* older = recent->Next;
    ASSERT_EQ(recent->FileNumber, 8001u);
    ASSERT_EQ(older->FileNumber, 8000u);

    const std::uint32_t ceiling = BaseParse().QOR_MAX_HEAP;
    // With the ceiling at the present total, a request for 3200 bytes, the size of one index,
    // cannot be met without freeing something.
    BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap);
    UnicodeTestHeapMemory(3200);
    EXPECT_EQ(older->Index, nullptr);
    EXPECT_NE(recent->Index, nullptr);
    BaseParse().QOR_MAX_HEAP = ceiling;

    PclParse().UnicodeOpenFiles = UnicodeOpenFilesCap() + 1;
    UnicodeTestHeapMemory(0);
    EXPECT_EQ(older->File, -1);
    EXPECT_GE(recent->File, 0);
    EXPECT_EQ(PclParse().UnicodeOpenFiles, UnicodeOpenFilesCap());
    // The count was raised by hand. One file is really open now, that of 8001, and the count must
    // say so before printing goes on.
    PclParse().UnicodeOpenFiles = 1;

    // The next character of 8000 fetches its file and index again, and the
    // font is selected again for the character after it.
    PrintUnicodeCharacter(0x4E01);
    EXPECT_EQ(cycle.Take(), E + "(6667X" + E + "*c6667D" + g.chars.at(35) + E + "*c5F#");
    EXPECT_GE(older->File, 0);
    EXPECT_NE(older->Index, nullptr);
    PrintUnicodeCharacter(0x4E00);
    // No download is repeated for 0x21: the record of characters already sent outlives the release
    // of the index and the file.
    EXPECT_EQ(cycle.Take(), E + "(6667X!");
}

TEST(UnicodeGlyphFiles, OpenFileCapFollowsTheProcessLimit) {
    struct rlimit limit {};
    ASSERT_EQ(::getrlimit(RLIMIT_NOFILE, &limit), 0);
    EXPECT_LE(UnicodeOpenFilesCap(), 450u);
    if (limit.rlim_cur != RLIM_INFINITY) {
        // With a soft limit of 1024, half is 512 and the bound of 450 is the tighter one; with
        // 256, the bound is 128. The floor of 1 keeps a tiny limit from demanding a cap of zero.
        EXPECT_LE(UnicodeOpenFilesCap(), std::max<rlim_t>(1, limit.rlim_cur / 2));
    }
    EXPECT_GE(UnicodeOpenFilesCap(), 1u);
}

TEST_F(UnicodeGlyphs, EndOfCycleReleasesEverything) {
    GlyphDatabase db;
    db.Set(0x4E00, 8000, 0x21);
    db.Write(cycle.Dir(), 4101, 10);
    SampleGlyphFile().Write(cycle.Dir(), 4101, 8000, 10);
    const int descriptors = OpenDescriptors();
    PrintUnicodeCharacter(0x4E00);
    // One more descriptor means that the glyph file stays open after printing, while the database
    // file does not.
    EXPECT_EQ(OpenDescriptors(), descriptors + 1);
    InitSAPUnicodeDownloadsStructs();
    EXPECT_EQ(OpenDescriptors(), descriptors);
    EXPECT_EQ(PclParse().UnicodeDownloadList, nullptr);
    EXPECT_EQ(PclParse().UnicodeDBTable, nullptr);
    EXPECT_EQ(PclParse().UnicodeOpenFiles, 0u);
    // The counter is back at its start value, so the next cycle's first font is 6667 again.
    EXPECT_EQ(PclParse().UnicodeFontIDCounter, 6666u);
}

}  // namespace
}  // namespace qor
