// Fields of the parse record owned by the barcode engine.
#pragma once

#include <cstdint>
#include <cstdio>

#include "barcode/barcode_state.h"
#include "base/state_slice.h"

namespace qor {

// One font selection recorded for the barcode-font analysis report.
struct BarcodeAnalyzeRecord {
    BarcodeAnalyzeRecord* Next = nullptr;
};

// OMR settings for mail inserters (millimetres where a length).
struct OmrValuesRec {
    std::uint8_t InserterType = 0;
    std::uint8_t OmrOn = 0;
    std::int32_t ToggleBit = 0;
    std::int32_t MaxPagesCollected = 0;
    std::int32_t SequenceControl = 0;
    std::int32_t PC = 0;
    std::int32_t GC = 0;
    std::int32_t NextPageCounter = 0;
    float FirstPosition = 0, Offset = 0, SecondPosition = 0;
    std::int32_t Angle = 0;
    std::uint8_t Parity = 0;
    std::uint8_t CollectJobs = 0;
    std::uint8_t NoStop = 0;
    std::FILE* CounterFile = nullptr;
    float MarkWidth = 0, MarkHeight = 0, MarkDistance = 0;
    std::int32_t FeederBits = 0;
    std::uint8_t MoveOutBit = 0, CollectBit = 0, PitneyReverse = 0, PitneyFlip = 0;
    std::int32_t PageSide = 0;
    std::int32_t ReadPageCounterStart = 0, ReadPageCounter = 0;
    std::int32_t OmrPageCount = 0;
};

struct BarcodeParseFields : BarcodeParseShared {
    using Shared = BarcodeParseShared;
    OmrValuesRec OmrValues;
    BarcodeAnalyzeRecord* BarcodeAnalyzeList = nullptr;
    std::uint32_t BitmapFontsSent = 0;   // OCR and barcode font files sent in this cycle (one bit each)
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
