// What the rest of the program calls of the barcode engine.
#pragma once

namespace qor {

struct FontSelection;

// Draws the barcode text collected by the filter.
void ConvertBarcode();
// Clears one font selection.
FontSelection* EraseFonts(FontSelection* selection);
// Clears the OMR settings and closes an open counter file.
void InitOmrValues();
// Frees the barcode-font analysis list.
void FreeBarcodeAnalyzeList();

}  // namespace qor
