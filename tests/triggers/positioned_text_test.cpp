// The positioned-text scan: items matched against the text a job's soft
// fonts show, the actions of a hit, word stores and the insertion of bytes
// into the held job.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparser.h"
#include "support/data_chains.h"
#include "support/input_session.h"
#include "support/failing_allocation.h"
#include "triggers/job_front_end.h"
#include "triggers/positioned_text.h"
#include "triggers/search_lists.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";
// The scan counts pages by these markers; the form feeds that follow them in the test jobs do not
// raise the count.
const std::string kMarker = E + ")s-1985Z";  // a page-break marker of the pre-parser

// Font 5 shows the alphabet backwards: the byte 'A' draws a 'Z', 'b' a 'y';
// its blank, minus, double quote and digits are themselves. Any other byte
// is unknown to it.
std::uint8_t Backwards(std::uint8_t b) {
    // The distance from 'A' is taken off 'Z': 'B' gives 'Z' - 1 = 'Y', and 'Y' gives 'Z' - 24 =
    // 'B' again.
    if (b >= 'A' && b <= 'Z') return static_cast<std::uint8_t>('Z' - (b - 'A'));
    if (b >= 'a' && b <= 'z') return static_cast<std::uint8_t>('z' - (b - 'a'));
    return b;
}

// The bytes a driver writes in font 5 for a text (the map is its own inverse).
std::string InFont5(const std::string& text) {
    // "Inv" becomes "Rme" behind the font selection. Each call writes its own ESC(5X, so joining
    // two results also puts a font selection between their texts.
    std::string bytes;
    for (char c : text) bytes += static_cast<char>(Backwards(static_cast<std::uint8_t>(c)));
    return E + "(5X" + bytes;
}

// Puts the font at the head of the pre-parser's global list. The assertion leaves only this
// function on failure; the calling test would go on.
void AddFont(std::int32_t id, bool backwards) {
    auto* font = ts_create<PreparseFontRecord>();
    ASSERT_NE(font, nullptr);
    font->FontId = id;
    for (int b = 0; b < 256; ++b) {
        const auto c = static_cast<std::uint8_t>(b);
        // Bytes outside this set keep the value a new record gives them, which is how the font
        // comes not to know '!' or a line feed.
        const bool known = c == ' ' || c == '-' || c == '"' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') ||
                           (c >= 'a' && c <= 'z');
        if (known) font->CharacterMap[b] = backwards ? Backwards(c) : c;
    }
    font->Next = PclParse().PreparseFontList;
    PclParse().PreparseFontList = font;
}

// Holds the bytes as the front end does, in chunks of the given size.
void Hold(const std::string& job, std::uint32_t chunk = 4096) {
    // Whatever was held is released first, so a test can hold several jobs one after the other.
    FreeHeldJob();
    // tail points at the link to fill next, first the global head and then each Next, so the first
    // chunk needs no special case.
    DataBuffer** tail = &IoParse().HeldJobChunks;
    std::size_t at = 0;
    do {
        // Takes a full chunk or what is left. A job of 9 bytes in chunks of 4 gives 4, 4 and 1.
        // The loop body runs once even for an empty job, which gives one buffer of length 0 with a
        // single byte requested for it.
        const std::size_t n = job.size() - at < chunk ? job.size() - at : chunk;
        DataBuffer* d = GetNewDataBuffer(static_cast<std::uint32_t>(n == 0 ? 1 : n));
        ASSERT_NE(d, nullptr);
        job.copy(reinterpret_cast<char*>(d->Data), n, at);
        d->HeapLen = static_cast<std::uint32_t>(n);
        *tail = d;
        tail = &d->Next;
        at += n;
    } while (at < job.size());
    // The cursor starts on the first chunk. An insertion may replace that chunk, so later checks
    // compare the cursor with the head of the chain.
    TriggersParse().QOR_ReplayCursor = IoParse().HeldJobChunks;
}

// Joined text makes the results independent of where the chunk borders fall.
std::string Held() { return test::ChainText(IoParse().HeldJobChunks); }

// The value is copied into the returned string before the local buffer goes out of scope.
std::string Variable(const char* name) {
    char value[256];
    return GetVariable(name, value, sizeof value);
}

