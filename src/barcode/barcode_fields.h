// Fields of the parse record owned by the barcode engine.
#pragma once

#include <cstdint>
#include <cstdio>

#include "barcode/barcode_state.h"
#include "base/state_slice.h"
#include "io/font_selection_record.h"

namespace qor {

// One font selection recorded for the barcode-font analysis report.
struct BarcodeAnalyzeRecord {
    FontSelection Font;               // a copy of the slot's selection
    std::uint32_t Primary = 0;        // 1 the primary font (slot 1), 0 the secondary
    std::uint32_t SymbolSetOnly = 0;  // 1: a symbol-set selection alone, only its text is set
    std::uint32_t Mask = 0;           // the attributes the job had set (pcl_fields.h bits)
    BarcodeAnalyzeRecord* Next = nullptr;
};

// OMR settings for mail inserters (millimetres where a length).
struct OmrValuesRec {
    std::uint8_t OmrType = 0;       // inserter type 1 to 12, 0 none
    std::uint8_t OmrEnabled = 0;    // marks are drawn at each form feed
    std::int32_t OmrKernShift = 0;  // type 10: closing mark one step further out, alternating by set
    std::int32_t OmrMaxCollectPages = 0;
    std::int32_t OmrSequenceControl = 0;  // N: 0, 2, 4, 8, 16 or 32 sequence values
    std::int32_t OmrPagesInSet = 0;
    std::int32_t OmrPC = 0;      // page sequence counter
    std::int32_t OmrGC = 0;      // group sequence counter (type 3)
    std::int32_t OmrNextPC = 0;  // type 3: the page counter the next job starts from
    float OmrPosX = 0, OmrSecondRowOffset = 0, OmrPosY = 0;
    std::int32_t OmrAngle = 0;
    std::uint8_t OmrParity = 0;
    std::int32_t OmrEndOfSet = 0;  // 1 this page ends the set; n > 1: n - 1 pages later
    std::uint8_t OmrCollectJobs = 0;
    std::uint8_t OmrFrancotypNoStop = 0;
    std::FILE* OmrCounterFile = nullptr;  // open and locked from the key reading to the tear-down
    float OmrLineWidth = 0, OmrLineHeight = 0, OmrLineDistance = 0;
    std::int32_t OmrAddOnFeederBits = 0;
    std::uint8_t OmrAddMoveOut = 0, OmrCollectBar = 0, OmrPitneyReverse = 0, OmrPitneyFlipEocBoc = 0;
    std::int32_t OmrPrintOnPageSide = 0;  // 0 every page, 1 odd pages only, 2 even pages only
    std::int32_t OmrReadPageCounter = 0, OmrReadPageCounterSet = 0;
};

struct BarcodeParseFields : BarcodeParseShared {
    using Shared = BarcodeParseShared;
    OmrValuesRec OmrValues;
    BarcodeAnalyzeRecord* BarcodeAnalyzeList = nullptr;
    // One state per font file (barcode_font_downloads.h): 0 not sent in this
    // cycle, 1 sent, 2 sent while a macro was being defined.
    std::uint8_t FontDownloadStates[28] = {};
    std::int32_t BARCODE_ERRORHANDLER = 0;
    float BARCODESPOSTSCRIPTSCALEFACTOR = 0.0f;
    std::uint8_t BARCODESPSI_PRINTER = 0;
    char BARCODE_ERASESTARTSTOP[3] = {};
    float BARCODE_READABLETEXTMARGIN = 2.0f;
    float BARCODE_TEXTSIZECORRECTION = 0.0f;
    // The readable line may be wrapped in a temporary macro; the command
    // language clears it while it defines its page macro.
    std::uint8_t BarcodeTextMacroSwitch = 1;
};

inline BarcodeParseFields& BarcodeParse() { return *StateSlice<BarcodeParseFields>::fields; }

}  // namespace qor
