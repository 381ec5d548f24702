#include <gtest/gtest.h>

#include "base/tracked_memory.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"
#include "prescribe/kyo_support.h"
#include "support/run_process.h"

namespace qor {
namespace {

template <typename Node>
Node* Push(Node* head) {
    Node* n = ts_create<Node>();
    n->next = head;
    return n;
}

void FillLists(KYO& k) {
    k.pSymbolSetStack = Push(Push(k.pSymbolSetStack));
    k.pFontSpacingList = Push(k.pFontSpacingList);
    k.pFontList = Push(k.pFontList);
    k.pDefinedCharList = Push(k.pDefinedCharList);
    k.pSavedPositions = Push(k.pSavedPositions);
    k.pKyoGraphicsStates = Push(k.pKyoGraphicsStates);
    k.pPathBuffer = static_cast<std::uint8_t*>(ts_malloc(16));
}

TEST(KyoState, TheDetailedResetKeepsWhatItsCallerAsksFor) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    struct Case {
        const char* what;
        std::uint8_t resFromPcl, full;
        bool symbolSetsKept, fontsKept;
    } cases[] = {
        {"a PCL ESC E keeps all four", 1, 0, true, true},
        {"a RES of the job keeps fonts and characters", 0, 0, false, true},
        {"a full reset frees them all", 0, 1, false, false},
    };
    for (const Case& c : cases) {
        FillLists(k);
        k.cResFromPcl = c.resFromPcl;
        InitKyoDetailled(c.full);
        EXPECT_EQ(k.pSymbolSetStack != nullptr, c.symbolSetsKept) << c.what;
        EXPECT_EQ(k.pFontSpacingList != nullptr, c.symbolSetsKept) << c.what;
        EXPECT_EQ(k.pFontList != nullptr, c.fontsKept) << c.what;
        EXPECT_EQ(k.pDefinedCharList != nullptr, c.fontsKept) << c.what;
        EXPECT_EQ(k.pSavedPositions, nullptr) << c.what;
        EXPECT_EQ(k.pKyoGraphicsStates, nullptr) << c.what;
        EXPECT_EQ(k.pPathBuffer, nullptr) << c.what;
        EXPECT_EQ(k.cResFromPcl, 0) << c.what;
        ExitKYO();
        EXPECT_EQ(k.pSymbolSetStack, nullptr);
        EXPECT_EQ(k.pFontList, nullptr);
    }
}

// A RES leaves nothing behind of what the job set before it: the commands
// behind it write what they write behind a RES that changed nothing.
TEST(KyoState, AResetLeavesNothingOfTheJobsSettingsBehind) {
    test::KyoSession kyo;
    // The reset writes the init text again: what follows its last copy is
    // the output of the commands behind the RES.
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=<start>\n");
    const std::string behind = "MAP 1,1; BOX 2,1; TEXT 'a'; EXIT;";
    const auto afterReset = [&](const std::string& before) {
        const std::string out = kyo.Run("!R! " + before + "RES; " + behind);
        const std::size_t at = out.rfind("<start>");
        return at == std::string::npos ? std::string("no init text") : out.substr(at);
    };
    const std::string plain = afterReset("");
    ASSERT_NE(plain, "no init text");
    for (const char* settings : {"UNIT D; SLM 1; STM 1; ", "SPD 3; PAT 5; ", "UNIT C; MAP 5,5; GPAT 0.25; ",
                                 "SCS 50; CSTK; ", "FPAT 1,2,3; SPD 1; "}) {
        EXPECT_EQ(afterReset(settings), plain) << settings;
        // Without the RES the same settings change what the commands write.
        const std::string unreset = kyo.Run("!R! " + std::string(settings) + behind);
        EXPECT_EQ(unreset.find(plain.substr(std::string("<start>").size())), std::string::npos) << settings;
    }
}

TEST(KyoState, ExitFreesTheRestBufferAndCarbonCopies) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    k.pCcpyList = Push(Push(k.pCcpyList));
    k.cCcpyState = 1;
    KyoUnread("unread");
    k.pMacroList = Push(k.pMacroList);
    ExitKYO();
    EXPECT_EQ(k.pCcpyList, nullptr);
    EXPECT_EQ(k.cCcpyState, 0);
    EXPECT_EQ(MemberUnread(kPrescribeSlot).Data(), nullptr);
    EXPECT_EQ(MemberUnread(kPrescribeSlot).Length(), 0u);
    EXPECT_EQ(k.pMacroList, nullptr);
}

// The files a job wrote and the misses it noted go at the end of its
// conversion: nothing of them waits in the state for the next one.
TEST(KyoState, TheEndOfAConversionGivesBackTheFilesItHeld) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    kyo.Ini("[PRESCRIBE]\nPRE_STOREFONTS=ON\n");
    // A recording without its ENDM is still being written at the end.
    kyo.Run("!R! CALL NONE; MCRO AB; UOM 600; ENDM; MCRO CD; UOM 150;");
    ASSERT_GT(k.PendingFiles.capacity(), 0u);
    ASSERT_FALSE(k.MacroFilesMissing.HoldsNothing());
    ASSERT_FALSE(k.KeptFontsFileMissing.HoldsNothing());
    DestroyKYO();
    EXPECT_EQ(k.PendingFiles.capacity(), 0u);
    EXPECT_TRUE(k.MacroFilesMissing.HoldsNothing());
    EXPECT_TRUE(k.KeptFontsFileMissing.HoldsNothing());
    EXPECT_EQ(test::ReadFile(KyoMacroFilePath("CD", true)), "CMNT JeidaChar %;\r\n UOM 150;")
        << "what the job recorded is kept";
}

}  // namespace
}  // namespace qor
