/*
 * These tests hold a job in memory, let char_remapping edit it there, and compare the held bytes
 * with the expected text. The font records it works from come either from a real scan of the job
 * (ScanAndRemap) or straight from the test (RemapWithRecords after AddRecord). Records, removal
 * entries and the held job all live in global state, so tests free or clear them between cases.
 * The FontSpec tests cover the removal entries by themselves: how one is parsed, how a section
 * becomes a list, and when an entry applies to a font.
 */
#include "io/input_source.h"
#include "pcl/preparse_fonts.h"
#include "pcl/softfont_remap.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/globals.h"
#include "config/ini_handler.h"
#include "io/io_fields.h"
#include "pcl/font_rules_list.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparse_scan.h"
#include "pcl/preparse_test_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::E;
using test::kMarker;

// Expected wherever remapping must write a character beyond plain ASCII while the job is not yet
// in this text method.
const std::string kUtf8On = E + "&t83P";

// Scans the held job as the pass does (fonts tracked), purges the records
// and remaps; returns the held job.
std::string ScanAndRemap(const std::string& job, std::uint32_t chunkSize = PREPARSE_CHUNK_SIZE) {
    test::HoldJob(job, chunkSize);
    std::vector<FontDefinition> defs;
    {
        // The scan object ends with this block, so its definitions are taken out first;
        // char_remapping needs them afterwards.
        PreparseScan scan(kNeedSoftFont, '~', false);
        scan.ScanHeld(PreparseChunkListHead());
        defs = scan.definitions();
    }
    purge_preparse_font_list();
    char_remapping(defs);
    // The held text has to be copied before the job is released, and the records are dropped last
    // so that the next call starts from its own scan.
    std::string held = test::HeldJob();
    test::ReleaseHeldJob();
    DeleteAllCollectedGlyphs(1);
    return held;
}

// A record for the font id with the given map entries, as the scan makes it.
PreparseFontRecord* AddRecord(std::int32_t id, std::initializer_list<std::pair<int, std::uint32_t>> map,
                              const char* name = "Font") {
    // The record goes to the head of the global list, and its name is padded with blanks to 16
    // characters. Codes left out of the map keep the record's initial value.
    auto* r = ts_create<PreparseFontRecord>();
    r->FontId = id;
    std::snprintf(r->Name, sizeof r->Name, "%-16s", name);
    for (const auto& [code, value] : map) r->CharacterMap[code] = value;
    r->Next = PclParse().PreparseFontList;
    PclParse().PreparseFontList = r;
    return r;
}

// No definitions are passed, so records are found under the ids the job itself writes. The records
// stay in the list after the call: a test can run several jobs against one record, or must drop it
// before adding another for the same id.
std::string RemapWithRecords(const std::string& job) {
    test::HoldJob(job);
    char_remapping({});
    std::string held = test::HeldJob();
    test::ReleaseHeldJob();
    return held;
}

// Builds the global removal list in the order given, starting at its head, so the list must be
// empty before. An assertion that fails here leaves only this function, not the calling test.
void UseEntries(std::initializer_list<const char*> values) {
    fontspec** tail = &PclParse().RemoveDownloadFontList;
    for (const char* v : values) {
        auto* spec = ts_create<fontspec>();
        ASSERT_EQ(parse_fontspec(spec, v), 1) << v;
        *tail = spec;
        // Moving on to the new entry's Next field keeps the order; pushing at the head would
        // reverse it.
        tail = &spec->Next;
    }
}

TEST(SoftFontRemapping, MovesCharactersToTheirCodesAndTextToUtf8) {
    test::StateRecords records;
    // Code 65 holds glyph 98 (196, A with diaeresis), code 66 glyph 37 (66).
    const std::string font = test::DefineFont(5) + test::DownloadCharacter(65, 98) + test::DownloadCharacter(66, 37);
    // The first six bytes, ESC * c 6 5 E, are cut off below, because the new code 196 has to stand
    // between the old code and the character data.
    const std::string c65 = test::DownloadCharacter(65, 98);
    const std::string job = font + E + "(5XAB A";
    const std::string expected = test::DefineFont(5) + E + "*c65E" + E + "*c196E" + c65.substr(6) +
                                 test::DownloadCharacter(66, 37) + E + "(5X" + kUtf8On + "\xC3\x84" + "B \xC3\x84";
    // Chunk size 1 splits every sequence and size 77 leaves many whole; the result must not depend
    // on where a chunk ends.
    for (std::uint32_t chunk : {PREPARSE_CHUNK_SIZE, 1u, 2u, 5u, 77u})
        EXPECT_EQ(ScanAndRemap(job, chunk), expected) << "chunks of " << chunk;
}

