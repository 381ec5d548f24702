// The page letters of one element turned into PCL, the text they build and
// the held page sequence they edit.
#include "triggers/page_commands.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "support/run_process.h"
#include "support/state_fixture.h"
#include "triggers/command_language.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";

// Each call works on the global parse state as well as on its arguments, so what one call leaves
// there (variables, counters, the refeed chain) is still present for the next call in the same
// test.
class PageCommands : public ::testing::Test {
protected:
    void SetUp() override {
        records_.UseWorkingDirectory();
        BaseCommands().LogMode = 101;
    }
    void TearDown() override {
        // This body runs before records_ is destroyed, so the chain is freed while the state
        // fixture still exists. The head is cleared too, so that nothing walks the released
        // buffers.
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
    }
    // Translates for copy 1 and hands back only the text. The added flag is lost, so tests that
    // need it call TranslatePageLetters themselves. Every call starts from an empty
    // PageCommandText.
    static std::string Translate(const std::string& letters, std::int32_t mode, std::uint32_t page = 1) {
        PageCommandText out;
        TranslatePageLetters(letters, mode, 1, page, out);
        return out.text;
    }
    static std::string Refed() {
        std::string all;
        // Joins the buffers by their length, so zero bytes would survive. The chain is only read:
        // a second call returns the same bytes until a test frees it.
        for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
            all.append(reinterpret_cast<const char*>(d->Data), d->HeapLen);
        return all;
    }
    test::StateRecords records_;
};

// The same letters are handed to every pass and each letter decides whether it acts. LO5Q3PX
// therefore gives its sequences at a page end and nothing at a page start. In the long set-up case
// C1 gives &b0M, C2 gives &b1M and C0 gives nothing, so nine letters make eight sequences.
TEST_F(PageCommands, EachLetterActsInItsPass) {
    const struct {
        const char* letters;
        std::int32_t mode;
        std::string text;
    } cases[] = {
        // Page set-up letters act at a page start, in their order.
        {"A4H2S1", kPassFirstPageStart, E + "&l4A" + E + "&l2H" + E + "&l1S"},
        {"A4H2S1", kPassPageEnd, ""},
        {"A4H2S1", kPassPageStart, E + "&l4A" + E + "&l2H" + E + "&l1S"},
        // A negative value: the marker of the filter, then the value itself.
        {"A-3", kPassPageStart, E + ")s-985Z" + E + "&l3A"},
        {"H-2", kPassPageStart, E + ")s-985Z" + E + "&l2H"},
        {"D-1", kPassPageStart, E + ")s-985Z" + E + "&l1O"},
        {"B1C1C2C0D1JM3T5Y", kPassPageStart,
         E + "&a1G" + E + "&b0M" + E + "&b1M" + E + "&l1O" + E + "&l1T" + E + "&l3G" + E + "&l5E" + E + "&l0L"},
        // Media: the length counts the 'd' and the name.
        {"I1", kPassPageStart, E + "&n6WdPlain"},
        {"I27", kPassPageStart, E + "&n12WdTranslucent"},
        {"I32", kPassPageStart, E + "&n9WdSpecial3"},
        {"I0I33", kPassPageStart, ""},
        {"PL10PS-20", kPassPageStart, E + "&l10U" + E + "&l-20Z"},
        // Page end letters.
        {"LO5O0Q3PX", kPassPageEnd,
         E + "&f17598y3X" + E + "&f5y4X" + E + "&f5X" + E + "&l3X" + E + "&l0u0Z"},
        {"LO5Q3PX", kPassPageStart, ""},
        {"FNFF", kPassPageEnd, E + "&aG\f"},
        {"FNFF", kPassPageStart, ""},
        // The element ends at its ';'; an illegal letter is read over.
        {"A4;H2", kPassPageStart, E + "&l4A"},
        {"KA4", kPassPageStart, E + "&l4A"},
    };
    for (const auto& c : cases) EXPECT_EQ(Translate(c.letters, c.mode), c.text) << c.letters << " mode " << c.mode;
    // Looked up only after the loop, because the KA4 case writes this message while it is
    // translated.
    EXPECT_NE(records_.Log().find("Illegal 1 character: <KA4>"), std::string::npos);
    EXPECT_NE(records_.Log().find("  QOR Paper Size " + E + "&l4A selected  CopyNumber 1 PageNumber 1"),
              std::string::npos);
}