// A session with the configuration, the lists built from it, the fonts and the job held.
struct Scan {
    // As a member, the session exists before the constructor body runs, and a new Scan per table
    // row gives each case its own configuration, lists and job.
    test::InputSession session;
    Scan(const std::string& ini, const std::string& job, std::uint32_t chunk = 4096) {
        session.Ini("[GLOBAL]\n" + ini);
        DataMode() = kDataModeNormal;
        // Builds the search lists from the configuration, so it has to come after session.Ini and
        // before AnalyseTriggerNew.
        GetSearchEntities();
        // Font 5 turns letters round and font 7 shows each byte as itself, so a hit tells through
        // which font the bytes were read.
        AddFont(5, true);
        AddFont(7, false);
        Hold(job, chunk);
    }
};

TEST(PositionedText, TriggerItemsAreFoundInTheTextTheFontsShow) {
    struct Case {
        const char* what;
        std::string key;  // TRIGGER_TEXT_NEW or TRIGGER_WINDOWS_NEW
        std::string job;
        bool found;
    };
    const std::string word = "Invoice";
    // The rows with plain "invoice" after ESC(5X show that font 5 no longer applies, since through
    // it the bytes would read "rmelrxv". The counts of 7 match the length of INVOICE exactly, so
    // the word is either wholly data or wholly text. In the configuration values the backslash is
    // doubled, so the program itself decodes \x0A or \x80, taking two digits: \x0Ab is a line feed
    // and a 'b'.
    const Case cases[] = {
        {"shown text, any case", "TRIGGER_TEXT_NEW=INVOICE", InFont5("the invoice"), true},
        {"the bytes themselves are not the text", "TRIGGER_TEXT_NEW=INVOICE", E + "(5XINVOICE", false},
        {"a WINDOWS item keeps the case", "TRIGGER_WINDOWS_NEW=INVOICE", InFont5("the invoice"), false},
        {"a WINDOWS item in its case", "TRIGGER_WINDOWS_NEW=Invoice", InFont5(word), true},
        {"cursor positioning between the letters", "TRIGGER_TEXT_NEW=INVOICE",
         InFont5("Inv") + E + "&a120h50V" + E + "*p300X" + InFont5("oice"), true},
        {"a font change by number between the letters", "TRIGGER_TEXT_NEW=INVOICE",
         InFont5("Inv") + E + "(7Xoice", true},
        {"after a page break and other fonts", "TRIGGER_TEXT_NEW=INVOICE",
         InFont5("page one") + "\f" + E + "(7Xpage two\f" + InFont5("an invoice") + "\f", true},
        {"a typeface selection ends the font", "TRIGGER_TEXT_NEW=INVOICE",
         E + "(5X" + E + "(s0p10h3T" + "invoice", true},
        {"a printer reset ends the font", "TRIGGER_TEXT_NEW=INVOICE", E + "(5X" + E + "E" + "invoice", true},
        {"raster data is passed over", "TRIGGER_TEXT_NEW=INVOICE", E + "*b7W" + "INVOICE", false},
        {"a negative count skips nothing", "TRIGGER_TEXT_NEW=INVOICE", E + "*b-5W" + "INVOICE", true},
        {"transparent data is text", "TRIGGER_TEXT_NEW=INVOICE", E + "&p7X" + "INVOICE", true},
        {"a font header's data are passed over", "TRIGGER_TEXT_NEW=INVOICE", E + ")s7W" + "INVOICE", false},
        {"HP-GL/2 has no font", "TRIGGER_TEXT_NEW=INVOICE", E + "(5X" + E + "%0BLBinvoice" + E + "%0A", true},
        {"and leaves it again", "TRIGGER_TEXT_NEW=INVOICE",
         E + "(5X" + E + "%0B" + E + "%0A" + InFont5("invoice"), true},
        {"a byte the font does not know shows #", "TRIGGER_WINDOWS_NEW=a#b", InFont5("a") + "!" + InFont5("b"),
         true},
        {"a line feed it does not know stays", "TRIGGER_WINDOWS_NEW=a\\x0Ab", InFont5("a") + "\n" + InFont5("b"),
         true},
        {"two-byte text passes the byte after a high one", "TRIGGER_WINDOWS_NEW=Q\\x80B",
         E + "&t21P" + "Q\x80xB", true},
        {"one-byte text does not", "TRIGGER_WINDOWS_NEW=Q\\x80B", "Q\x80xB", false},
    };
    for (const Case& c : cases) {
        Scan scan("[T]\n" + c.key + "\n", c.job);
        AnalyseTriggerNew();
        // The configuration has one trigger item, so the head of the list is the one to look at.
        EXPECT_EQ(TriggerList()->Found, c.found ? 1 : 0) << c.what;
    }
}