TEST(SoftFontRemapping, CharacterCodesAreRewrittenInPlaceOrOverridden) {
    test::StateRecords records;
    struct Case {
        int from;
        std::uint32_t to;
        std::string written;   // the value as the job writes it
        std::string expected;  // the sequence after remapping
    };
    // A new code is written over the old digits if it has no more of them, filled up with leading
    // zeros: 5 over "65" gives "05", so the length stays the same. A longer one leaves the old
    // sequence alone and follows in a sequence of its own, as 196 does after 65.
    const std::vector<Case> cases = {
        {65, 97, "65", E + "*c97E"},
        {65, 5, "65", E + "*c05E"},
        {5, 7, "5", E + "*c7E"},
        {200, 201, "200", E + "*c201E"},
        {65, 196, "65", E + "*c65E" + E + "*c196E"},
        {5, 65, "5", E + "*c5E" + E + "*c65E"},
        {65, 65, "65", E + "*c65E"},    // its own code
        {65, 0, "65", E + "*c65E"},     // nothing known
    };
    for (const Case& c : cases) {
        AddRecord(5, {{c.from, c.to}});
        EXPECT_EQ(RemapWithRecords(E + "*c5D" + E + "*c" + c.written + "E"), E + "*c5D" + c.expected)
            << c.from << " -> " << c.to;
        // Without this, the record of the previous case would still be listed under id 5 beside
        // the new one.
        DeleteAllCollectedGlyphs(1);
    }
    // A combined sequence: the override ends with an upper-case letter.
    AddRecord(5, {{65, 196}});
    // The value to override sits in the middle, at 65e, but the extra sequence can only come after
    // the closing 2F; inside, it would break the combined sequence apart.
    EXPECT_EQ(RemapWithRecords(E + "*c5d65e2F"), E + "*c5d65e2F" + E + "*c196E");
    DeleteAllCollectedGlyphs(1);
    // A font that could not map a glyph keeps its codes and its text.
    AddRecord(5, {{65, 97}})->CouldNotMap = 1;
    // The map does hold 97 for 65, so only the CouldNotMap mark keeps both the character code and
    // the text byte A as they were.
    EXPECT_EQ(RemapWithRecords(E + "*c5D" + E + "*c65E" + E + "(5XA"), E + "*c5D" + E + "*c65E" + E + "(5XA");
    DeleteAllCollectedGlyphs(1);
}