TEST_F(PageCommands, XLeavesTheNamedPageOutOfTheElement) {
    PageCommandText out;
    out.text = "before";
    out.added = true;
    // A4 is already translated when X3 is read for page 3, so the call has to take back its own
    // text but keep what earlier elements put there: "before" stays and so does their added flag.
    TranslatePageLetters("A4X3H2", kPassPageStart, 1, 3, out);
    EXPECT_EQ(out.text, "before");
    EXPECT_TRUE(out.added);
    // On page 2 the X3 does not match, and the letters behind it still act.
    EXPECT_EQ(Translate("A4X3H2", kPassPageStart, 2), E + "&l4A" + E + "&l2H");
    PageCommandText fresh;
    TranslatePageLetters("A4X3", kPassPageStart, 1, 3, fresh);
    EXPECT_FALSE(fresh.added);
}

TEST_F(PageCommands, SuppressionAndAddedFormFeedsMoveTheInsertOnPageCounters) {
    InsertOnPageEntry second;
    second.page_break_counter_current = 0;
    InsertOnPageEntry first;
    first.page_break_counter_current = 2;
    first.Next = &second;
    // The list holds two local objects, linked first to second, with counters 2 and 0. One added
    // form feed must raise both, to 3 and 1.
    PclParse().InsertOnPageList = &first;
    EXPECT_EQ(Translate("FF", kPassPageEnd), "\f");
    EXPECT_EQ(first.page_break_counter_current, 3);
    EXPECT_EQ(second.page_break_counter_current, 1);
    EXPECT_EQ(TriggersParse().QOR_AddedFormFeeds, 1u);
    // N lowers only the counters above 0 and suppresses the page.
    second.page_break_counter_current = 0;
    // With second set back to 0, N1 shows the lower bound: first goes from 3 to 2 while second
    // stays at 0 instead of going below it.
    EXPECT_EQ(Translate("N1", kPassPageEnd), "");
    EXPECT_EQ(first.page_break_counter_current, 2);
    EXPECT_EQ(second.page_break_counter_current, 0);
    EXPECT_EQ(PclParse().QOR_SuppressPage, 1);
    // N without a number answers with a sequence of its own, where N1 gave no text.
    EXPECT_EQ(Translate("N", kPassPageEnd),
              E + "&f28181yxS" + E + "&ahV" + E + "*l252O" + E + "*c16000h24000v1P" + E + "*l252O" + E + "&f1s1x3x8X");
    // The entries live on this test's stack, so the global list must let go of them before the
    // function returns.
    PclParse().InsertOnPageList = nullptr;
}

TEST_F(PageCommands, AFormIsCalledByNumberWithItsPlacement) {
    // In PCL terms: push the cursor and name macro 5, call it with 3X, then pop the cursor with
    // 1S.
    const std::string call = E + "&fs5Y" + E + "*v-5n-5O" + E + "&f3X" + E + "&f1S";
    const std::string f5 = Translate("F5", kPassPageEnd);
    // rfind from position 0 is a prefix test; what follows the call is not compared here.
    EXPECT_EQ(f5.rfind(E + "&tP" + call, 0), 0u) << f5;  // wrapped for the macro call
    EXPECT_EQ(Translate("F5", kPassPageStart), "");
    EXPECT_EQ(Translate("G5", kPassPageEnd), "");
    // F and G build the same text and differ only in the pass they act in: F at the page end, G at
    // the page start.
    EXPECT_EQ(Translate("G5", kPassPageStart), f5);
    const std::string placed = Translate("F5,100,200,90A4", kPassPageEnd);
    // The three numbers come out in reverse order: 90 as the print direction, 200 as &l200Z, 100
    // as &l100U. Only the direction is put back behind the form. The A4 adds nothing, being a page
    // start letter in a page end pass.
    EXPECT_EQ(placed, E + "&a90P" + E + "&l200Z" + E + "&l100U" + f5 + E + "&aP");
    // An orientation condition: P is portrait (0), L landscape (1).
    AddChangeIntVariable("#VAR_ORIENTATION#", 1);
    EXPECT_EQ(Translate("FP5", kPassPageEnd), "");
    EXPECT_EQ(Translate("FL5", kPassPageEnd), f5);
}

TEST_F(PageCommands, AFormFromAFileIsLoadedAsMacro18758) {
    const test::TempDir& dir = records_.UseWorkingDirectory();
    test::WriteFile(dir.file("form.mac"), E + "&f0Xform" + E + "&f1X");
    AddChangeVariable(0, "#QOR_FORMS_PATH#", (dir.path() + "/").c_str(), 5, 0);
    const std::string text = Translate("G\"form.mac\"", kPassPageStart);
    // Two outputs work together: the file's bytes go unchanged into the refeed chain behind the
    // macro number, while the returned text holds the call of that number.
    EXPECT_EQ(Refed(), E + "&f18758Y" + E + "&f0Xform" + E + "&f1X");
    EXPECT_NE(text.find(E + "&fs18758Y"), std::string::npos) << text;
    // The commas on both sides keep a longer number such as 187580 from matching.
    EXPECT_NE(PclParse().LoadedMacroIds.view().find(",18758,"), std::string::npos);
    // A file that cannot be read: the configured fall-back macro.
    FreeDataBufferChain(BaseParse().ReFeedChain);
    BaseParse().ReFeedChain = nullptr;
    PclParse().ONLOADERRORMACROID = 77;
    EXPECT_NE(Translate("G\"none.mac\"", kPassPageStart).find(E + "&fs77Y"), std::string::npos);
}