TEST(PositionedText, WithoutSoftFontsOnlyTheMessageIsLogged) {
    // Scan would add fonts 5 and 7, so this test sets up the session by hand. Without a font the
    // scan stops before matching: the job holds "invoice", yet nothing is inserted.
    test::InputSession session;
    session.Ini("[S]\nSEARCH_TEXT_NEW=invoice\nADD_BINARY=x\n");
    GetSearchEntities();
    Hold("invoice");
    AnalyseTriggerNew();
    EXPECT_EQ(Held(), "invoice");
    EXPECT_NE(session.Log().find("SHOW_NEW_TEXT: No Glyphs found, Exit from AnalyseTriggerNew!"), std::string::npos);
}

TEST(PositionedText, AFontDefinedTwiceIsReadThroughItsNewNumber) {
    // The count in )s4W equals the length of "head", so the data end exactly where the next
    // sequence begins.
    const std::string header = E + ")s4W" + "head";
    // Font 1000 exists in the job already, so the second font 5 becomes 1001.
    const std::string job = E + "*c1000D" + header + E + "*c5D" + header + E + "*c5D" + header + E + "(5Xinvoice";
    Scan scan("[T]\nTRIGGER_WINDOWS_NEW=INVOICE\n", job);
    // The pre-parser gave the second font 5 the number 1001; it shows upper case.
    auto* second = ts_create<PreparseFontRecord>();
    second->FontId = 1001;
    // 'a' is 97 and becomes 65, 'A'. The WINDOWS item keeps the case and font 5 would show
    // "rmelrxv", so INVOICE can only be found through font 1001.
    for (int b = 'a'; b <= 'z'; ++b) second->CharacterMap[b] = static_cast<std::uint32_t>(b - 32);
    second->Next = PclParse().PreparseFontList;
    PclParse().PreparseFontList = second;
    AnalyseTriggerNew();
    EXPECT_EQ(TriggerList()->Found, 1);
    EXPECT_NE(scan.session.Log().find("Font ID 5 double definiton, Search/Trigger_New changed to 1001"),
              std::string::npos);
}

