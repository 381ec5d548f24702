/*
 * Feeds complete small jobs to the scanner and checks what it leaves behind: markers written into
 * the held bytes, the page count, and one record per soft font that received characters. The font
 * records hang on a global list that outlives both the scanner and the held job, so tests that
 * collect fonts clear it with DeleteAllCollectedGlyphs before the next scan. Further tests purge
 * and print that list, and check the table that turns a glyph index of a downloaded character into
 * a character code.
 */
#include "io/input_source.h"
#include "pcl/preparse_fonts.h"
#include "pcl/preparse_scan.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base_fields.h"
#include "io/io_fields.h"
#include "pcl/glyph_to_iso.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_test_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::E;
using test::kMarker;

// Holds copies of the results, so that the chunks can be freed before the caller compares them.
struct Scanned {
    std::string held;
    std::uint32_t pages;
};

// The needs argument is a set of bits: with 2 the markers are written, with 1 or 4 fonts are
// tracked, and pages are counted even without 2. The held bytes are copied before the release,
// while font records stay for the caller to inspect and delete.
Scanned ScanHeldJob(const std::string& job, std::uint8_t needs, std::uint32_t chunkSize = PREPARSE_CHUNK_SIZE) {
    test::HoldJob(job, chunkSize);
    PreparseScan scan(needs, '~', false);
    scan.ScanHeld(PreparseChunkListHead());
    Scanned result{test::HeldJob(), scan.pages()};
    test::ReleaseHeldJob();
    return result;
}

// Gives null when no record has the number, so callers assert on the pointer before following it.
// The number is the one after renumbering, which may differ from the one in the job.
PreparseFontRecord* FindRecord(std::int32_t id) {
    for (PreparseFontRecord* r = PclParse().PreparseFontList; r != nullptr; r = r->Next)
        if (r->FontId == id) return r;
    return nullptr;
}

TEST(PreparseScan, MarkersStandInFrontOfEveryFormFeedThatEndsAPage) {
    test::StateRecords records;
    // With underline on, the marker is wrapped: underline is switched off before it and on again
    // behind it with the job's own value 3, so that the text following is still underlined.
    const std::string U3 = E + "&d@" + kMarker + E + "&d3D";
    struct Case {
        const char* what;
        std::string job;
        std::uint8_t needs;
        std::string expected;
        std::uint32_t pages;
    };
    // Several cases depend on what a form feed byte belongs to. In ESC * b 2 m 3 W the lower-case
    // m keeps the sequence open and W takes three data bytes, so only the fourth form feed ends a
    // page. After ESC & t 21 P the byte 8C takes the next byte with it, so the first form feed is
    // half a character.
    const std::vector<Case> cases = {
        {"three pages", "A\fB\fC\f", 2, "A" + kMarker + "\fB" + kMarker + "\fC" + kMarker + "\f", 3},
        {"no insert asked for: pages counted only", "A\fB\f", 1, "A\fB\f", 2},
        {"form feeds in raster data are data", E + "*b4W\f\f\f\f" + "\f", 2, E + "*b4W\f\f\f\f" + kMarker + "\f", 1},
        {"underline on and fonts tracked: wrapped", E + "&d3Dx\f", 3, E + "&d3Dx" + U3 + "\f", 1},
        {"underline ended", E + "&d3D" + E + "&d@x\f", 3, E + "&d3D" + E + "&d@x" + kMarker + "\f", 1},
        {"underline not tracked without bit 1 or 4", E + "&d3Dx\f", 2, E + "&d3Dx" + kMarker + "\f", 1},
        {"HP-GL/2 data", E + "%0BPD;\f;" + E + "%0A\f", 2, E + "%0BPD;\f;" + E + "%0A" + kMarker + "\f", 1},
        {"second byte of a two-byte character", E + "&t21P\x8c\f\f", 2, E + "&t21P\x8c\f" + kMarker + "\f", 1},
        {"a UTF-8 character of three bytes", E + "&t83P\xE2\x82\xAC\f", 2,
         E + "&t83P\xE2\x82\xAC" + kMarker + "\f", 1},
        {"a form feed ends a sequence and the page", E + "&l1\fX", 2, E + "&l1" + kMarker + "\fX", 1},
        {"a printer reset ends two-byte text", E + "&t21P" + E + "E\x8c\f", 2,
         E + "&t21P" + E + "E\x8c" + kMarker + "\f", 1},
        {"a combined sequence with data", E + "*b2m3W\f\f\f\f", 2, E + "*b2m3W\f\f\f" + kMarker + "\f", 1},
    };
    for (const Case& c : cases) {
        // Small chunks cut escape sequences, binary data and multi-byte characters in the middle.
        // The scanner has to carry its state across each border and give the same bytes and count
        // as with one large chunk.
        for (std::uint32_t chunk : {PREPARSE_CHUNK_SIZE, 1u, 2u, 5u}) {
            const Scanned s = ScanHeldJob(c.job, c.needs, chunk);
            EXPECT_EQ(s.held, c.expected) << c.what << ", chunks of " << chunk;
            EXPECT_EQ(s.pages, c.pages) << c.what << ", chunks of " << chunk;
        }
    }
}

