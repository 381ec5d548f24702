// The human-readable line of a barcode: its font, size and place relative
// to the symbol, written as PCL text, an HP-GL/2 label macro or PostScript.
#pragma once

#include <cstdint>
#include <string_view>

#include "barcode/symbology_kind.h"

namespace qor {

struct BCDefStruct;

// Macro that holds the readable line while it prints.
constexpr std::uint32_t kReadableTextMacroId = 31745;

// The width in millimetres that the elements of a barcode type take.
float CalculateSpaceForLineDef(const BCDefStruct& c, Kind barcodeType, std::string_view elements);
// Sets the symbol width (widths preset), the line's height, offset, font and width.
void CalculateTextPosSize(BCDefStruct& c);
// Builds the line's font command and its width for the current height.
void GetTextSpace(BCDefStruct& c);
// Writes the line into the output list.
void AusgabeText(BCDefStruct& c);

// Character widths of the line's proportional fonts: entry i is the width of
// the character with the code i + 1 (readable_text_widths.cpp).
const std::int32_t* SpacingUnivers();
const std::int32_t* SpacingUniversCD();
const std::int32_t* SpacingUniversCDFett();
const std::int32_t* SpacingTimes();
const std::int32_t* SpacingOcrB();

}  // namespace qor