TEST(PositionedText, AWordAfterAHitIsStoredAsOutsideInput) {
    struct Case {
        const char* what;
        std::string keys;
        std::string job;
        std::string word;
    };
    // With ;10 the result has eleven characters. The limit applies to blanks: the one at index 8
    // is kept, the word that crosses index 10 is finished, and the blank at index 11 ends it. With
    // MAXLEN=5 the blank at index 2 stays and the one at index 5 ends the word. The ESC(s3T rows
    // leave font 5, so high bytes count as themselves; their literals are split because a hex
    // escape would otherwise take the following 'b' or 'c' as a digit.
    const Case cases[] = {
        {"up to the next blank", "STORENEXTWORDTOVARIABLE=#NO#", InFont5("Invoice No 4711 of today"), "4711"},
        {"across cursor positioning, ended by a page command", "STORENEXTWORDTOVARIABLE=#NO#",
         InFont5("Invoice No 47") + E + "&a50H" + InFont5("11") + E + "&f0S" + InFont5("of"), "4711"},
        {"blanks kept up to ten characters", "STORENEXTWORDTOVARIABLE=#NO#;10",
         InFont5("Invoice No  AB CD EF GH IJ"), "AB CD EF GH"},
        {"a number", "STORENEXTWORDTOINTVARIABLE=#NO#", InFont5("Invoice No 0042 of"), "42"},
        {"a number with a sign", "STORENEXTWORDTOINTVARIABLE=#NO#", InFont5("Invoice No -0042 of"), "-42"},
        {"enclosing quotes go", "STORENEXTWORDTOVARIABLE=#NO#", InFont5("Invoice No \"9\" "),
         "9"},
        {"at the end of the job", "STORENEXTWORDTOVARIABLE=#NO#", InFont5("Invoice No 815"), "815"},
        {"ended by raster data", "STORENEXTWORDTOVARIABLE=#NO#", InFont5("Invoice No 815") + E + "*b2WAB", "815"},
        {"ended by a UEL", "STORENEXTWORDTOVARIABLE=#NO#", InFont5("Invoice No 815") + E + "%-12345X", "815"},
        // Bytes from 128 up count as below the blank: none begins a word.
        {"a high byte does not begin a word", "STORENEXTWORDTOVARIABLE=#NO#",
         InFont5("Invoice No ") + E + "(s3T" + "\xE4" "bc d", "bc"},
        {"but stays inside one", "STORENEXTWORDTOVARIABLE=#NO#", InFont5("Invoice No ") + E + "(s3T" + "b\xE4" "c d",
         "b\xE4" "c"},
        {"the MAXLEN key keeps blanks up to its length",
         "STORENEXTWORDTOVARIABLE=#NO#\nSTORENEXTWORDTOVARIABLEMAXLEN=5",
         InFont5("Invoice No ab cd ef gh"), "ab cd"},
    };
    for (const Case& c : cases) {
        Scan scan("[S]\nSEARCH_TEXT_NEW=invoice no\n" + c.keys + "\n", c.job);
        AnalyseTriggerNew();
        EXPECT_EQ(Variable("#NO#"), c.word) << c.what;
        // The word comes from the job, so the variable must carry the mark that its value is
        // outside input.
        EXPECT_TRUE(VariableIsFromOutside("#NO#")) << c.what;
    }
}

TEST(PositionedText, ALongWordStopsAt253Characters) {
    const std::string letters(300, 'k');
    // The configuration allows 400 and the job offers 300 letters, so the 253 comes from the
    // program's own limit.
    Scan scan("[S]\nSEARCH_WINDOWS_NEW=No\nSTORENEXTWORDTOVARIABLE=#NO#;400\n", InFont5("No " + letters));
    AnalyseTriggerNew();
    EXPECT_EQ(Variable("#NO#"), std::string(253, 'k'));
}

TEST(PositionedText, AddBinaryGoesIntoTheHeldJobAndIsScannedToo) {
    // The inserted bytes of the first hit hold the item of the second.
    const std::string job = InFont5("Hello") + " rest";
    // The font selection takes 4 bytes and Hello 5, so a chunk size of 9 puts the hit right at a
    // border, while chunks of 3 split the item itself. The result must be the same for each size.
    for (std::uint32_t chunk : {4096u, static_cast<std::uint32_t>(InFont5("Hello").size()), 3u}) {
        Scan scan("[A]\nSEARCH_WINDOWS_NEW=Hello\nADD_BINARY=\\x1B(7XWorld\n[B]\nSEARCH_WINDOWS_NEW=World\n"
                  "ADD_BINARY=!\n",
                  job, chunk);
        AnalyseTriggerNew();
        // World is found in the bytes the first hit inserted, and its '!' goes directly behind it,
        // before the rest of the job.
        EXPECT_EQ(Held(), InFont5("Hello") + E + "(7XWorld! rest") << chunk;
        // The cursor must follow the first chunk even if the insertion gave it a new address.
        EXPECT_EQ(TriggersParse().QOR_ReplayCursor, IoParse().HeldJobChunks);
    }
}

TEST(PositionedText, BytesThatHoldTheirOwnItemAreInsertedAtMost32Deep) {
    // Each item of the job starts a chain of its own and each chain ends in
    // a refusal: the pass logs the first one only.
    Scan scan("[S]\nSEARCH_WINDOWS_NEW=total\nADD_BINARY=total\n", E + "(7Xtotal total end");
    AnalyseTriggerNew();
    std::string chain;
    // One "total" per allowed level. Each of the job's two items is followed by this chain of
    // inserted copies, and the next insertion is refused.
    for (std::uint32_t i = 0; i < kMaxInsertNesting; ++i) chain += "total";
    EXPECT_EQ(Held(), E + "(7Xtotal" + chain + " total" + chain + " end");
    const std::string log = scan.session.Log();
    const std::size_t first = log.find("Add_Binary of section S not inserted");
    ASSERT_NE(first, std::string::npos);
    // Both chains end in a refusal, so a message for each would show up as a second match here.
    EXPECT_EQ(log.find("Add_Binary of section S not inserted", first + 1), std::string::npos);
}