TEST(SoftFontRemapping, TextBytesByTheCodeTheyStandFor) {
    test::StateRecords records;
    // One entry for each way a byte can go: 97 fits in place, 196 needs UTF-8 (C3 84), 286 needs
    // UTF-8 and another symbol set (C4 9E), and 35 to 36 would turn each # of the page-break
    // marker into $ if the marker were not recognised.
    AddRecord(5, {{65, 97}, {66, 196}, {67, 286}, {35, 36}});
    struct Case {
        const char* what;
        std::string job, expected;
    };
    // Transparent data is replaced by as many blanks, a half turn with the same blanks to go back,
    // and a turn to the old direction before the new characters. With two bytes at direction 0
    // that is two blanks, 180, two blanks, 0, "aa"; the third a is ordinary text. At direction 90
    // the half turn is 270. Data holding a control byte is left whole, so of 01 A A only the last
    // A, outside the count of two, changes.
    const std::vector<Case> cases = {
        {"one byte in place", E + "(5XA", E + "(5Xa"},
        {"switched to UTF-8 once", E + "(5XBB", E + "(5X" + kUtf8On + "\xC3\x84\xC3\x84"},
        {"already UTF-8", kUtf8On + E + "(5XB", kUtf8On + E + "(5X\xC3\x84"},
        {"beyond 255: code page too", E + "(5XC", E + "(5X" + kUtf8On + E + "(18N\xC4\x9E"},
        {"control bytes stay", E + "(5X\r\n", E + "(5X\r\n"},
        {"no font selected", "AB", "AB"},
        {"the page-break marker is never changed", E + "(5X" + kMarker + "#",
         E + "(5X" + E + "&fS" + E + "&a20000H#PAGEBREAK#" + E + "&f1S$"},
        {"a typeface selection ends it and restores the method", E + "(5XA" + E + "(s4148TA",
         E + "(5Xa" + E + "(s4148T" + E + "&t0PA"},
        {"after a reset the method is 0 again", kUtf8On + E + "(5XB" + E + "E" + E + "(5XB",
         kUtf8On + E + "(5X\xC3\x84" + E + "E" + E + "(5X" + kUtf8On + "\xC3\x84"},
        {"HP-GL/2 text stays", E + "(5X" + E + "%0BLBA;" + E + "%0AA", E + "(5X" + E + "%0BLBA;" + E + "%0Aa"},
        {"second bytes of two-byte text", E + "&t21P" + E + "(5X\x81" "AA", E + "&t21P" + E + "(5X\x81" "Aa"},
        {"PJL header without a language line", E + "%-12345X@PJL SET RESOLUTION=600\n" + E + "(5XA",
         E + "%-12345X@PJL SET RESOLUTION=600\n" + E + "(5Xa"},
        {"transparent data", E + "(5X" + E + "&p2XAAA",
         E + "(5X" + E + "&p2X  " + E + "&a180P  " + E + "&a0Paaa"},
        {"transparent control bytes are data", E + "(5X" + E + "&p2X\x01" "AA", E + "(5X" + E + "&p2X\x01" "Aa"},
        {"transparent data after a turn", E + "&a90P" + E + "(5X" + E + "&p1XA",
         E + "&a90P" + E + "(5X" + E + "&p1X " + E + "&a270P " + E + "&a90Pa"},
    };
    // All cases run against the single record added above, since RemapWithRecords does not remove
    // it.
    for (const Case& c : cases) EXPECT_EQ(RemapWithRecords(c.job), c.expected) << c.what;
}

TEST(SoftFontRemapping, AnEditRefusedAtTheMemoryCeilingLeavesTheSequenceWhole) {
    test::StateRecords records;
    AddRecord(5, {{65, 97}});
    // Chunks of 4 bytes: ESC * c 6 | 5 E is rewritten across two chunks,
    // which needs a copy that the ceiling refuses.
    const std::string job = E + "*c5D" + E + "*c65E";
    test::HoldJob(job, 4);
    // The limit equals the memory in use now, so the next tracked request is refused. It is
    // lowered only after the job is held, because holding needs memory too.
    BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap);
    char_remapping({});
    // The room is given back before the check, so that only the remapping itself runs under the
    // limit.
    BaseParse().QOR_MAX_HEAP = 1000000000u;
    EXPECT_EQ(test::HeldJob(), job);
    test::ReleaseHeldJob();
    // With room, the same job is rewritten.
    test::HoldJob(job, 4);
    char_remapping({});
    EXPECT_EQ(test::HeldJob(), E + "*c5D" + E + "*c97E");
    test::ReleaseHeldJob();
}

TEST(SoftFontRemapping, RedefinedFontIdsAreFoundUnderTheScansNumbers) {
    test::StateRecords records;
    test::HeaderFields second;
    second.name = "Second";
    // Font 5 maps A to 196 first; defined again, it maps A to 199 (glyph
    // 100), and the text after the second definition uses the second map.
    const std::string job = test::DefineFont(5) + test::DownloadCharacter(65, 98) + E + "(5XA" +
                            test::DefineFont(5, second) + test::DownloadCharacter(65, 100) + E + "(5XA" + E +
                            "(3X" + E + "(5XA";
    const std::string held = ScanAndRemap(job);
    // The first use of font 5 switches to UTF-8 and writes 196 as C3 84.
    const std::string tail = E + "(5X" + kUtf8On + "\xC3\x84";
    EXPECT_NE(held.find(tail), std::string::npos) << "first font";
    EXPECT_NE(held.find(E + "*c65E" + E + "*c199E"), std::string::npos);
    // The second map gives 199, written as C3 87. No new switch to UTF-8 is expected, because the
    // method is still on, and selecting font 3 in between must not lead back to the first map.
    EXPECT_NE(held.find(E + "(5X\xC3\x87" + E + "(3X" + E + "(5X\xC3\x87"), std::string::npos) << "second font";
}

