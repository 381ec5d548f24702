#include "barcode/font_text_decoders.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"

namespace qor {

namespace {

// The readable line of a decoded font text: Univers, upright medium.
void SetTextStyle() {
    BC().TextFont = 2;
    BC().TextSize = 1;
}

void ReplaceAll(char from, char to) {
    BCDefStruct& c = BC();
    std::replace(c.BarcodeData, c.BarcodeData + std::strlen(c.BarcodeData), from, to);
}

}  // namespace

void WUKYOffset(float y, int back) {
    if (y == 0.0f) return;
    const float v = back == 0 ? y : -y;
    AddToHeap(std::string("\x1b&a") + (v > 0 ? "+" : "") + FormatFixed(v, 2) + "V");
}

void DecodeWUK_3of9() {
    BCDefStruct& c = BC();
    const std::size_t n = std::strlen(c.BarcodeData);
    if (n > 0 && c.TextMode != 0 && (c.BarcodeData[0] == '(' || c.BarcodeData[0] == ')')) {
        c.TextMode = c.BarcodeData[0] == '(' ? 1 : 21;
        c.BarcodeData[0] = '*';
        c.BarcodeData[n - 1] = '*';
        c.ShowStartStop = 0;
    }
    c.DataLength = static_cast<std::uint32_t>(n);
    ReplaceAll('@', ' ');
    if (c.TextMode == 0) return;
    SetTextStyle();
    std::string_view text(c.BarcodeData);
    if (text.starts_with('*')) text.remove_prefix(1);
    if (text.ends_with('*')) text.remove_suffix(1);
    const std::string readable(text);
    std::strcpy(c.ReadableText, readable.c_str());
    std::strcpy(c.BarcodeData, readable.c_str());
}

void DecodeHP_3of9() {
    BCDefStruct& c = BC();
    if (c.DataLength != 0) c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    ReplaceAll('_', ' ');
}

void DecodeLexmark_3of9() { ReplaceAll('_', ' '); }

}  // namespace qor