TEST(PositionedText, SearchOnlyOnceAndDisableSearch) {
    struct Case {
        const char* keys;
        std::size_t plus;   // hits of section S
        std::size_t minus;  // hits of section O
    };
    // DISABLE_SEARCH ends the search for both sections at the first hit of S, before O has
    // matched. DISABLE_SEARCHRULE stops the named section whatever its case, but has no effect on
    // the section that holds the key: S still hits three times.
    const Case cases[] = {
        {"", 3, 3},
        {"SEARCH_ONLY_ONCE=ON\n", 1, 3},
        {"DISABLE_SEARCH=ON\n", 1, 0},
        {"DISABLE_SEARCHRULE=s\n", 3, 3},
        {"DISABLE_SEARCHRULE=o\n", 3, 0},
    };
    for (const Case& c : cases) {
        // c.keys stands before [O], so the extra key belongs to section S.
        Scan scan(std::string("[S]\nSEARCH_WINDOWS_NEW=ab\nADD_BINARY=+\n") + c.keys +
                      "[O]\nSEARCH_WINDOWS_NEW=ab\nADD_BINARY=-\n",
                  InFont5("ab ab ab"));
        AnalyseTriggerNew();
        const std::string held = Held();
        // Neither sign occurs in the job, so each one counted is an inserted byte and stands for
        // one hit.
        EXPECT_EQ(std::count(held.begin(), held.end(), '+'), static_cast<std::ptrdiff_t>(c.plus)) << c.keys;
        EXPECT_EQ(std::count(held.begin(), held.end(), '-'), static_cast<std::ptrdiff_t>(c.minus)) << c.keys;
    }
}

// The insert-on-page list as "target/counter/top:text" entries, newest first.
std::string PageInserts() {
    // Every entry ends with a blank, which the expected strings have too.
    std::string all;
    for (const InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next)
        all += std::to_string(e->TargetPage) + "/" + std::to_string(e->page_break_counter_current) + "/" +
               std::to_string(e->top_of_page) + ":" + e->valueToBeInserted + " ";
    return all;
}

TEST(PositionedText, TextsForPagesAreMadeForThePageTheHitIsOn) {
    struct Case {
        std::string key;
        std::string inserts;
        std::int32_t counterAfter;
    };
    // The top of page 3 is kept as page 2 with the top flag set; the text for the previous page
    // has the same numbers without it. A distance of 2 gives 3 + 2 = 5, and a distance of 0 is
    // treated like the top of the page. A form feed inside the text moves the read page counter
    // from 3 to 4, and a value without a semicolon makes no entry.
    const Case cases[] = {
        {"INSERTONPREVIOUSPAGE=END", "2/2/0:END ", 3},
        {"INSERTONTOPOFPAGE=TOP", "2/2/1:TOP ", 3},
        {"INSERTONTOPOFPAGE=A\\x0CB", "2/2/1:A\fB ", 4},
        {"INSERTONRELATIVEPAGENUM=2;IN FIVE", "5/5/0:IN FIVE ", 3},
        {"INSERTONRELATIVEPAGENUM=0;HERE", "2/2/1:HERE ", 3},
        {"INSERTONRELATIVEPAGENUM=2;A\\x0CB", "5/5/0:A\fB ", 4},
        {"INSERTONRELATIVEPAGENUM=NO SEMICOLON", "", 3},
        {"INSERTONTOPOFPAGE=#WHERE#", "2/2/1:on page 3 ", 3},
    };
    // The hit is on page 3: two page-break markers stand before it.
    const std::string job = InFont5("one") + kMarker + "\f" + InFont5("two") + kMarker + "\f" + InFont5("Total");
    for (const Case& c : cases) {
        Scan scan("[S]\nSEARCH_TEXT_NEW=total\n" + c.key + "\n", job);
        // Set after Scan has built the lists, so the name is replaced when the hit comes, not when
        // the configuration is read.
        AddChangeVariable(0, "#WHERE#", "on page 3", kKindVariable, 0);
        AnalyseTriggerNew();
        EXPECT_EQ(PageInserts(), c.inserts) << c.key;
        EXPECT_EQ(GetIntVariable("#ACTREADPAGECOUNTER#"), c.counterAfter) << c.key;
    }
}

