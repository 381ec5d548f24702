// The two-dimensional symbologies and the OMR strip that the front end
// dispatches to. Each works on the request's context it is handed
// (barcode_context.h); the linear ones are declared in their own headers.
#pragma once

#include <cstdint>

namespace qor {

struct BCDefStruct;

// Two-dimensional symbols and the OMR strip.
void PDF_417(BCDefStruct& c, char* data, std::uint32_t placement, std::uint32_t length);
void Datamatrix(BCDefStruct& c, char* data, std::uint32_t placement, std::uint32_t textCode, float barWidth,
                float spaceWidth, std::uint32_t length);
void Maxicode(BCDefStruct& c, char* data, float spaceWidth0, float spaceWidth1, std::uint32_t length, std::uint32_t outputMode);
std::uint8_t qr_code_model2(BCDefStruct& c, char* data, std::uint32_t length, std::uint32_t outputMode,
                            std::uint32_t level, std::uint32_t inputMode, std::uint32_t moduleSize,
                            std::uint8_t positive);
void BC_OMR(BCDefStruct& c, char* data, std::uint32_t placement, std::uint32_t length);

}  // namespace qor