TEST_F(PageCommands, AFormNameFromTheJobDataStaysInTheFormsPath) {
    const test::TempDir& dir = records_.UseWorkingDirectory();
    test::WriteFile(dir.file("secret"), "secret");
    AddChangeVariable(0, "#QOR_FORMS_PATH#", (dir.path() + "/forms/").c_str(), 5, 0);
    TriggersParse().QOR_CommandSource = kCommandFromJobData;
    // One name climbs out of the forms path, one is absolute and one holds a control byte. A hex
    // escape takes every hex digit after it, so "a\x01b" is an 'a' followed by the single byte
    // 0x1b.
    for (const std::string& name : {std::string("../secret"), dir.file("secret"), std::string("a\x01b")}) {
        // Only the G letter is dropped; the A4 behind it still acts.
        EXPECT_EQ(Translate("G\"" + name + "\"A4", kPassPageStart), E + "&l4A") << name;
        EXPECT_EQ(Refed(), "") << name;
    }
    EXPECT_NE(records_.ErrorLog().find("QOR form name refused"), std::string::npos);
    // The configuration may name any file.
    TriggersParse().QOR_CommandSource = kCommandFromConfiguration;
    Translate("G\"" + dir.file("secret") + "\"", kPassPageStart);
    EXPECT_EQ(Refed(), E + "&f18758Ysecret");
}

TEST_F(PageCommands, TheLeftRightTextGoesInFrontOfAnAddedFormFeed) {
    std::string buffer = "a\fb";
    // The first flag chooses the place: when true the text goes in front of the form feed in the
    // buffer, when false it goes at the end.
    AddToNewEscparameterString(true, true, "X", buffer);
    EXPECT_EQ(buffer, "aX\fb");
    AddToNewEscparameterString(false, true, "Y", buffer);
    EXPECT_EQ(buffer, "aX\fbY");
    // The buffer already has the greatest length the test allows, so two more characters must not
    // make it longer.
    std::string full(kNewEscParameterMax - 1, 'x');
    AddToNewEscparameterString(false, false, "ab", full);
    EXPECT_EQ(full.size(), kNewEscParameterMax - 1);
}

// The last parameter's capital letter ends a PCL sequence. When 26A is removed from &l1s26A, the s
// before it must become S or the sequence would stay open. If the only parameter goes, the ESC&l
// head goes with it.
TEST_F(PageCommands, TheHeldPageSequenceLosesWhatTheLettersSet) {
    const struct {
        const char* sequence;
        char letter;
        std::string result;
    } cases[] = {
        {"\x1b&l1s26A", 'A', E + "&l1S"},
        {"\x1b&l1s26A", 'S', E + "&l26A"},
        {"\x1b&l26A", 'A', ""},
        {"\x1b&l1s2x26A", 'X', E + "&l1s26A"},
        {"\x1b&l26A", 'L', E + "&l26A"},  // the 'l' of the head is no parameter
        {"", 'A', ""},
    };
    for (const auto& c : cases) {
        char text[50];
        std::snprintf(text, sizeof text, "%s", c.sequence);
        // The text is edited in place, hence the writable copy; matching ignores case, as 'S'
        // removes 1s.
        ErasePageEscapeSeqFromString(text, c.letter);
        EXPECT_EQ(std::string(text), c.result) << c.sequence << " " << c.letter;
    }
    // Q sets the copies and T the top margin: those parameters of the job's
    // sequence give way, the duplex and orientation stay.
    TriggersParse().QOR_PageEscapeSeq = "\x1b&l1s2x1o3e26A";
    // Q3 takes 2x out of the sequence, leaving &l1s1o3e26A, and T5 then takes out 3e. Each does so
    // in the pass where the letter acts.
    Translate("Q3", kPassPageEnd);
    Translate("T5", kPassPageStart);
    EXPECT_EQ(std::string(TriggersParse().QOR_PageEscapeSeq.c_str()), E + "&l1s1o26A");
}

}  // namespace
}  // namespace qor
