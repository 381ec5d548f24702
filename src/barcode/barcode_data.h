// The data and the readable line of a request's context, set or extended
// whole, bounded by their buffers. The symbologies rewrite both as they check
// and extend the data.
#pragma once

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_context.h"

namespace qor {

// The data as they stand, their length included.
inline std::string_view SymbolData(const BCDefStruct& c) { return std::string_view(c.BarcodeData, c.DataLength); }

// The data become text (which may lie in the data buffer itself); their
// length follows.
inline void SetBarcodeData(BCDefStruct& c, std::string_view text) {
    const std::size_t n = std::min(text.size(), kBarcodeDataSize - 1);
    if (n > 0) std::memmove(c.BarcodeData, text.data(), n);  // an empty view may hold no pointer
    c.BarcodeData[n] = '\0';
    c.DataLength = static_cast<std::uint32_t>(n);
}

inline void SetReadableText(BCDefStruct& c, std::string_view text) {
    const std::size_t n = std::min(text.size(), kReadableTextSize - 1);
    if (n > 0) std::memmove(c.ReadableText, text.data(), n);  // an empty view may hold no pointer
    c.ReadableText[n] = '\0';
}

inline void AppendReadableText(BCDefStruct& c, std::string_view text) {
    SetReadableText(c, std::string(c.ReadableText) + std::string(text));
}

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

// The ratio of wide to narrow elements that the two-width symbologies accept.
inline bool WideRatioInRange(float ratio) { return ratio >= 1.98f && ratio <= 3.01f; }

// Narrow and wide elements of a font's symbol, bars and spaces alike.
inline void SetNarrowWide(BCDefStruct& c, float narrow, float ratio) {
    c.WideRatio = ratio;
    for (float* widths : {c.BarWidths, c.SpaceWidths}) {
        widths[0] = narrow;
        widths[1] = narrow * ratio;
    }
}

}  // namespace qor
