/*
 * Text bytes are fed in one at a time or as a run, and the tests compare what reaches the output,
 * the log and the job variables. The text method, the SAP_UNICODE switch and the symbol set of the
 * active font together decide whether characters are decoded here or passed on to the printer.
 * HandleTextSequence sets that method; the byte functions then read it from the shared parser
 * state. A character can spread over several calls, so the tests also watch the counters that hold
 * an unfinished one.
 */
#include "pcl/text_path.h"

#include <gtest/gtest.h>

#include <cstring>

#include <string>
#include <vector>

#include "io/sink_test_support.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "text_test_support.h"

namespace qor {
namespace {

using test::E;
using test::GlyphDatabase;
using test::TextCycle;

const std::string SO = "\x0e";
const std::string SI = "\x0f";
constexpr std::int16_t k19U = 629;

// Puts a sequence in place for a direct call of its handler. The sequence and the zero behind it
// must fit the buffer; the zero cuts off what a longer earlier sequence left there.
void SetSequence(const std::string& seq) {
    std::memcpy(PclParse().EscSEQ, seq.data(), seq.size());
    PclParse().EscSEQ[seq.size()] = 0;
    PclParse().EscSEQCount = static_cast<std::uint32_t>(seq.size());
    PclParse().EscActive = 0;
}

TEST(TextParsingMethod, SequenceIsDroppedOnlyWhereTheProgramDecodesTheText) {
    // NoSymbolSet gets a typeface only, while Empty leaves the font as the fresh state has it.
    enum Font { Usable, NoSymbolSet, Empty };
    struct Case {
        const char* what;
        std::uint8_t sap;
        Font font;
        std::int32_t macroDepth;
        std::string sequence;
        EscEnd end;
        std::int32_t method;  // TextParsingMethod after it
        std::int8_t resend;   // TextMethodResend after it
    };
    // Done means the sequence was used up here, Tail that it goes on to the printer. The value
    // 1008 is stored as 83 and an empty value as 0, while -1 changes nothing. A resend mark
    // appears only if the printer decodes and no macro is open.
    const std::vector<Case> cases = {
        {"UTF-8 decoded here", 1, Usable, 0, E + "&t83P", EscEnd::Done, 83, 0},
        {"two-byte decoded here", 1, Usable, 0, E + "&t38P", EscEnd::Done, 38, 0},
        {"-1 keeps the method", 1, Usable, 0, E + "&t-1P", EscEnd::Done, 0, 0},
        {"pairs pass to the printer", 1, Usable, 0, E + "&t21P", EscEnd::Tail, 21, 0},
        {"no usable symbol set", 1, NoSymbolSet, 0, E + "&t83P", EscEnd::Tail, 83, 0},
        {"printer decodes", 0, Usable, 0, E + "&t83P", EscEnd::Tail, 83, 5},
        {"printer decodes, in a macro", 0, Usable, 1, E + "&t83P", EscEnd::Tail, 83, 0},
        {"1008 is UTF-8", 0, Empty, 0, E + "&t1008P", EscEnd::Tail, 83, 5},
        {"empty value", 0, Usable, 0, E + "&tP", EscEnd::Tail, 0, 5},
    };
    for (const Case& c : cases) {
        // Made anew for each row, so no method carries over: the -1 row expects 0 although the
        // rows before it set 83 and 38.
        TextCycle cycle;
        PclParse().SAP_UNICODE = c.sap;
        PclCommands().MacroDepth = c.macroDepth;
        PclParse().PrimaryFontActive = 1;
        if (c.font == Usable) TextCycle::PrimaryFont(4101);
        if (c.font == NoSymbolSet) PclParse().Fonts[1].Typeface = 4101;
        SetSequence(c.sequence);
        EXPECT_EQ(HandleTextSequence(37890, 'P'), c.end) << c.what;
        EXPECT_EQ(PclParse().TextParsingMethod, c.method) << c.what;
        EXPECT_EQ(PclParse().TextMethodResend, c.resend) << c.what;
        if (c.end == EscEnd::Done) {
            EXPECT_EQ(PclParse().EscSEQCount, 0u) << c.what;
        }
        if (c.font == Empty) {
            // A font with nothing set is given a symbol set by the handler.
            EXPECT_EQ(PclParse().Fonts[1].SymbolSet.str(), E + "(18N") << c.what;
        }
        if (c.method != 0 && c.sequence != E + "&t-1P") {
            EXPECT_EQ(PclParse().MacroTextParsingMethod, c.method) << c.what;
        }
    }
}

class TextPath : public ::testing::Test {
protected:
    // Runs after the cycle member has been built, so these values are what each test starts with:
    // a font with a usable symbol set, decoding switched on, UTF-8 text.
    void SetUp() override {
        TextCycle::PrimaryFont(4101);
        PclParse().SAP_UNICODE = 1;
        PclParse().TextParsingMethod = 83;
    }
    TextCycle cycle;
};

TEST_F(TextPath, Utf8IsDecodedToCodePoints) {
    GlyphDatabase db;
    const std::vector<std::pair<std::uint32_t, char>> points = {{0xE9, 'e'}, {0x4E00, 'w'}, {0x141, 'L'}, {0xC1, 'A'}};
    for (const auto& [u, code] : points) db.Set(u, k19U, static_cast<std::uint8_t>(code));
    db.Write(cycle.Dir(), 4101, 10);
    const std::string select = E + "(19U" + E + "(s1p0s0b4101T";
    struct Case {
        std::string bytes;
        std::string out;
    };
    // The odd rows follow from plain bit arithmetic. For 85 81 the low five bits of 85 give 5, and
    // 5 * 64 + 1 is 141 hex. For C3 41 the sum is 3 * 64 + 1, which is C1 hex, since only the low
    // six bits of the second byte count.
    const std::vector<Case> cases = {
        {"\xC3\xA9", select + "e"},
        {"\xE4\xB8\x80", select + "w"},
        {"\x85\x81", select + "L"},      // a lone continuation byte leads a two-byte character
        {"\xC3\x41", select + "A"},      // a second byte without 10 is used all the same
        {"\xF0\x9F\x98\x80", ""},        // above 65535: nothing
        {std::string(1, '\0'), ""},      // a zero byte: nothing
        {"\r\n", "\r\n"},                // control bytes are no glyphs
    };
    for (const Case& c : cases) {
        // A selection is written only when it differs from the last one; forgetting it makes each
        // row show the full selection.
        PclParse().UnicodeLastFontSel.clear();
        TextCycle::Feed(c.bytes);
        EXPECT_EQ(test::Hex(cycle.Take()), test::Hex(c.out)) << test::Hex(c.bytes);
        // Even a character that prints nothing must be closed, or the next byte would be taken as
        // its continuation.
        EXPECT_EQ(PclParse().UnicodeCharLen, 0) << test::Hex(c.bytes);
    }
    const std::string log = cycle.Log();
    EXPECT_NE(log.find("Error 2 Bytes followup char does not start with 10"), std::string::npos);
    EXPECT_NE(log.find("UTF8 > 65K, Value 128512"), std::string::npos);
}

TEST_F(TextPath, OnlyMultiByteCharactersMarkUnicodeAsUsed) {
    GlyphDatabase db;
    db.Set('A', k19U, 'A');
    db.Set(0xE9, k19U, 0xE9);
    db.Write(cycle.Dir(), 4101, 10);
    TextCycle::Feed("A");
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_USED#"), "FALSE");
    TextCycle::Feed("\xC3\xA9");
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_USED#"), "TRUE");
}

TEST_F(TextPath, FormFeedUnderUnicodePassesAndEndsThePage) {
    TextCycle::Feed("\f");
    EXPECT_EQ(cycle.Take(), "\f");
    EXPECT_EQ(TextCycle::Var("#PAGECOUNT#"), "1");
    // The form feed must not have gone through the glyph lookup, which would have left a message.
    EXPECT_EQ(cycle.Log().find("Unicode"), std::string::npos);
}

TEST_F(TextPath, PrinterDecodesWhenUnicodeIsOff) {
    PclParse().SAP_UNICODE = 0;
    PclParse().TextParsingMethod = 38;
    PclParse().Fonts[1].SymbolSet = (E + "(18T").c_str();
    // The second byte passes as data, whatever it is.
    TextPathByte(0x81);
    // The count includes the byte just handled, so 2 means that one more byte belongs to it.
    EXPECT_EQ(PclParse().DataByteCount, 2u);
    EXPECT_EQ(PclParse().UnicodeCharLen, 0);
    // TextPathByte is called directly here, so the test takes off the handled byte itself; the ESC
    // that follows is then the one data byte left.
    --PclParse().DataByteCount;
    TextCycle::Feed("\x1b" "A");
    EXPECT_EQ(cycle.Take(), "\x81\x1b" "A");

    // A form feed under method 83 is a character of its own and a page end.
    PclParse().TextParsingMethod = 83;
    TextCycle::Feed("\f\xE4\xB8\x80");
    EXPECT_EQ(cycle.Take(), "\f\xE4\xB8\x80");
    EXPECT_EQ(TextCycle::Var("#PAGECOUNT#"), "1");
    EXPECT_EQ(PclParse().DataByteCount, 0u);
}

TEST_F(TextPath, OtherMethodsPassBytesInPairs) {
    PclParse().TextParsingMethod = 21;
    TextPathByte('A');
    EXPECT_EQ(PclParse().DataByteCount, 2u);
    --PclParse().DataByteCount;
    TextCycle::Feed("\f" "B");
    EXPECT_EQ(cycle.Take(), "A\fB");
    // Here the form feed is the second half of the pair begun by A, so it ends no page.
    EXPECT_EQ(TextCycle::Var("#PAGECOUNT#"), "0");
    EXPECT_FALSE(TextPathTakesRuns());
    PclParse().TextParsingMethod = 0;
    EXPECT_TRUE(TextPathTakesRuns());
}

TEST_F(TextPath, MethodIsSentAgainAfterAFontSelection) {
    GlyphDatabase db;
    db.Set(0xE9, k19U, 'e');
    db.Write(cycle.Dir(), 4101, 10);
    // A soft font selected by number: the text passes as it is, behind the method.
    PclParse().SelectedFontId = 12;
    PclParse().TextMethodResend = 1;
    TextCycle::Feed("\xC3\xA9");
    EXPECT_EQ(cycle.Take(), E + "&t83P\xC3\xA9");
    // The mark is used up by the first character, so the method is not repeated before the next
    // one.
    EXPECT_EQ(PclParse().TextMethodResend, 0);
    // Decoded text: the printer is set back to method 0.
    PclParse().SelectedFontId = -999999;
    PclParse().TextMethodResend = 1;
    TextCycle::Feed("\xC3\xA9");
    EXPECT_EQ(cycle.Take(), E + "&tP" + E + "(19U" + E + "(s1p0s0b4101Te");
    EXPECT_EQ(PclParse().TextMethodResend, 5);
    // A font without a usable symbol set gets the bytes unchanged.
    PclParse().Fonts[1].SymbolSet.clear();
    // The bytes come out without a method sequence in front, although the mark still stands at 5.
    TextCycle::Feed("\xC3\xA9");
    EXPECT_EQ(cycle.Take(), "\xC3\xA9");
}

TEST_F(TextPath, TwoByteTextIsLookedUpInItsTable) {
    // Each line gives a character code and its Unicode value in hex, and blanks around them are
    // allowed. The 0 for 8142 marks a code without a counterpart.
    test::WriteFile(cycle.Dir().file("japan.def"), "8140,3000\n  B1, FF71\n8142,0\n");
    test::WriteFile(cycle.Dir().file("korean.def"), "B0A1,AC00\n");
    GlyphDatabase db;
    db.Set(0x3000, k19U, 's');
    db.Set(0xFF71, k19U, 'k');
    // Decimal 20, the replacement for an empty table entry, gets a glyph so that it shows in the
    // output.
    db.Set(0x14, k19U, 'z');
    db.Set(0xAC00, k19U, 'h');
    db.Set(0x81FF, k19U, 'r');
    db.Write(cycle.Dir(), 4101, 10);
    const std::string select = E + "(19U" + E + "(s1p0s0b4101T";

    PclParse().TextParsingMethod = 31;
    PclParse().Fonts[1].SymbolSet = (E + "(19K").c_str();
    TextCycle::Feed("\x81\x40");
    EXPECT_EQ(cycle.Take(), select + "s");
    // A single byte A1 to DF is a character by itself.
    TextCycle::Feed("\xB1");
    EXPECT_EQ(cycle.Take(), "k");
    // A code the table leaves empty becomes 20.
    TextCycle::Feed("\x81\x42");
    EXPECT_EQ(cycle.Take(), "z");

    PclParse().TextParsingMethod = 38;
    PclParse().Fonts[1].SymbolSet = (E + "(19H").c_str();
    TextCycle::Feed("\xB0\xA1");
    EXPECT_EQ(cycle.Take(), "h");
    // Another symbol set: the code itself.
    PclParse().Fonts[1].SymbolSet = (E + "(8U").c_str();
    TextCycle::Feed("\x81\xFF");
    EXPECT_EQ(cycle.Take(), "r");
    EXPECT_NE(PclParse().TableJapan, nullptr);
    EXPECT_NE(PclParse().TableKorean, nullptr);
    // No text used the symbol set that needs this table, so it was never loaded.
    EXPECT_EQ(PclParse().TableTradChi, nullptr);
}

TEST_F(TextPath, MissingTwoByteTableSwitchesUnicodeOff) {
    PclParse().TextParsingMethod = 38;
    PclParse().Fonts[1].SymbolSet = (E + "(18T").c_str();
    TextCycle::Feed("\x81\x40");
    // The character that found no table is printed as a dollar sign between shift-out and
    // shift-in, and counted.
    EXPECT_EQ(cycle.Take(), SO + "$" + SI);
    EXPECT_EQ(PclParse().SAP_UNICODE, 0);
    EXPECT_EQ(PclParse().UnicodeCharLen, 0);
    EXPECT_NE(cycle.Log().find("File open failed"), std::string::npos);
    EXPECT_EQ(TextCycle::Var("#VAR_UNICODE_DOLLAR_COUNTER#"), "1");
    // From now on the printer gets the text as it is.
    TextCycle::Feed("A\x81\x40");
    EXPECT_EQ(cycle.Take(), "A\x81\x40");
}

TEST_F(TextPath, RunsCarryPageContentAndAreRefusedWhileACharacterIsOpen) {
    PclParse().TextParsingMethod = 0;
    PclParse().PageHasContent = 0;
    const std::string run = "\r\n  text";
    TextPathRun(reinterpret_cast<const std::uint8_t*>(run.data()), static_cast<std::uint32_t>(run.size()));
    EXPECT_EQ(cycle.Take(), run);
    // Line ends and blanks come first in the run, so this holds only if the search goes on to the
    // letters.
    EXPECT_EQ(PclParse().PageHasContent, 1);
    PclParse().PageHasContent = 0;
    // The same run inside a PJL header is not page content.
    PclParse().PjlHeaderText = 1;
    TextPathRun(reinterpret_cast<const std::uint8_t*>(run.data()), static_cast<std::uint32_t>(run.size()));
    EXPECT_EQ(PclParse().PageHasContent, 0);
    // The method is still 0, which alone would allow runs; the open character is what refuses
    // them.
    PclParse().UnicodeCharLen = 2;
    EXPECT_FALSE(TextPathTakesRuns());
}

}  // namespace
}  // namespace qor
