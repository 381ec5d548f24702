// The linear barcode engine: takes a linear request into the context, calls
// the symbology of its internal type, and draws the symbol that the
// symbology's encoder made as bars and cursor moves.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;
struct DataBuffer;

// The parameters of DruckeTovarinBarcode, in their order.
struct LinearRequest {
    std::uint32_t OutputMode = 1;
    Kind BarcodeType = Kind::kNone;
    char* Data = nullptr;  // changed in place
    float WideRatio = 0.0f;
    float BarHeight = 0.0f;    // mm
    float SymbolWidth = 0.0f;  // mm; 0: default by type
    std::uint32_t Direction = 0;
    std::uint32_t TextMode = 0;
    std::uint8_t TextFont = 0;
    std::uint8_t TextSize = 0;
    std::uint8_t TextInSlotFont = 0;
    std::uint8_t ShowStartStop = 0;
    std::uint8_t ShowCheckDigit = 0;
    std::uint8_t UsePresetWidths = 1;
    std::uint32_t DataLength = 0;  // 0: blanks stripped and measured
    std::uint8_t TextMacroFlag = 0;
    std::uint8_t LabelTerminator = 0;
    std::uint8_t AutoLengthAdjust = 0;
    float ReadableTextMargin = 0.0f;
    float TextSizeCorrection = 0.0f;
    std::uint32_t FontSlot = 0;
    std::uint32_t SlotFontSpacing = 0;
    float SlotFontPitch = 0.0f;
    float SlotFontHeight = 0.0f;
    std::uint32_t ErrorHandling = 0;
};

// Draws one linear symbol into the context's output list: the request is
// copied into the context, then the operation of the kind's row in the table
// of symbologies runs on it. The list, or null when the request stopped
// before drawing.
DataBuffer* DruckeTovarinBarcode(BCDefStruct& context, const LinearRequest& request);
// Puts an encoder's symbol into the context: data, kind drawn, elements, line.
void PutLinearSymbol(BCDefStruct& c, const LinearSymbol& symbol);
// Draws the context's element string as it stands.
void DrawLinearElements(BCDefStruct& c);
// Draws an encoder's symbol and, when neither the data (error e) nor the
// drawing met an error, its readable line; a data error becomes the request's.
void DrawLinearSymbol(BCDefStruct& c, const LinearSymbol& symbol, std::uint8_t e);
// The module width that fills the context's symbol width.
float CalculateStrokeWidthTovarinMode(const BCDefStruct& c);

}  // namespace qor