TEST(PreparseScan, DirectBlocksCountPagesWithoutMarkers) {
    test::StateRecords records;
    PreparseScan scan(7, '~', false);
    const std::string job = "A\f" + E + "*b3W\f\f\fB\f";
    // The cut after 5 bytes falls inside ESC * b 3 W, so the second call must continue the
    // sequence begun in the first. Its three form feeds are data, which leaves two pages. The
    // marker bit is set in 7, yet blocks are only read.
    scan.ScanBlock(reinterpret_cast<const std::uint8_t*>(job.data()), 5);
    scan.ScanBlock(reinterpret_cast<const std::uint8_t*>(job.data()) + 5, static_cast<std::uint32_t>(job.size() - 5));
    EXPECT_EQ(scan.pages(), 2u);
}

TEST(PreparseScan, FollowsASoftFontIntoItsRecordAndCharacterMap) {
    test::StateRecords records;
    test::HeaderFields f;
    f.name = "Arial";
    f.typeface = 16602;
    f.styleMsb = 0;
    f.styleLsb = 1;
    f.strokeWeight = 3;
    f.widthType = -2;
    // Glyph 98 draws the A with diaeresis (196), glyph 37 the B, glyph 172
    // the A with grave (192).
    const std::string job = test::DefineFont(5, f) + test::DownloadCharacter(65, 98) +
                            test::DownloadCharacter(66, 37) + test::DownloadCharacter(200, 172) + E + "*c5F" +
                            "text\f";
    // The header is 72 bytes long, so with chunks of 1, 7 or 40 bytes it is spread over several
    // and its fields must be gathered across the borders.
    for (std::uint32_t chunk : {PREPARSE_CHUNK_SIZE, 1u, 7u, 40u}) {
        test::HoldJob(job, chunk);
        {
            PreparseScan scan(4, '~', false);
            scan.ScanHeld(PreparseChunkListHead());
            EXPECT_EQ(scan.pages(), 1u);
        }
        PreparseFontRecord* r = FindRecord(5);
        ASSERT_NE(r, nullptr) << "chunks of " << chunk;
        EXPECT_EQ(r->Next, nullptr);
        // The map is indexed by the code under which the character was downloaded and holds the
        // code its glyph stands for. Code 67 was not downloaded, so its entry stays 0.
        EXPECT_EQ(r->CharacterMap[65], 196u);
        EXPECT_EQ(r->CharacterMap[66], 66u);
        EXPECT_EQ(r->CharacterMap[200], 192u);
        EXPECT_EQ(r->CharacterMap[67], 0u);
        EXPECT_EQ(r->CouldNotMap, 0u);
        // ESC * c 5 F in the job makes the current font permanent.
        EXPECT_EQ(r->Permanent, 1);
        // The name keeps the padding of the 16-byte header field: five letters and eleven spaces.
        EXPECT_EQ(std::string(r->Name), "Arial           ");
        EXPECT_EQ(r->Typeface, 16602u);
        EXPECT_EQ(r->Style, 1u);
        EXPECT_EQ(r->StrokeWeight, 3);
        EXPECT_EQ(r->WidthType, -2);
        EXPECT_EQ(r->FontType, 2);
        EXPECT_EQ(r->Spacing, 1);
        // The symbol set is the number times 32 plus the letter less 64: 19 * 32 + 85 - 64 = 629.
        EXPECT_EQ(r->SymbolSet, 629u);  // 19U
        EXPECT_EQ(r->FirstCode, 32u);
        EXPECT_EQ(r->LastCode, 255u);
        test::ReleaseHeldJob();
        // Freeing the held job does not touch the font records. They are dropped here so that the
        // next chunk size starts with an empty list.
        DeleteAllCollectedGlyphs(1);
    }
}

