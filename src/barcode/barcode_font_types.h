// Which font selections are barcode fonts, and which bytes printed in them
// are barcode data.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor {

struct BarcodeTextRange {
    std::uint8_t first = 0;
    std::uint8_t last = 0;        // 0: no barcode font
    std::uint8_t lengthMode = 0;  // 1: the collected count goes with the text
    std::uint8_t ocrB = 0;        // the readable line defaults to OCR-B
};

// The range of a typeface; symbolSet is the slot's symbol-set text (the
// selection sequence) and the switches say which makers' fonts count.
BarcodeTextRange BarcodeRangeOf(std::uint32_t typeface, std::string_view symbolSet, bool wukFonts, bool hpusFonts);

}  // namespace qor
