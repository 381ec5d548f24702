// What the rest of the program calls of the barcode engine.
#pragma once

#include <cstdint>

#include "barcode/barcode_state.h"

namespace qor {

struct FontSelection;
struct BarcodeAnalyzeRecord;
struct ParseStructRec;

// Draws the barcode text collected by the filter.
void ConvertBarcode();
// Clears one font selection.
FontSelection* EraseFonts(FontSelection* selection);
// Clears the OMR settings and closes an open counter file.
void InitOmrValues();
// The end of a conversion that collects OMR jobs: the next counter value is
// written to the counter file, which is closed.
void WriteOmrCounterFile();
// Writes the OMR marks of the page that the coming form feed ends.
void DoOMRBarcode();
// True while OMR marks are drawn at each form feed.
bool OmrMarksOn();
// Frees the barcode-font analysis list.
void FreeBarcodeAnalyzeList();
// Records the current primary and secondary font selections for the
// barcode-font analysis; returns its argument.
ParseStructRec* barcodeanalyze_check_and_add_selection_seq(ParseStructRec* parse);

// Starts a page of the barcode-font analysis report; returns its argument.
BarcodeAnalyzeRecord* BC_Analyze_Headline(BarcodeAnalyzeRecord* record);
// Writes the report line of one record; 1 when a line was written.
int barcodeanalyze_renderline(BarcodeAnalyzeRecord* record);
// Sends a macro or font file as job output; non-zero when it was read. state
// becomes 2 inside a macro, else 1; id above 0 is written as ESC & f id Y first.
int LoadFont2(const char* fileName, std::uint8_t* state, std::int32_t id);
// Sends the bitmapped OCR-A (ESC ( 0 O) or OCR-B (1 O) font, and the Code 39
// (0 Y), EAN/UPC (8 Y) and ZIP (15 Y) fonts named by the O or Y value of the
// collected sequence, each once per cycle (a load inside a macro does not
// count, so the file is sent again later).
void LoadOcrFontBitmapped();
void Load39EANFontBitmapped();
// Decides whether the font slot (0 secondary, 1 primary) names a barcode
// typeface and sets BarcodeFirstChar and BarcodeLastChar (last 0: none).
// Returns 1 when it took the selection over, 10 when it downloaded a font
// and fed the selection again, else 0.
std::int32_t TestBarcodeType(ParseStructRec* state, std::int32_t slot);

// What the filter reads and sets of the engine's state.
inline std::uint32_t BarcodeAnalyzeMode() { return BarcodeShared().BARCODEANALYZE; }
std::int32_t OmrPageSide();
// A job of an OMR mail run that starts on a front side counts a page more.
void RaiseOmrReadPageCounter();
void SetOmrEndOfSet(std::int32_t count);
// The engine's own copies of the filter's HP-GL/2 label settings.
inline void SetBarcodeGl2UnknownToLabel(std::uint8_t on) { BarcodeShared().BC_GL2GLUNKNOWNCMD2LABEL = on; }
inline void SetBarcodeGl2LabelTerminator(std::uint8_t code) { BarcodeShared().BC_GL2INITDTCHAR = code; }
void SetBarcodeTextMacroSwitch(std::uint8_t on);

}  // namespace qor