TEST(PreparseScan, TracksFontsOnlyWhenSearchesOrSoftFontsNeedIt) {
    test::StateRecords records;
    const std::string job = test::DefineFont(5) + test::DownloadCharacter(65, 98);
    for (std::uint8_t needs : {1, 4, 5, 7}) {
        ScanHeldJob(job, needs);  // the records stay; the held job goes
        EXPECT_NE(PclParse().PreparseFontList, nullptr) << int(needs);
        DeleteAllCollectedGlyphs(1);
    }
    // Bit 2 asks for markers only, so no record may appear. The null check relies on the loop
    // above having emptied the list after each scan.
    for (std::uint8_t needs : {0, 2}) {
        ScanHeldJob(job, needs);
        EXPECT_EQ(PclParse().PreparseFontList, nullptr) << int(needs);
    }
}

TEST(PreparseScan, AFontIdDefinedAgainIsRenumbered) {
    test::StateRecords records;
    test::HeaderFields second;
    second.name = "Second";
    // Each definition is followed by a character of its own, so the maps checked below show which
    // record the character went to.
    const std::string job = test::DefineFont(5) + test::DownloadCharacter(65, 98) +  // 196
                            test::DefineFont(5, second) + test::DownloadCharacter(65, 100) +  // 199
                            E + "(5X" + test::DownloadCharacter(66, 101) +                       // 201
                            test::DefineFont(5) + test::DownloadCharacter(67, 99);               // 197
    test::HoldJob(job);
    std::vector<FontDefinition> defs;
    {
        PreparseScan scan(1, '~', false);
        scan.ScanHeld(PreparseChunkListHead());
        defs = scan.definitions();
    }
    ASSERT_EQ(defs.size(), 3u);
    EXPECT_EQ(defs[0].before, 5);
    EXPECT_EQ(defs[0].after, 5);
    EXPECT_EQ(defs[1].before, 5);
    EXPECT_EQ(defs[1].after, 1000);
    // The value before is the number that font 5 had at that moment, already 1000 from the second
    // definition, and not the 5 written in the job.
    EXPECT_EQ(defs[2].before, 1000);
    EXPECT_EQ(defs[2].after, 1001);
    // The offsets are those of the ESC of each ESC ) s # W.
    for (const FontDefinition& d : defs) EXPECT_EQ(job.substr(d.offset, 4), E + ")s7");

    ASSERT_NE(FindRecord(5), nullptr);
    EXPECT_EQ(FindRecord(5)->CharacterMap[65], 196u);
    ASSERT_NE(FindRecord(1000), nullptr);
    EXPECT_EQ(FindRecord(1000)->CharacterMap[65], 199u);
    EXPECT_EQ(FindRecord(1000)->CharacterMap[66], 201u) << "ESC ( 5 X selects font 1000";
    EXPECT_EQ(std::string(FindRecord(1000)->Name, 6), "Second");
    ASSERT_NE(FindRecord(1001), nullptr);
    EXPECT_EQ(FindRecord(1001)->CharacterMap[67], 197u);
    test::ReleaseHeldJob();
    DeleteAllCollectedGlyphs(1);
}

TEST(PreparseScan, GlyphsOutsideTheTableCannotBeMapped) {
    test::StateRecords records;
    struct Case {
        std::uint16_t glyph;
        std::uint32_t could;
    };
    // Index 3343 is still inside the table but holds 0, and that alone does not set the flag.
    // Glyph 0 and index 3344, the first one outside, do set it.
    for (const Case c : {Case{0, 1}, Case{3344, 1}, Case{3343, 0}, Case{1, 0}}) {
        ScanHeldJob(test::DefineFont(9) + test::DownloadCharacter(65, c.glyph), 4);
        PreparseFontRecord* r = FindRecord(9);
        ASSERT_NE(r, nullptr) << c.glyph;
        EXPECT_EQ(r->CouldNotMap, c.could) << c.glyph;
        // The bound is tested before the table is read, because 3344 would index past its end.
        EXPECT_EQ(r->CharacterMap[65], c.glyph < kGlyphToIsoEntries ? GLYPG2ISO[c.glyph] : 0u) << c.glyph;
        DeleteAllCollectedGlyphs(1);
    }
    // A code above 255 maps nothing and makes no record.
    ScanHeldJob(test::DefineFont(9) + test::DownloadCharacter(300, 98), 4);
    // This also shows that a font header alone creates no record; it takes a character with a code
    // that can be entered.
    EXPECT_EQ(PclParse().PreparseFontList, nullptr);
    // No font header of format 15 before: the record has no header values.
    ScanHeldJob(E + "*c7D" + test::DownloadCharacter(65, 98), 4);
    ASSERT_NE(FindRecord(7), nullptr);
    EXPECT_EQ(FindRecord(7)->CharacterMap[65], 196u);
    DeleteAllCollectedGlyphs(1);
}

