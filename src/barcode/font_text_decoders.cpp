#include "barcode/font_text_decoders.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_output.h"
#include "base/bounded_text.h"

namespace qor {

namespace {

// The readable line of a decoded font text: Univers, upright medium.
void SetTextStyle(BCDefStruct& c) {
    c.TextFont = 2;
    c.TextSize = 1;
}

// A decoded text becomes the data and, when it fits, the readable line
// (else the line is left empty and the bounded copy logs it).
void SetDecoded(BCDefStruct& c, const std::string& text) {
    SetBarcodeData(c, text);
    strcpy_s(c.ReadableText, kReadableTextSize, text.c_str());
}

// Decoded results stop where the work area of the font texts ends.
constexpr std::size_t kMaxDecoded = 20004;

// The text of the maker's Industrial and Matrix 2 of 5 and MSI fonts: 'A'
// and 'a' start it, 'B' and 'b' (or a byte of 128 or more) end it. A start
// character can ask for the readable line set into the bars.
void DecodeStartStopText(BCDefStruct& c) {
    std::string out;
    for (const char* p = c.BarcodeData; *p != '\0' && out.size() < kMaxDecoded; ++p) {
        const auto b = static_cast<unsigned char>(*p);
        if (b >= 128 || b == 'B' || b == 'b') break;
        if (b == 'A' || b == 'a') {
            if (c.TextMode == 1 && c.DrawnType == Kind::kMatrix2of5 && b == 'a') c.TextMode = 21;
            if (c.TextMode == 1 && c.BarcodeType == Kind::kWuk10751 && b == 'A') c.TextMode = 11;
            continue;
        }
        out += static_cast<char>(b);
    }
    SetDecoded(c, out);
    SetTextStyle(c);
}

void ReplaceAll(BCDefStruct& c, char from, char to) {
    std::replace(c.BarcodeData, c.BarcodeData + std::strlen(c.BarcodeData), from, to);
}

}  // namespace

void WUKYOffset(BCDefStruct& c, float y, int back) {
    if (y == 0.0f) return;
    const float v = back == 0 ? y : -y;
    // Zero and less move to the value as written (a negative one up).
    AddPcl(c, [&](PclFixedWriter& w) {
        auto move = w.Cursor();
        v > 0 ? move.Down(Decimals(v, 2)) : move.ToY(Decimals(v, 2));
    });
}

void WUKYOffsetBack(BCDefStruct& c, float y) {
    const std::uint8_t error = c.ErrorCode;
    if (error != 1) c.ErrorCode = 0;
    WUKYOffset(c, y, 1);
    c.ErrorCode = error;
}

void DecodeWUK_3of9(BCDefStruct& c) {
    const std::size_t n = std::strlen(c.BarcodeData);
    if (n > 0 && c.TextMode != 0 && (c.BarcodeData[0] == '(' || c.BarcodeData[0] == ')')) {
        c.TextMode = c.BarcodeData[0] == '(' ? 1 : 21;
        c.BarcodeData[0] = '*';
        c.BarcodeData[n - 1] = '*';
        c.ShowStartStop = 0;
    }
    c.DataLength = static_cast<std::uint32_t>(n);
    ReplaceAll(c, '@', ' ');
    if (c.TextMode == 0) return;
    SetTextStyle(c);
    std::string_view text(c.BarcodeData);
    if (text.starts_with('*')) text.remove_prefix(1);
    if (text.ends_with('*')) text.remove_suffix(1);
    const std::string readable(text);
    std::strcpy(c.ReadableText, readable.c_str());
    std::strcpy(c.BarcodeData, readable.c_str());
}

void DecodeHP_3of9(BCDefStruct& c) {
    if (c.DataLength != 0) c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    ReplaceAll(c, '_', ' ');
}

void DecodeLexmark_3of9(BCDefStruct& c) { ReplaceAll(c, '_', ' '); }

void DecodeWUK_9of3(BCDefStruct& c) {
    ReplaceAll(c, '@', ' ');
    if (c.DataLength == 0) c.DataLength = static_cast<std::uint32_t>(std::strlen(c.BarcodeData));
    std::string d(c.BarcodeData, std::min<std::size_t>(c.DataLength, kBarcodeDataSize - 1));
    if (!d.empty() && d.front() == '(') d.erase(0, 1);
    if (!d.empty() && d.back() == ')') d.pop_back();
    // The font's own two check characters: the engine adds its own.
    if (d.size() > 1) d.resize(d.size() - 2);
    if (d.find_first_of("abhl") != std::string::npos) {
        c.DrawnType = Kind::kCode93Check;
        std::string out;
        for (std::size_t i = 0; i < d.size(); ++i) {
            const char shift = d[i];
            if (std::strchr("abhl", shift) == nullptr || i + 1 >= d.size()) {
                out += shift;
                continue;
            }
            const int f = static_cast<unsigned char>(d[i + 1]);
            int v = 0;
            bool shifted = true;
            switch (shift) {
                case 'a': v = f - 64; break;
                case 'h': v = f + 32; break;
                case 'l': v = f - 65; break;
                default:  // 'b'
                    if (f <= 'E') v = f - 38;
                    else if (f <= 'J') v = f - 11;
                    else if (f <= 'O') v = f + 16;
                    else if (f <= 'T') v = f + 43;
                    else if (f == 'V') v = '@';
                    else if (f == 'W') v = '`';
                    else shifted = false;
                    break;
            }
            if (!shifted) {
                out += shift;  // no shifted character: the 'b' stays
                continue;
            }
            out += static_cast<char>(static_cast<unsigned char>(v));
            ++i;
        }
        d = out;
    }
    SetTextStyle(c);
    SetDecoded(c, d);
}

void DecodeWUK_2of5(BCDefStruct& c) {
    std::string out;
    for (const char* p = c.BarcodeData; *p != '\0' && out.size() < kMaxDecoded; ++p) {
        const int b = static_cast<unsigned char>(*p);
        if (b == '#' || b == '$') continue;
        const int pair = b - 40;
        if (pair >= 0 && pair <= 99) {
            out += static_cast<char>('0' + pair / 10);
            out += static_cast<char>('0' + pair % 10);
        } else {
            out += ' ';
        }
    }
    SetDecoded(c, out);
    SetTextStyle(c);
}

void DecodeHP_2of5(BCDefStruct& c) {
    std::string out;
    for (const char* p = c.BarcodeData; *p != '\0' && out.size() < kMaxDecoded; ++p) {
        const int b = static_cast<unsigned char>(*p);
        if (b == 171 || b == 172) continue;
        int pair = -1;
        if (b >= 33 && b <= 122) pair = b - 33;
        if (b >= 161 && b <= 170) pair = b - 71;
        if (pair >= 0) {
            out += static_cast<char>('0' + pair / 10);
            out += static_cast<char>('0' + pair % 10);
        } else {
            out += ' ';
        }
    }
    SetDecoded(c, out);
    SetTextStyle(c);
}

void DecodeWUK_2of5ind(BCDefStruct& c) { DecodeStartStopText(c); }

void DecodeWUK_MSI(BCDefStruct& c) { DecodeStartStopText(c); }

}  // namespace qor
