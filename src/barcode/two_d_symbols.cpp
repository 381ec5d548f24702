// PDF417 and QR Code on a request's context: their encoders and drawing
// steps (pdf417.h, qr_code.h) drawn through the request's drawer.
#include <cstring>
#include <string_view>

#include "barcode/barcode_context.h"
#include "barcode/barcode_workspace.h"
#include "barcode/module_drawer.h"
#include "barcode/pdf417.h"
#include "barcode/qr_code.h"
#include "barcode/symbologies.h"

namespace qor {

namespace {

std::span<const std::uint8_t> DataBytes(const char* data, std::uint32_t length) {
    return {reinterpret_cast<const std::uint8_t*>(data), length};
}

}  // namespace

void PDF_417(BCDefStruct& c, char* data, std::uint32_t level, std::uint32_t length) {
    c.ErrorCode = 0;
    std::uint8_t error = 0;
    DrawTwoDimensionalSymbol(c, [&](auto& d) {
        error = Pdf417Print(DataBytes(data, length), level, c.BarWidths, c.SpaceWidths, d);
    });
    if (error != 0) c.ErrorCode = error;
}

std::uint8_t qr_code_model2(BCDefStruct& c, char* data, std::uint32_t length, std::uint32_t, std::uint32_t level,
                            std::uint32_t inputMode, std::uint32_t moduleSize, std::uint8_t inverse) {
    // A request's length 0 means "measure the text", as for every other symbol.
    if (length == 0 && data != nullptr) length = static_cast<std::uint32_t>(std::strlen(data));
    std::uint8_t error = 0;
    QrSymbol& symbol = c.Work->qrSymbol;
    DrawTwoDimensionalSymbol(c, [&](auto& d) {
        error = QrPrint(symbol, DataBytes(data, length), level, inputMode, moduleSize, inverse != 0, d);
    });
    return error;
}

}  // namespace qor