TEST(PreparseFontList, PurgeKeepsOnlyFontsThatMoveACharacter) {
    test::StateRecords records;
    // Font 1 maps 97 to 97 and nothing else, font 2 nothing, font 3 65 to 196.
    ScanHeldJob(test::DefineFont(1) + test::DownloadCharacter(97, 68) + test::DefineFont(2) +
                    test::DownloadCharacter(65, 0) + test::DefineFont(3) + test::DownloadCharacter(65, 98),
                4);
    // Font 1 goes although it has an entry, because glyph 68 gives 97 for code 97 and nothing
    // would move. An entry of 0 counts as no mapping. Only a different code, such as 196 for 65,
    // keeps a record.
    purge_preparse_font_list();
    ASSERT_NE(PclParse().PreparseFontList, nullptr);
    EXPECT_EQ(PclParse().PreparseFontList->FontId, 3);
    EXPECT_EQ(PclParse().PreparseFontList->Next, nullptr);
    DeleteAllCollectedGlyphs(1);
}

TEST(PreparseFontList, DumpWritesOneElementPerFont) {
    test::StateRecords records;
    records.UseWorkingDirectory();
    BaseCommands().LogMode = 101;
    test::HeaderFields f;
    f.name = "Arial";
    // The sum is 1 + 8 + 128 = 137, printed as 0x89: posture in the lowest two bits, width in the
    // next three, structure above them.
    f.styleLsb = 1 + 4 * 2 + 32 * 4;  // italic, compressed, solid with shadow
    f.strokeWeight = 3;
    ScanHeldJob(test::DefineFont(5, f) + test::DownloadCharacter(65, 98), 4);
    dump_preparse_font_list();
    const std::string log = records.Log();
    // The lines are searched for one by one, so their order is not checked. In the map row that
    // starts at hex 40 the second column is code 65, and C4 is 196.
    for (const char* line :
         {"<fontlist>", "  <font id=\"5\" permanent=\"false\" couldNotMapAChar=\"false\" name=\"Arial           \" "
                        "style=\"0x00000089\">",
          "    <style posture=\"italic\" appearance-width=\"compressed or extra condensed\" structure=\"solid with "
          "shadow\"/>",
          "    <stroke-weight>bold (3) [std bold]</stroke-weight>", "    <typeface>0x40DA (16602)</typeface>",
          "    <symset-num>19</symset-num>", "    <symset-char>U</symset-char>",
          "      40:    00000000 000000C4 00000000 00000000", "</fontlist>"})
        EXPECT_NE(log.find(line), std::string::npos) << line;
    DeleteAllCollectedGlyphs(1);
}

TEST(GlyphToIso, EntriesOfTheLargeTextFontOrder) {
    struct Entry {
        std::uint32_t glyph, code;
    };
    for (const Entry e : {Entry{3, 32},    {4, 33},     {97, 126},   {98, 196},   {99, 197},   {100, 199},
                          {101, 201},      {130, 134},  {132, 162},  {137, 223},  {172, 192},  {175, 140},
                          {177, 150},      {198, 194},  {246, 286},  {258, 258},  {302, 945},  {505, 913},
                          {556, 1025},     {570, 1040}, {602, 1072}, {3340, 1279}, {0, 0},     {3343, 0}})
        EXPECT_EQ(GLYPG2ISO[e.glyph], e.code) << e.glyph;
    // The samples above could miss a lost or added entry elsewhere, so the number of non-zero
    // entries and the index of the last one are checked too. Both assignments after the if belong
    // to it, joined by the comma.
    std::uint32_t set = 0, last = 0;
    for (std::uint32_t g = 0; g < kGlyphToIsoEntries; ++g)
        if (GLYPG2ISO[g] != 0) ++set, last = g;
    EXPECT_EQ(set, 918u);
    EXPECT_EQ(last, 3340u);
}

}  // namespace
}  // namespace qor