TEST(SoftFontRemapping, RemovedFontsLeaveTheJobAndTheirSelectionsAreReplaced) {
    test::StateRecords records;
    // The entry writes the escape character as the text \x1B; parsing turns it into the single
    // byte. Style and weight are 0, as they have to equal the font's own.
    UseEntries({"Arial;0;0;\\x1B(s1p12v0s0b4148T"});
    test::HeaderFields arial;
    arial.name = "Arial";
    test::HeaderFields other;
    other.name = "Other";
    const std::string replacementP = E + "(s1p12v0s0b4148T";
    // The entry holds only the form with the opening parenthesis; for a secondary selection the
    // replacement must come out with the closing one.
    const std::string replacementS = E + ")s1p12v0s0b4148T";
    // Both fonts get a character 65 from the same glyph, so the only thing that decides between
    // removing and keeping is the name. Font 5 is selected as primary and as secondary.
    const std::string job = test::DefineFont(5, arial) + test::DownloadCharacter(65, 98) +
                            test::DownloadCharacter(66, 37) + test::DefineFont(6, other) +
                            test::DownloadCharacter(65, 98) + E + "*c5d5F" + E + "(5XAB" + E + ")5X" + E + "(6XA";
    // Character 66 maps to itself, so its code stays without a second sequence. Font 6 gets the
    // added code 196 and keeps its data.
    const std::string expected =
        // Font 5: header and characters gone; the code of A is still moved.
        E + "*c5D" + E + "*c65E" + E + "*c196E" + E + "*c66E" +
        // Font 6 stays.
        test::DefineFont(6, other) + E + "*c65E" + E + "*c196E" + test::DownloadCharacter(65, 98).substr(6) +
        E + "*c5d5F" +
        // Its selections print with the printer's font, in UTF-8.
        kUtf8On + E + "(18N" + replacementP + "\xC3\x84" + "B" + kUtf8On + E + ")18N" + replacementS +
        // A font that stays is selected with the method restored, and not remapped.
        E + "(6X" + E + "&t83P" + E + "(18NA";
    EXPECT_EQ(ScanAndRemap(job), expected);
    FreeFontSpecList();
}

TEST(SoftFontRemapping, CalibriKeepsItsCodesWhenFontsAreRemoved) {
    test::StateRecords records;
    UseEntries({"Arial;0;0;x"});
    test::HeaderFields calibri;
    calibri.name = "Calibri";
    // The same character in a font named Other gets a second sequence with 196 while a removal
    // list is in use; here the job must come back byte for byte.
    const std::string job = test::DefineFont(7, calibri) + test::DownloadCharacter(65, 98);
    EXPECT_EQ(ScanAndRemap(job), job);
    FreeFontSpecList();
}

TEST(FontSpec, ParsesTheFourFields) {
    test::StateRecords records;
    struct Case {
        const char* value;
        int valid;
        std::int32_t number;
        const char* name;
        std::int32_t style, weight;
        std::string replacement;
    };
    // A first field of digits becomes the number and leaves the name empty; other text becomes the
    // name, cut at 16 characters. Everything behind the third semicolon is the replacement,
    // further semicolons included. It may be empty, but the semicolon before it may not be
    // missing, and none of the first three fields may be empty.
    const std::vector<Case> cases = {
        {"Arial;0;0;\\x1B(s3B", 1, 0, "Arial", 0, 0, "\x1b(s3B"},
        {"16602;1;-3;x;y", 1, 16602, "", 1, -3, "x;y"},
        {"AVeryLongFontNameIndeed;0;0;", 1, 0, "AVeryLongFontNam", 0, 0, ""},
        {"Arial;0", 0, 0, "", 0, 0, ""},
        {"Arial;0;0", 0, 0, "", 0, 0, ""},
        {";0;0;x", 0, 0, "", 0, 0, ""},
        {"Arial;;0;x", 0, 0, "", 0, 0, ""},
        {"Arial;0;;x", 0, 0, "", 0, 0, ""},
    };
    for (const Case& c : cases) {
        fontspec spec;
        ASSERT_EQ(parse_fontspec(&spec, c.value), c.valid) << c.value;
        // The other columns of an invalid row are only filler and are not compared.
        if (c.valid == 0) continue;
        EXPECT_EQ(spec.FontNumber, c.number) << c.value;
        EXPECT_STREQ(spec.FontName, c.name) << c.value;
        EXPECT_EQ(spec.Style, c.style) << c.value;
        EXPECT_EQ(spec.StrokeWeight, c.weight) << c.value;
        EXPECT_EQ(std::string(spec.Replacement), c.replacement) << c.value;
    }
}

