// The one entry of the barcode library: a request becomes the printer
// commands of one symbol. Also the type-code table and the error mark.
#pragma once

#include <cstdint>
#include <string>

#include "barcode/barcode_context.h"

namespace qor {

struct DataBuffer;

// Draws the symbol that the request asks for; returns the output list (the
// caller writes and frees it), or null when nothing was produced.
DataBuffer* DruckeVelmoorBarcode(const BarcodeRequest& request);
// Draws the error mark for error e into the request's list; clears
// the error (the caller sets it back).
void BCError_Print(BCDefStruct& c, std::uint32_t e);

// What the type-code table says of a code.
struct BarcodeTypeInfo {
    bool known = false;
    std::string text;            // logged after "Barcode type:"
    Kind type = Kind::kNone;  // the linear kind (kNone: two-dimensional or the OMR strip)
};
// textOptions, barList and spaceList choose among the variants of a font.
BarcodeTypeInfo LookupBarcodeType(std::uint32_t code, float textOptions, const char* barList, const char* spaceList);

// The longest data of a linear symbol.
constexpr std::size_t kMaxLinearData = 69;

}  // namespace qor
