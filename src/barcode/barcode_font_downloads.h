// The font files that stand in for a printer's barcode, OCR and MICR fonts,
// the selections written in place of other makers' barcode fonts, and the
// escape text of a font selection.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

struct DataBuffer;
struct FontSelection;

// The font files, each with its download state (FontDownloadStates).
enum class FontFile : std::uint8_t {
    Kyo, Kyo1, OcrA1, OcrAu, OcrB, OcrBsc, UsCmc7, UsOcrA, UsOcrB1, UsOcrB2, UsOcrB3, UsTax, LineDraw, UsMicr,
    WukOcrB, WukOcrA, Euro, WukCmc7, WukMicr, ESymbols, Symbols, Bc39x4, Bc39x8, Upc4, Upc8, UspsZip, OcrABit,
    OcrBBit, Count
};
const char* FontFileName(FontFile file);
std::uint8_t& FontDownloadState(FontFile file);

// Reads a ".mac" file in front of the refeed chain, from the start-up
// directory and then the working directory; the head of the refeed chain,
// or null when downloads are off or the file is found in neither.
DataBuffer* FindAndReadMACFileToHeap(const char* fileName, const char* key);
// Queues the font file and the slot's selection behind it; 10 when the file
// was found, else result unchanged.
std::int32_t LoadFont(const char* fileName, std::int32_t result, std::uint8_t* state, std::int32_t slot);
// The escape text that selects the font in the slot (0 with ')', else '('):
// into destination (bounded by size), or onto the refeed chain when null.
void GenerateFontSeq(const FontSelection& font, std::int32_t slot, char* destination, std::size_t size);

// The font files and rewrites of TestBarcodeType for a font that is no
// barcode font; the result of TestBarcodeType.
std::int32_t FontFileOrRewrite(std::int32_t slot);
// The OCR-B font of the readable line, for a barcode font with a range:
// may send it and re-feed the selection (result 1, the range emptied).
std::int32_t OcrBReadableFont(std::int32_t slot, bool ocrBType, bool* rangeEmptied);

}  // namespace qor
