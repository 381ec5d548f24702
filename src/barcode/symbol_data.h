// Replacing the data and the readable line of the running request: bounded by
// their buffers, and safe when the new text lies inside the old one.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_context.h"

namespace qor {

inline std::string_view SymbolData() { return std::string_view(BC().BarcodeData, BC().DataLength); }

inline void SetSymbolData(std::string_view data) {
    BCDefStruct& c = BC();
    const std::size_t n = std::min(data.size(), kBarcodeDataSize - 1);
    std::memmove(c.BarcodeData, data.data(), n);
    c.BarcodeData[n] = '\0';
    c.DataLength = static_cast<std::uint32_t>(n);
}

inline void SetReadableText(std::string_view text) {
    BCDefStruct& c = BC();
    const std::size_t n = std::min(text.size(), kReadableTextSize - 1);
    std::memmove(c.ReadableText, text.data(), n);
    c.ReadableText[n] = '\0';
}

inline void AppendReadableText(std::string_view text) { SetReadableText(std::string(BC().ReadableText).append(text)); }

inline bool IsDigitByte(char c) { return c >= '0' && c <= '9'; }

inline bool AllDigits(std::string_view s) {
    return std::all_of(s.begin(), s.end(), [](char c) { return IsDigitByte(c); });
}

// The modulo-10 check digit with weights 3, 1, 3, ... from the rightmost
// digit (EAN/UPC, the 2 of 5 forms).
inline char Mod10Weighted31(std::string_view digits) {
    int sum = 0;
    int weight = 3;
    for (auto it = digits.rbegin(); it != digits.rend(); ++it) {
        if (IsDigitByte(*it)) sum += (*it - '0') * weight;
        weight = 4 - weight;
    }
    return static_cast<char>('0' + (10 - sum % 10) % 10);
}

}  // namespace qor