TEST(PositionedText, NoTextForAPageBeforeTheFirst) {
    Scan scan("[S]\nSEARCH_TEXT_NEW=total\nINSERTONPREVIOUSPAGE=END\nINSERTONTOPOFPAGE=TOP\n", InFont5("Total"));
    AnalyseTriggerNew();
    // The hit is on page 1, so the text for the previous page makes no entry and the top of the
    // page is kept as page 0.
    EXPECT_EQ(PageInserts(), "0/0/1:TOP ");
    EXPECT_EQ(scan.session.Log().find("VARIABLE_ACTREADPAGECOUNTER not present"), std::string::npos);
}

TEST(PositionedText, TextsForTheNextFormFeedsQueueInOrder) {
    Scan scan("[S]\nSEARCH_TEXT_NEW=total\nINSERTBEFORENEXTFORMFEED=B1\nINSERTBEFORENEXTFORMFEED=B2 #X#\n"
              "INSERTAFTERNEXTFORMFEED=A1\n",
              InFont5("Total Total"));
    AnalyseTriggerNew();
    auto texts = [](const DataBuffer* d) {
        std::string all;
        for (; d != nullptr; d = d->Next) all += std::string(reinterpret_cast<const char*>(d->Data), d->HeapLen) + "|";
        return all;
    };
    // A key given twice counts twice, in the order of the section, and the second hit queues the
    // whole set again. #X# stays as written, since names are replaced when a text is given out.
    EXPECT_EQ(texts(TriggersParse().InsertBeforeFormFeedList), "B1|B2 #X#|B1|B2 #X#|");
    EXPECT_EQ(texts(TriggersParse().InsertAfterFormFeedList), "A1|A1|");
}

TEST(PositionedText, ASwitchedConfigurationFileStartsTheScanAgain) {
    // The session comes first because the configuration text needs the path of the second file,
    // which lies in the session's directory.
    test::InputSession session;
    const std::string second = session.Dir().file("second.ini");
    test::WriteFile(second, "[T]\nSEARCH_WINDOWS_NEW=one\nADD_BINARY=+\n");
    session.Ini("[S]\nSEARCH_WINDOWS_NEW=two\nINIFILE=" + second + "\n");
    DataMode() = kDataModeNormal;
    GetSearchEntities();
    AddFont(5, true);
    Hold(InFont5("one two one"));
    AnalyseTriggerNew();
    // The second file's item was found from the first byte on.
    const std::string held = Held();
    // The switch happens at "two", between both items. Going on from there would find only the
    // last "one", so a count of 2 shows a fresh start.
    EXPECT_EQ(std::count(held.begin(), held.end(), '+'), 2);
}

TEST(PositionedText, FilesThatSwitchToEachOtherStopAfterAHundredPasses) {
    test::InputSession session;
    // Names the session's own configuration file, so that the second file leads back to the first.
    const std::string first = session.Dir().file("qor.ini");
    const std::string second = session.Dir().file("second.ini");
    test::WriteFile(second, "[T]\nSEARCH_WINDOWS_NEW=one\nINIFILE=" + first + "\n");
    session.Ini("[S]\nSEARCH_WINDOWS_NEW=one\nINIFILE=" + second + "\n");
    DataMode() = kDataModeNormal;
    GetSearchEntities();
    AddFont(5, true);
    Hold(InFont5("one"));
    AnalyseTriggerNew();
    // Each pass finds "one" and switches again, so only the limit on passes lets the call return.
    EXPECT_NE(session.Log().find("AnalyseTriggerNew: 100 passes over the job"), std::string::npos);
}