TEST(FontSpec, EntriesOfASectionInFileOrder) {
    test::StateRecords records;
    test::TempDir dir;
    const std::string path = dir.file("fonts.ini");
    // The broken entry stands second in F and first in G, which is the whole difference: skipped
    // in the middle, it empties the list at the front. H has no such key at all.
    test::WriteFile(path,
                    "[F]\nREMOVEDOWNLOADFONT=Arial;0;0;a\nREMOVEDOWNLOADFONT=broken\nREMOVEDOWNLOADFONT=16602;1;3;b\n"
                    "[G]\nREMOVEDOWNLOADFONT=broken\nREMOVEDOWNLOADFONT=Arial;0;0;a\n[H]\nOTHER=1\n");
    Command_FileName = path.c_str();
    fontspec* list = read_fontspec_list("F");
    ASSERT_NE(list, nullptr);
    EXPECT_STREQ(list->FontName, "Arial");
    ASSERT_NE(list->Next, nullptr) << "an entry that is not valid is skipped";
    EXPECT_EQ(list->Next->FontNumber, 16602);
    EXPECT_STREQ(list->Next->Replacement, "b");
    EXPECT_EQ(list->Next->Next, nullptr);
    while (fontspec* f = list) {
        // The next pointer is read before the entry is destroyed.
        list = f->Next;
        ts_destroy(f);
    }
    EXPECT_EQ(read_fontspec_list("G"), nullptr) << "a first entry that is not valid empties the section";
    EXPECT_EQ(read_fontspec_list("H"), nullptr);
    // The settings file lies in a temporary directory, so neither the handler nor the file name
    // may outlive this test.
    ExitIniHandler();
    Command_FileName.clear();
}

TEST(FontSpec, AppliesByNameOrTypefaceWithStyleAndWeight) {
    test::StateRecords records;
    PreparseFontRecord font;
    std::snprintf(font.Name, sizeof font.Name, "%-16s", "Arial");
    font.Typeface = 16602;
    font.Style = 1;
    font.StrokeWeight = 3;
    struct Case {
        const char* value;
        int applies;
    };
    // The name in the font is padded with blanks and the one in the entry is not, yet they match;
    // a mere beginning such as Aria does not. Style and weight must both agree, whether the font
    // is found by name or by typeface number.
    for (const Case c : {Case{"Arial;1;3;x", 1}, {"16602;1;3;x", 1}, {"Arial;0;3;x", 0}, {"Arial;1;0;x", 0},
                         {"Arial Bold;1;3;x", 0}, {"16603;1;3;x", 0}, {"Aria;1;3;x", 0}}) {
        fontspec spec;
        ASSERT_EQ(parse_fontspec(&spec, c.value), 1);
        EXPECT_EQ(fontspec_applies(&font, &spec), c.applies) << c.value;
    }
    fontspec first, second;
    parse_fontspec(&first, "Times;0;0;a");
    parse_fontspec(&second, "16602;1;3;b");
    first.Next = &second;
    // The walk passes Times, which fits neither name nor style, and stops at the second entry,
    // whose number equals the typeface.
    EXPECT_EQ(get_applying_fontspec(&font, &first), &second);
    second.Next = nullptr;
}

}  // namespace
}  // namespace qor
