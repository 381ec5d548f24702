// The PRESCRIBE emulation: its state block, life cycle and data reader.
// PRESCRIBE commands stand in blocks inside PCL data, begun by the command
// character between two '!' ("!R!") and ended by EXIT. Outside a block the
// reader passes the PCL on and follows the few PCL settings the commands
// build on (kyo_pcl_scanner.cpp); inside one it converts one command per call
// (kyo_reader.cpp) into PCL 5, HP-GL/2 or PJL.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>
#include <vector>

#include "base/file_helpers.h"
#include "config/subsystem_table.h"
#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"
#include "prescribe/prescribe_fields.h"

namespace qor {

// The lists hanging off the state block: singly linked, newest first, each
// node one tracked allocation. The commands that fill them add their fields.
struct KyoSavedPosition { KyoSavedPosition* next = nullptr; float x = 0, y = 0; };
struct KyoSymbolSetEntry { KyoSymbolSetEntry* next = nullptr; std::int32_t symbolSet = 0; };
// A font the job defined (LDFC, SFA, SETF, SFNT, GENF); kept in the
// kept-fonts file between jobs.
struct KyoFontRecord {
    KyoFontRecord* next = nullptr;
    std::int32_t fontNumber = 0;   // the font id
    char selection[100] = {};      // PCL selection text
    char direction[100] = {};      // print-direction text ALTF writes before it when it turns the page
    float size = 0.0f;             // points, or the SFNT/GENF size parameter
    std::int32_t symbolSet = 0;    // number * 32 + letter - 64
    float widthFactor = 0.0f;
    float secondFactor = 0.0f;     // kept, not used
    float pitch = 0.0f;            // characters per inch; 0 proportional
    std::int32_t directionFlag = -1;  // -1 none, 0 portrait, 1 landscape (GENF), 3 landscape number (SETF)
};
// One macro defined by MCRO or loaded from its file. The destructor frees
// the text and closes a macro file still being written.
struct KyoMacro {
    KyoMacro* next = nullptr;
    char cMacroName[122] = {};   // upper case, at most four characters used
    char cParamMark = '%';
    std::uint8_t* pBody = nullptr;  // not zero-terminated
    std::uint32_t iBodyLength = 0;
    std::uint32_t iBodyCapacity = 0;
    std::FILE* pMacroFile = nullptr;
    KyoMacro() = default;
    KyoMacro(const KyoMacro&) = delete;
    KyoMacro& operator=(const KyoMacro&) = delete;
    ~KyoMacro();
};
// A character that LDFC loaded; the first character of each font id holds
// the font's 98-byte header. Both blocks are owned by the record.
struct KyoDefinedChar {
    KyoDefinedChar* next = nullptr;
    std::uint32_t fontId = 0;
    std::uint32_t code = 0;
    std::uint32_t height = 0;  // dots, at most 3999
    std::uint32_t width = 0;   // dots, at most 3999
    std::int32_t param5 = 0, param6 = 0, param7 = 0, param8 = 0;
    std::uint8_t param9 = 0;   // kept, not used
    std::uint32_t resolution = 300;
    std::uint8_t* bitmap = nullptr;
    std::uint32_t column = 0;  // reading position: byte column and row
    std::uint32_t row = 0;
    std::uint32_t bitmapSize = 0;
    std::uint32_t bytesPerRow = 0;
    std::uint32_t bytesSent = 0;
    std::uint32_t stripEnd = 0;
    std::uint8_t* header = nullptr;
    KyoDefinedChar() = default;
    KyoDefinedChar(const KyoDefinedChar&) = delete;
    KyoDefinedChar& operator=(const KyoDefinedChar&) = delete;
    ~KyoDefinedChar();
};
// The spacing SFA set for a font number; FONT applies it.
struct KyoFontSpacing {
    KyoFontSpacing* next = nullptr;
    std::uint32_t fontNumber = 0;
    float hmi = 0.0f;  // 1/120 inch
    float vmi = 0.0f;  // 1/48 inch
};
// One graphics state saved by SCG.
struct KyoGraphicsState {
    KyoGraphicsState* next = nullptr;
    float cursorX = 0, cursorY = 0;
    float lineWidth = 0;
    std::int32_t lineJoin = 0;
    std::int32_t lineEnd = 0;
    std::int32_t rasterResolution = 0;
    std::int32_t miterLimit = 0;
    std::uint8_t userPatterns[6][32] = {};
    std::uint8_t transparencyMode = 0;
    std::int32_t greyPattern = 0;
    float dashPatterns[10][20] = {};
};
// One carbon copy of CCPY: its paper source, cassette and overlay macro.
struct KyoCcpyEntry {
    KyoCcpyEntry* next = nullptr;
    std::int32_t iPaperSource = -1;
    std::int32_t iCassette = -1;
    char cMacroName[5] = {};
};

// One job's bound on macro calls. The fuzzing build lowers it: under its
// sanitizers a call costs some 150 us, and a job that reaches the bound must
// end well inside the fuzzer's time limit for a timeout to mean a hang.
#ifdef QOR_MACRO_CALL_LIMIT
inline constexpr std::uint32_t kMacroCallLimit = QOR_MACRO_CALL_LIMIT;
#else
inline constexpr std::uint32_t kMacroCallLimit = 1000000;
#endif

// The emulation's state block: everything that outlives one call of the
// reader. Lengths are decipoints (1/720 inch) unless said.
struct KYO {
    std::uint8_t cDelmStopsMacroRecording = 0;
    std::uint8_t cPushCursorFix = 0;
    std::int32_t iLineJoin = 0;
    std::int32_t iLineCap = 0;
    std::FILE* pRwerFile = nullptr;
    char cRwerEndWord[5] = "WRED";
    std::uint8_t cRwerInfoFlag = 0;
    std::int32_t iPageOrientation = 0;
    std::int32_t iCursorPushCount = 0;
    std::int32_t iMacroDepth = 0;
    std::int32_t iAmcrValue = -1;  // -1 off, 0 every page, n more pages, -(n + 10) while a form feed is read again
    std::int32_t iMiterLimit = 0;
    std::int32_t iPclPageSize = 0;
    float fXScalePercent = 100.0f;
    float fYScalePercent = 100.0f;
    float fXScalePercentInit = 100.0f;
    float fYScalePercentInit = 100.0f;
    float fLeftMargin = 0.0f;
    float fTopMargin = 283.0f;
    float fXMove = 0.0f, fYMove = 0.0f;
    float fXMoveInit = 0.0f, fYMoveInit = 0.0f;
    float fYMoveLandscape = 0.0f, fXMoveLandscape = 0.0f;
    float fYMoveLandscapeInit = 0.0f, fXMoveLandscapeInit = 0.0f;
    float fDefaultTopMargin = 283.0f;
    float fDefaultLeftMargin = 0.0f;
    float fAmcrTopMargin = 0.0f;
    float fAmcrLeftMargin = 0.0f;
    float fLeftMarginValue = 0.0f;
    std::int32_t iFillRule = 0;
    std::uint32_t iJeidaBytesLeft = 0;
    std::FILE* pJeidaFile = nullptr;
    std::uint8_t cPageHasContent = 0;
    std::uint8_t cPageHasContentSaved = 0;
    std::uint8_t cPrescribeMode = 0;  // 0 PCL mode, 1 block mode
    char cUnitStack[9] = "I";         // unit letters, the current one first
    std::int32_t iGreyPattern = 500;
    std::int32_t iRasterResolution = -300;
    std::uint8_t cContentMarkOff = 0;
    std::uint8_t cWriteOut = 0;
    std::uint8_t cFormFeedMode = 0;
    std::uint8_t cSubState = 0;
    std::uint8_t cSkipGraphicsData = 0;
    std::int32_t iFpatRows[8] = {};
    std::uint8_t cXpatPatterns[6][32] = {};
    std::int32_t iActualFontNumber = 6;
    char cActualFont_FSET_String[60] = {};
    float fActualFontPitch = 12.0f;
    std::int32_t iFontModeFlags = 15;
    char cSavedFontStack[8][60] = {};
    std::uint8_t cJobState = 1;  // 1 first call pending, 2 set up, 0 a block start met
    std::uint8_t cFormFeedSeen = 1;
    // The reader's frame; the rest buffer of unread input pushed back
    // (pRestBuffer, iRestBufferLen) is the emulation stage's, the bytes given
    // back to PRESCRIBE's slot.
    EmulationFrameState Reader;
    std::uint32_t iCallCapacity = 0;  // of the caller's buffer in the call that runs
    char cUpperSymbolSet[20] = {};
    std::uint32_t iPrintDirection = 0;
    std::uint32_t iPclOrientation = 0;
    std::uint32_t iPclTopMargin = 0;
    float fPathMoveX = 0.0f, fPathMoveY = 0.0f;
    float fUnitFactor1 = 1.0f, fUnitFactor2 = 1.0f;
    float fCursorX = -1.0f, fCursorY = -1.0f;  // -1.0 unknown
    KyoSavedPosition* pSavedPositions = nullptr;
    KyoSymbolSetEntry* pSymbolSetStack = nullptr;
    KyoFontRecord* pFontList = nullptr;
    KyoMacro* pMacroList = nullptr;
    KyoDefinedChar* pDefinedCharList = nullptr;
    KyoDefinedChar* pResendChar = nullptr;
    KyoFontSpacing* pFontSpacingList = nullptr;
    KyoGraphicsState* pKyoGraphicsStates = nullptr;
    float fUserDashPatterns[10][20] = {};
    float fLineWidth = 7.2f;
    float fLineSpacing = 120.0f;
    std::uint8_t cPerformPageCommands = 0;
    std::uint8_t cEraseAll = 0;  // 0 off, 1 looking for EXIT, 2 inside MCRO
    char cStoredHMI_String[20] = {};
    std::int32_t iActualSymbolSet = 0;  // number * 32 + letter - 64; 0 none
    std::uint8_t* pPathBuffer = nullptr;
    std::uint32_t iPathBufferUsed = 0;
    std::int32_t iSkipBytes = 0;  // binary PCL bytes still to pass, plus one
    char cCommandChar = 'R';
    std::uint8_t cTransparencyMode = 1;
    std::int32_t iColourModel = 0;
    std::int32_t iBlackIndex = -1;
    std::int32_t iWhiteIndex = -1;
    std::int32_t iIndex0Colour[3] = {};
    std::int32_t iCurrentColourIndex = -1;
    std::uint8_t cInvertText = 0;
    std::int32_t iRasterPresentation = 3;
    std::int32_t iRasterWidth = 0;
    std::int32_t iRasterHeight = 0;
    std::int32_t iSwissTypeface = 24580;
    std::int32_t iDutchTypeface = 25093;
    std::uint8_t cResFromPcl = 0;
    std::uint8_t cHpOzHmiMode = 1;
    std::uint32_t iDotResolution = 300;
    std::uint8_t cStoreFonts = 0;
    std::uint8_t cCompressFontsBySize = 0;
    std::int32_t iSourceTransparency = 0;
    std::int32_t iPatternTransparency = 0;
    std::uint8_t cIgnoreBottomMargin = 0;
    float fBottomMargin = 0.0f;
    float fFixedHMI = 0.0f;
    float fFixedVMI = 0.0f;
    std::uint8_t cSpacingAfterExit = 0;
    std::uint8_t cQueueDedicatedFrpoFile = 0;
    std::uint8_t cDontStoreMacros = 0;
    std::int32_t iPdf417ModuleValue = 18, iPdf417ErrorChoice = 1010, iPdf417Rows = -1, iPdf417Columns = -1;
    std::int32_t iPdf417AspectFirst = 1, iPdf417AspectSecond = 2, iPdf417Value7 = 3, iPdf417Switch9 = 0;
    std::int8_t cCcpyState = 0;  // 0 idle, 1 recording, 2 + n replaying
    KyoCcpyEntry* pCcpyList = nullptr;
    std::uint8_t cImagePixelEncoding = 0;
    std::int32_t iRvclRowRest = 0;
    std::int32_t iStapleSelection = 0;
    // Macro calls not yet ended, whatever the auto macro; a self-calling
    // macro stops at kKyoMaxCallNesting (full reset only, so that a reset
    // inside a macro cannot make a loop of it).
    std::int32_t iCallNesting = 0;
    // The macro calls this job has met (expanded, repeated, dropped or of no
    // macro) and the bytes their expansions queued. Nesting alone does not bound them: a macro that calls the one
    // below it eight times, nine deep, makes millions of calls from a few
    // hundred bytes. At a limit the expansion stops (full reset only, as the
    // nesting).
    std::uint32_t iMacroCalls = 0;
    std::uint64_t iMacroExpandedBytes = 0;
    std::uint32_t iMacroCallLimit = kMacroCallLimit;
    std::uint64_t iMacroByteLimit = 64ull << 20;
    std::uint8_t cMacroExpansionStopped = 0;  // the stop is logged once
    std::uint8_t cMacroNestingLogged = 0;     // so is the first call dropped for its depth
    // The files the job's commands are writing (macros, RWER, the JEIDA
    // block), each into its temporary file until it is closed; the handles
    // above and in the macro records are their streams.
    std::vector<FileReplacement> PendingFiles;
    // The kept-fonts file is read again at every stream initialisation: one
    // found missing is not looked for again at once.
    MissingFileMemo KeptFontsFileMissing;
    // So is a macro file that a CALL did not find: a macro called in a loop
    // looks for it at every call. Writing or removing a macro file forgets
    // them all.
    MissingFilesMemo<8> MacroFilesMissing;
};

// The emulation's state (emulations/emulation_state.h). It lives for one
// conversion: the first InitKYO of a conversion makes it on the defaults of
// its type, DestroyKYO at the end of the conversion releases it
// (KyoStateMade(), prescribe/prescribe_fields.h); while it is not made the
// emulation is absent.
extern EmulationStateOwner<KYO> KyoStateOwner;
inline KYO& Kyo() { return KyoStateOwner.Get(); }

// Makes the state when it is not made for this conversion and sets its full
// defaults; with full 1 the detailed reset follows.
void InitKYO(std::uint8_t full);
// The detailed reset; RES and JOBS run it with 0 (fonts and defined
// characters stay).
void InitKyoDetailled(std::uint8_t full);
// Frees what the emulation holds and resets it.
void ExitKYO();
// At the end of the conversion: ExitKYO once more while the emulation is on,
// then what the state holds is freed and the state released.
void DestroyKYO();
// Frees the carbon-copy list; the carbon-copy state becomes idle.
void DeleteCompleteCCPYstruct();

// The data reader in the chain of the emulations (buffer, capacity, the
// length the reader before left; the new length, 0 when the input is spent).
// The reader's descriptor, which the emulation stage drives the frame with.
const EmulationMember* KyoMember();
std::uint32_t GetNextKYO_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                      std::uint32_t length);
// One call's conversion (the reader's frame calls it with the data and the
// Outbuffer): in PCL mode the scan up to the next block start, in block mode
// one command. more: further input may follow the data, so a command they end
// inside of waits for it. Returns the bytes of data used; the first call after
// Init reads the start-up settings first.
std::uint32_t ConvertKyoData(std::span<const std::uint8_t> data, bool more, EmulationOutput& out);
// The start mark of a PRESCRIBE block, the command character between two '!'
// ("!R!"), while the emulation is on and its state is made; its length,
// 0 otherwise.
std::size_t PrescribeBlockStart(std::span<char, kBlockStartSize> mark);
// The PRESCRIBE switch and, while it is on, the emulation's settings.
void ReadKYOKeys(const char* section);
// Every key the emulation takes: its switch and scales in any section read as
// configuration, its settings in [PRESCRIBE].
std::span<const SectionKeyNames> KYOKeyNames();
// Writes the auto-macro number into the emulation's state file.
void StoreAMCRValueToFile();
// The auto-macro value, which the job driver stores at the end of the job.
std::int32_t KyoAutoMacroValue();

}  // namespace qor