TEST(InsertBytesInStruct, PointsEveryHolderAtTheMovedChunk) {
    test::InputSession session;
    Hold("abcdefgh", 4);
    DataBuffer* first = IoParse().HeldJobChunks;
    DataBuffer* second = first->Next;
    TriggersParse().QOR_ReplayCursor = second;
    const auto* bytes = reinterpret_cast<const std::uint8_t*>("XYZ");
    // A count of 0 takes the bytes up to the terminating zero. The position is the index of the
    // byte to insert behind: 1 puts XYZ after "ef" in the chunk "efgh".
    DataBuffer* moved = InsertBytesInStruct(first, second, bytes, 0, 1);
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(first->Next, moved);
    EXPECT_EQ(TriggersParse().QOR_ReplayCursor, moved);
    // Header and data share one block, so after a move Data has to point behind the new header and
    // not into the old block.
    EXPECT_EQ(moved->Data, reinterpret_cast<std::uint8_t*>(moved + 1));
    EXPECT_EQ(Held(), "abcdefXYZgh");
    // The first chunk, named without the chunk before it.
    TriggersParse().QOR_ReplayCursor = IoParse().HeldJobChunks;
    // Without a chunk before it the function has to find the link itself, here the global head.
    // Index 3 is the last byte of "abcd", so the X is appended.
    moved = InsertBytesInStruct(nullptr, IoParse().HeldJobChunks, bytes, 1, 3);
    EXPECT_EQ(IoParse().HeldJobChunks, moved);
    EXPECT_EQ(TriggersParse().QOR_ReplayCursor, moved);
    EXPECT_EQ(Held(), "abcdXefXYZgh");
    // Beyond the data: at its end. Nothing to insert: the chunk as it was.
    moved = InsertBytesInStruct(nullptr, IoParse().HeldJobChunks, bytes, 2, 99);
    EXPECT_EQ(Held(), "abcdXXYefXYZgh");
    EXPECT_EQ(InsertBytesInStruct(nullptr, moved, reinterpret_cast<const std::uint8_t*>(""), 0, 0), moved);
    EXPECT_EQ(InsertBytesInStruct(nullptr, nullptr, bytes, 3, 0), nullptr);
}

TEST(InsertBytesInStruct, AViewOfTheInputFileMovesIntoABlockOfItsOwn) {
    test::InputSession session;
    Hold("ab");
    std::string file = "cdef";  // stands for the mapped input file
    DataBuffer* view = GetDataBufferView(reinterpret_cast<std::uint8_t*>(file.data()), 4);
    ASSERT_NE(view, nullptr);
    IoParse().HeldJobChunks->Next = view;
    TriggersParse().QOR_ReplayCursor = view;
    // The view is the second chunk and no predecessor is given, yet the first chunk's Next must
    // end up on the new block.
    DataBuffer* moved = InsertBytesInStruct(nullptr, view, reinterpret_cast<const std::uint8_t*>("XY"), 2, 1);
    ASSERT_NE(moved, nullptr);
    // A view only points at foreign memory, which cannot grow, so its bytes are copied and the
    // buffer owns its data from then on.
    EXPECT_TRUE(OwnsData(moved));
    EXPECT_EQ(IoParse().HeldJobChunks->Next, moved);
    EXPECT_EQ(TriggersParse().QOR_ReplayCursor, moved);
    EXPECT_EQ(Held(), "abcdXYef");
    EXPECT_EQ(file, "cdef") << "the file's bytes are not written";
}

TEST(InsertBytesInStruct, NoMemoryLeavesTheChunkAsItWas) {
    test::InputSession session;
    Hold("abcd");
    DataBuffer* chunk = IoParse().HeldJobChunks;
    // Armed after Hold, which allocates too, and switched off right after the call, so that only
    // the insertion meets the failure.
    test::FailAllocation(1);
    EXPECT_EQ(InsertBytesInStruct(nullptr, chunk, reinterpret_cast<const std::uint8_t*>("XY"), 2, 0), nullptr);
    test::FailAllocation(0);
    // A null result means that nothing was changed: the old chunk is still linked and the caller
    // can go on using it.
    EXPECT_EQ(IoParse().HeldJobChunks, chunk);
    EXPECT_EQ(Held(), "abcd");
}

}  // namespace
}  // namespace qor
