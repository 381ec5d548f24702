// Fields of the parse record owned by the barcode engine.
#pragma once

#include <cstdint>
#include <cstdio>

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

struct BarcodeParseFields {
    OmrValuesRec OmrValues;
    BarcodeAnalyzeRecord* BarcodeAnalyzeList = nullptr;
    std::uint32_t BARCODEANALYZE = 0;
    // Barcode-font analysis of the font selections, per slot (0 secondary,
    // 1 primary): attribute mask (0x1 pitch, 0x2 height, 0x4 style, 0x8 stroke
    // weight, 0x10 spacing, 0x20 typeface, 0x40 symbol set only), the mark of a
    // selection begun, and the flag of a selection made since the last text byte.
    std::uint32_t BarcodeAnalyzeMask[2] = {};
    std::uint32_t BarcodeAnalyzeSelectionBegun[2] = {};
    std::uint32_t BarcodeAnalyzeSelectionMade = 0;
    BarcodeAnalyzeRecord* BarcodeAnalyzeFontRecord[2] = {};  // the record of each slot's font, when made
    std::uint32_t BitmapFontsSent = 0;   // OCR and barcode font files sent in this cycle (one bit each)
    std::int32_t BARCODE_ERRORHANDLER = 0;
    // The barcode engine's own copies of GL2GLUNKNOWNCMD2LABEL and GL2INITDTCHAR.
    std::uint8_t BC_GL2GLUNKNOWNCMD2LABEL = 0;
    std::uint8_t BC_GL2INITDTCHAR = 3;
    float BARCODESPOSTSCRIPTSCALEFACTOR = 0.0f;
    std::uint8_t BARCODESPSI_PRINTER = 0;
    char BARCODE_ERASESTARTSTOP[3] = {};
    float BARCODE_READABLETEXTMARGIN = 2.0f;
    float BARCODE_TEXTSIZECORRECTION = 0.0f;
};

inline BarcodeParseFields& BarcodeParse() { return *StateSlice<BarcodeParseFields>::fields; }

}  // namespace qor
