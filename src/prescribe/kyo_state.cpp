/*
 * Sets up, resets and tears down the one state block that the PRESCRIBE commands share, together
 * with their workspace. InitKYO makes the block on first use and frees what a live one owns before
 * writing defaults; with full set to 1 it goes on to InitKyoDetailled for the page, font and
 * drawing values. ExitKYO ends a PRESCRIBE job but keeps the block, while DestroyKYO releases its
 * contents and marks it unmade, so the next InitKYO starts afresh.
 */
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_frpo.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_macros.h"
#include "prescribe/kyo_work.h"
#include "prescribe/prescribe_fields.h"

namespace qor {

namespace {

// The successor is read before the node is destroyed. The head is taken by reference and ends
// null, so a second call on the same list does nothing.
template <typename Node>
void FreeList(Node*& head) {
    while (head != nullptr) {
        Node* next = head->next;
        ts_destroy(head);
        head = next;
    }
}

// Everything the block owns, freed; used before a full reset of a live block
// so that no list or buffer is lost with its pointer.
void FreeEverything(KYO& k) {
    FreeEmulationFrameState(k.Reader, MemberUnread(kPrescribeSlot));
    FreeList(k.pSavedPositions);
    FreeList(k.pSymbolSetStack);
    FreeList(k.pFontList);
    FreeList(k.pMacroList);
    FreeList(k.pDefinedCharList);
    FreeList(k.pFontSpacingList);
    FreeList(k.pKyoGraphicsStates);
    FreeList(k.pCcpyList);
    ts_free(k.pPathBuffer);
    // Cleared because InitKyoDetailled frees this pointer again when InitKYO runs with full set to
    // 1.
    k.pPathBuffer = nullptr;
    CloseKyoMacroFile(k.pRwerFile);
    CloseKyoMacroFile(k.pJeidaFile);
}

}  // namespace

EmulationStateOwner<KYO> KyoStateOwner;
KyoWorkHolder KyoWorkOwner;

// A further call replaces the workspace and destroys the earlier one, so references from a
// previous call must not be kept.
KyoWork& KyoWorkHolder::Make() {
    // Default-initialised: every member but the work copy has its own
    // initialiser.
    work_ = std::make_unique_for_overwrite<KyoWork>();
    return *work_;
}

void InitKYO(std::uint8_t full) {
    DebugInLogFile("InitKYO", 100);
    if (ParseStruct == nullptr) return;
    if (PrescribeParse().KyoMade == 0) {
        // Made for this conversion on the defaults of its type. While it is
        // made it weighs on the heap count as a tracked block of its own
        // would, so the memory ceiling sees what the conversion holds.
        KyoStateOwner.Reset();
        KyoWorkOwner.Drop();
        PrescribeParse().KyoMade = 1;
        TotalNeededHeap += sizeof(KYO);
    }
    KYO& k = Kyo();
    FreeEverything(k);
    k.cPushCursorFix = 0;
    k.iPclPageSize = 0;
    k.fXScalePercent = k.fYScalePercent = 100.0f;
    k.fXScalePercentInit = k.fYScalePercentInit = 100.0f;
    k.fXMove = k.fYMove = k.fXMoveInit = k.fYMoveInit = 0.0f;
    k.fYMoveLandscape = k.fXMoveLandscape = k.fYMoveLandscapeInit = k.fXMoveLandscapeInit = 0.0f;
    k.fDefaultTopMargin = 283.0f;
    k.fDefaultLeftMargin = 0.0f;
    k.fAmcrTopMargin = k.fAmcrLeftMargin = 0.0f;
    k.iJeidaBytesLeft = 0;
    k.cPrescribeMode = 0;
    k.cWriteOut = 0;
    k.cFormFeedMode = 0;
    k.cJobState = 1;
    // Overwriting is possible only because FreeEverything has already released what the old frame
    // state held.
    k.Reader = EmulationFrameState{};
    k.cUpperSymbolSet[0] = '\0';
    k.iPclTopMargin = 0;
    k.cPerformPageCommands = 0;
    k.cEraseAll = 0;
    k.cStoredHMI_String[0] = '\0';
    // Zero makes NationalSelection return empty text. Otherwise the number splits into 32 * n +
    // letter: 277 gives 8 and 21, and 21 + 64 is 'U', so "(8U".
    k.iActualSymbolSet = 0;
    k.iPathBufferUsed = 0;
    k.iSwissTypeface = 24580;
    k.iDutchTypeface = 25093;
    k.cResFromPcl = 0;
    k.cHpOzHmiMode = 1;
    k.cStoreFonts = 0;
    k.cCompressFontsBySize = 0;
    k.cIgnoreBottomMargin = 0;
    k.fFixedHMI = k.fFixedVMI = 0.0f;
    k.cQueueDedicatedFrpoFile = 0;
    k.cDontStoreMacros = 0;
    k.cCcpyState = 0;
    k.cImagePixelEncoding = 0;
    k.iRvclRowRest = 0;
    k.iCallNesting = 0;
    k.iMacroCalls = 0;
    k.iMacroExpandedBytes = 0;
    k.cMacroExpansionStopped = 0;
    k.cMacroNestingLogged = 0;
    k.KeptFontsFileMissing.Forget();
    k.MacroFilesMissing.Forget();
    // Runs last because InitKyoDetailled copies the default margins set above, 283 for the top,
    // and tests cResFromPcl.
    if (full == 1) InitKyoDetailled(1);
}

void InitKyoDetailled(std::uint8_t full) {
    if (!KyoStateMade()) return;
    KYO& k = Kyo();
    k.cDelmStopsMacroRecording = 0;
    k.iLineJoin = k.iLineCap = 0;
    // Five bytes, so the terminating null is copied with the four letters.
    std::memcpy(k.cRwerEndWord, "WRED", 5);
    k.cRwerInfoFlag = 0;
    k.iPageOrientation = 0;
    k.iCursorPushCount = 0;
    k.iMacroDepth = 0;
    k.iAmcrValue = -1;
    k.iMiterLimit = 0;
    k.fLeftMargin = k.fDefaultLeftMargin;
    k.fTopMargin = k.fDefaultTopMargin;
    k.fLeftMarginValue = 0.0f;
    k.iFillRule = 0;
    k.cPageHasContent = k.cPageHasContentSaved = 0;
    std::memcpy(k.cUnitStack, "I", 2);
    // At 500 RTTX writes CF0,0 and any other value gives CF1,1. TEXT looks at 400 to 499 only when
    // cTransparencyMode is above 2.
    k.iGreyPattern = 500;
    k.iRasterResolution = -300;
    k.cContentMarkOff = 0;
    k.cSubState = 0;
    k.cSkipGraphicsData = 0;
    k.iFontModeFlags = 15;
    k.cFormFeedSeen = 1;
    k.iPrintDirection = k.iPclOrientation = 0;
    k.fUnitFactor1 = k.fUnitFactor2 = 1.0f;
    k.fCursorX = k.fCursorY = -1.0f;
    k.pResendChar = nullptr;
    std::memset(k.fUserDashPatterns, 0, sizeof k.fUserDashPatterns);
    k.iDotResolution = 300;
    k.fLineWidth = fConvertValueToDeziDots(3.0f, 'D');
    k.fLineSpacing = 120.0f;
    k.iSkipBytes = 0;
    k.cCommandChar = 'R';
    k.cTransparencyMode = 1;
    k.iColourModel = 0;
    k.iBlackIndex = k.iWhiteIndex = -1;
    k.iIndex0Colour[0] = k.iIndex0Colour[1] = k.iIndex0Colour[2] = 0;
    k.iCurrentColourIndex = -1;
    k.cInvertText = 0;
    k.iRasterPresentation = 3;
    k.iRasterWidth = k.iRasterHeight = 0;
    k.iSourceTransparency = k.iPatternTransparency = 0;
    // Zero switches off the test that makes the text commands skip printing below the bottom
    // margin.
    k.fBottomMargin = 0.0f;
    k.cSpacingAfterExit = 0;
    k.iStapleSelection = 0;
    Init2DBarcodeStruct();
    FreeList(k.pSavedPositions);
    // A nonzero flag spares the font and symbol-set lists for one reset only: it is cleared in the
    // else branch, so the next call frees them.
    if (k.cResFromPcl == 0) {
        FreeList(k.pSymbolSetStack);
        FreeList(k.pFontSpacingList);
        if (full == 1) {
            FreeList(k.pFontList);
            FreeList(k.pDefinedCharList);
        }
    } else {
        k.cResFromPcl = 0;
    }
    k.iActualFontNumber = 6;
    // Text commands advance the cursor by 720 * count / pitch, so at 12 ten characters of TEXT
    // with option E move it 600 units.
    k.fActualFontPitch = 12.0f;
    // GetGLFontSelection reads this string only when iActualFontNumber is 0, so with font 6 it
    // plays no part.
    k.cActualFont_FSET_String[0] = '\0';
    if (full == 1) std::memset(k.cSavedFontStack, 0, sizeof k.cSavedFontStack);
    std::memset(k.iFpatRows, 0, sizeof k.iFpatRows);
    std::memset(k.cXpatPatterns, 0xFF, sizeof k.cXpatPatterns);
    ts_free(k.pPathBuffer);
    k.pPathBuffer = nullptr;
    FreeList(k.pKyoGraphicsStates);
    k.iPathBufferUsed = 0;
    // Comes after the assignments above, so that they cannot overwrite a startup value.
    ReadInifileStartupValues(nullptr, 0);
}

void DeleteCompleteCCPYstruct() {
    if (!KyoStateMade()) return;
    FreeList(Kyo().pCcpyList);
    Kyo().cCcpyState = 0;
}

// The settings are stored while the block still holds the job's values. InitKyoDetailled then runs
// before InitKYO(0), so the margins take the defaults as the job left them, and lists spared
// through cResFromPcl are freed by the second reset.
void ExitKYO() {
    DebugInLogFile("ExitKYO", 100);
    if (!KyoStateMade()) return;
    StoreFrpoSettings();
    KYO& k = Kyo();
    FreeEmulationFrameState(k.Reader, MemberUnread(kPrescribeSlot));
    FreeList(k.pMacroList);  // the macro files stay
    CloseKyoMacroFile(k.pRwerFile);
    DeleteCompleteCCPYstruct();
    InitKyoDetailled(1);
    InitKYO(0);
}

void DestroyKYO() {
    if (!KyoStateMade()) return;
    if (PrescribeParse().PRESCRIBE == 1) ExitKYO();
    StoreFrpoSettings();
    KYO& k = Kyo();
    FreeEverything(k);
    // What the state holds on the heap goes with the conversion, not with
    // the next one's InitKYO: a file still pending is abandoned, as it
    // would be then.
    std::vector<FileReplacement>().swap(k.PendingFiles);
    k.KeptFontsFileMissing.Drop();
    k.MacroFilesMissing.Drop();
    KyoWorkOwner.Drop();
    // Makes the next InitKYO reset the owner and count the block again; the subtraction below
    // balances the sizeof(KYO) added there.
    PrescribeParse().KyoMade = 0;
    TotalNeededHeap -= sizeof(KYO);
}

}  // namespace qor
