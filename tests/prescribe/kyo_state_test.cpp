#include <gtest/gtest.h>

#include "base/tracked_memory.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_support.h"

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

TEST(KyoState, ResetsRestoreTheDefaults) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    k.cCommandChar = '!';
    k.cUnitStack[0] = 'D';
    k.iDotResolution = 600;
    k.fCursorX = k.fCursorY = 100.0f;
    k.iAmcrValue = 3;
    k.fXScalePercent = 50.0f;
    k.cJobState = 0;
    k.cXpatPatterns[5][31] = 0;
    InitKyoDetailled(0);
    EXPECT_EQ(k.cCommandChar, 'R');
    EXPECT_EQ(k.cUnitStack[0], 'I');
    EXPECT_EQ(k.iDotResolution, 300u);
    EXPECT_FLOAT_EQ(k.fLineWidth, 7.2f);
    EXPECT_EQ(k.fCursorX, -1.0f);
    EXPECT_EQ(k.fCursorY, -1.0f);
    EXPECT_EQ(k.iAmcrValue, -1);
    EXPECT_EQ(k.cXpatPatterns[5][31], 0xFF);
    EXPECT_EQ(k.fXScalePercent, 50.0f) << "the detailed reset keeps the full reset's fields";
    EXPECT_EQ(k.cJobState, 0);
    InitKYO(1);
    EXPECT_EQ(k.fXScalePercent, 100.0f);
    EXPECT_EQ(k.cJobState, 1);
    EXPECT_EQ(k.iSwissTypeface, 24580);
    EXPECT_EQ(k.iPdf417ErrorChoice, 1010);
}

TEST(KyoState, ExitFreesTheRestBufferAndCarbonCopies) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    k.pCcpyList = Push(Push(k.pCcpyList));
    k.cCcpyState = 1;
    KyoPushFront("unread");
    k.pMacroList = Push(k.pMacroList);
    ExitKYO();
    EXPECT_EQ(k.pCcpyList, nullptr);
    EXPECT_EQ(k.cCcpyState, 0);
    EXPECT_EQ(k.Reader.Rest, nullptr);
    EXPECT_EQ(k.Reader.RestLen, 0u);
    EXPECT_EQ(k.pMacroList, nullptr);
}

}  // namespace
}  // namespace qor
