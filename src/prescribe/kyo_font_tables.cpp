// The printer's resident fonts by number (FONT n and the commands that name a
// font number): each number's PCL selection, pitch or height, HMI and line
// spacing, and whether it prints across the page.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/log.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_layout.h"

namespace qor {

namespace {

enum class Face : std::uint8_t { Fixed, Dutch, Swiss };

// A row of the font-number table. A fixed-pitch row's format takes ESC for
// each %c and, for its %.2f, the pitch and then the HMI; a row that writes its
// pitch literally has one %.2f, the HMI, or none. A proportional row's format
// takes the height for %.2f and the configured typeface for %i.
struct FontRow {
    std::uint16_t numbers[4];
    const char* format;
    Face face;
    float pitchOrHeight;  // characters per inch, or points, at 100 %
    float hmi;            // 1/120 inch at 100 %; 0 none
    float lineSpacing;    // 1/720 inch
};

// clang-format off
constexpr FontRow kFontRows[] = {
    {{1, 17},      "%c(sp%.2fhsb4099T%c&k%.2fH",        Face::Fixed, 10.0f,  12.0f,     120},
    {{18, 37},     "%c(sp%.2fh1sb4099T%c&k%.2fH",       Face::Fixed, 10.0f,  12.0f,     120},
    {{38, 67},     "%c(sp%.2fhs3b4099T%c&k%.2fH",       Face::Fixed, 10.0f,  12.0f,     120},
    {{39, 68},     "%c(sp%.2fh1s3b4099T%c&k%.2fH",      Face::Fixed, 10.0f,  12.0f,     120},
    {{6, 23},      "%c(sp%.2fhsb8T%c&k%.2fH",           Face::Fixed, 12.0f,  10.0f,     98},
    {{24, 44},     "%c(sp%.2fh1sb8T%c&k%.2fH",          Face::Fixed, 12.0f,  10.0f,     98},
    {{45, 71},     "%c(sp%.2fhs3b8T%c&k%.2fH",          Face::Fixed, 12.0f,  10.0f,     98},
    {{46, 72},     "%c(sp%.2fh1s3b8T%c&k%.2fH",         Face::Fixed, 12.0f,  10.0f,     98},
    {{7, 25},      "%c(sp%.2fhsb8T%c&k%.2fH",           Face::Fixed, 16.67f, 7.2f,      120},
    {{47},         "%c(sp%.2fh1sb8T%c&k%.2fH",          Face::Fixed, 16.67f, 7.19856f,  120},
    {{48, 73},     "%c(sp%.2fhs3b8T%c&k%.2fH",          Face::Fixed, 16.67f, 7.19856f,  120},
    {{49},         "%c(sp%.2fh1s3b8T%c&k%.2fH",         Face::Fixed, 16.67f, 7.19856f,  120},
    {{8, 26},      "%c(sp%.2fhsb4102T%c&k%.2fH",        Face::Fixed, 12.0f,  10.0f,     120},
    {{27, 50},     "%c(sp%.2fh1sb4102T%c&k%.2fH",       Face::Fixed, 12.0f,  10.0f,     120},
    {{9, 28},      "%c(sp%.2fhs3b4102T%c&k%.2fH",       Face::Fixed, 12.0f,  10.0f,     120},
    {{51, 79},     "%c(sp%.2fh1s3b4102T%c&k%.2fH",      Face::Fixed, 12.0f,  10.0f,     120},
    {{15, 34, 88}, "%c(sp16.67h8.6vsb4102T%c&k%.2fH",   Face::Fixed, 16.67f, 7.19856f,  90},
    {{35, 61},     "%c(sp16.6h1sb4102T%c&k%.2fH",       Face::Fixed, 16.67f, 7.19856f,  90},
    {{62, 76},     "%c(sp16.6hs3b4102T%c&k%.2fH",       Face::Fixed, 16.67f, 7.19856f,  90},
    {{63, 77},     "%c(sp16.6h1s3b4102T%c&k%.2fH",      Face::Fixed, 16.67f, 7.19856f,  90},
    {{16, 36},     "%c(sp%.2fhsb4102T%c&k%.2fH",        Face::Fixed, 21.4f,  5.7142f,   80},
    {{64},         "%c(sp%.2fh1sb4102T%c&k%.2fH",       Face::Fixed, 21.43f, 5.6f,      80},
    {{65, 78},     "%c(sp%.2fhs3b4102T%c&k%.2fH",       Face::Fixed, 21.43f, 5.6f,      80},
    {{66},         "%c(sp%.2fh1s3b4102T%c&k%.2fH",      Face::Fixed, 21.43f, 5.6f,      80},
    {{731, 733},   "%c(0O%c(sp10hsb104T%c&k%.2fH",      Face::Fixed, 9.38f,  12.0f,     120},
    {{732, 734},   "%c(0O%c(sp10hsb104T%c&k%.2fH",      Face::Fixed, 10.0f,  12.0f,     120},
    {{735, 736, 737, 738}, "%c(1O%c(sp10hsb110T%c&k%.2fH", Face::Fixed, 10.0f, 12.0f,     120},
    {{110},        "%c(0Q%c(sp8h8.4vsbT",               Face::Fixed, 10.0f,  0.0f,      120},
    {{2, 19},      "%c(s1p%.2fvsb%iT",                  Face::Dutch, 10.0f,  0.0f,      100},
    {{3, 20},      "%c(s1p%.2fv1sb%iT",                 Face::Dutch, 10.0f,  0.0f,      100},
    {{4, 21},      "%c(s1p%.2fvs3b%iT",                 Face::Dutch, 10.0f,  0.0f,      100},
    {{40, 69},     "%c(s1p%.2fvs3b%iT",                 Face::Dutch, 10.0f,  0.0f,      100},
    {{5, 22},      "%c(s1p%.2fvsb%iT",                  Face::Dutch, 8.0f,   0.0f,      80},
    {{41},         "%c(s1p%.2fv1sb%iT",                 Face::Dutch, 7.5f,   0.0f,      80},
    {{42, 70},     "%c(s1p%.2fvs3b%iT",                 Face::Dutch, 7.5f,   0.0f,      80},
    {{43},         "%c(s1p%.2fv1s3b%iT",                Face::Dutch, 7.5f,   0.0f,      80},
    {{10, 29},     "%c(s1p%.2fvs3b%iT",                 Face::Swiss, 14.5f,  0.0f,      140},
    {{52},         "%c(s1p%.2fv1s3b%iT",                Face::Swiss, 14.0f,  0.0f,      140},
    {{11, 30},     "%c(s1p%.2fvs3b%iT",                 Face::Swiss, 12.0f,  0.0f,      120},
    {{53},         "%c(s1p%.2fv1s3b%iT",                Face::Swiss, 12.0f,  0.0f,      120},
    {{12, 31},     "%c(s1p%.2fvs3b%iT",                 Face::Swiss, 10.0f,  0.0f,      100},
    {{54},         "%c(s1p%.2fv1s3b%iT",                Face::Swiss, 10.0f,  0.0f,      100},
    {{13, 32},     "%c(s1p%.2fvsb%iT",                  Face::Swiss, 7.5f,   0.0f,      80},
    {{55},         "%c(s1p%.2fv1sb%iT",                 Face::Swiss, 7.5f,   0.0f,      80},
    {{56, 74},     "%c(s1p%.2fvsb%iT",                  Face::Swiss, 7.5f,   0.0f,      80},
    {{57},         "%c(s1p%.2fv1s3b%iT",                Face::Swiss, 7.5f,   0.0f,      80},
    {{14, 33},     "%c(s1p%.2fvsb%iT",                  Face::Swiss, 6.0f,   0.0f,      60},
    {{58},         "%c(s1p%.2fv1sb%iT",                 Face::Swiss, 6.0f,   0.0f,      60},
    {{59, 75},     "%c(s1p%.2fvs3b%iT",                 Face::Swiss, 6.0f,   0.0f,      60},
    {{60},         "%c(s1p%.2fv1s3b%iT",                Face::Swiss, 6.0f,   0.0f,      60},
};
// clang-format on
static_assert(std::size(kFontRows) == 50);

const FontRow* FindRow(std::uint32_t number) {
    if (number == 0 || number > 738) return nullptr;
    for (const FontRow& row : kFontRows)
        for (const std::uint16_t n : row.numbers)
            if (n == number) return &row;
    return nullptr;
}

bool Landscape(std::uint32_t n) {
    return (n >= 17 && n <= 34) || n == 36 || (n >= 67 && n <= 79) || n == 731 || n == 732 || n == 735 || n == 736;
}

// The row's format with ESC for each %c, the values in turn for each %.2f and
// the typeface for %i.
std::string Expand(const char* format, std::initializer_list<float> values, std::int32_t typeface) {
    std::string text;
    auto value = values.begin();
    for (const char* p = format; *p != '\0'; ++p) {
        if (p[0] == '%' && p[1] == 'c') {
            text += '\x1b';
            ++p;
        } else if (p[0] == '%' && p[1] == 'i') {
            text += std::to_string(typeface);
            ++p;
        } else if (std::strncmp(p, "%.2f", 4) == 0) {
            AppendFormat(text, "%.2f", value != values.end() ? static_cast<double>(*value++) : 0.0);
            p += 3;
        } else {
            text += *p;
        }
    }
    return text;
}

int FloatsIn(const char* format) {
    int n = 0;
    for (const char* p = std::strstr(format, "%.2f"); p != nullptr; p = std::strstr(p + 4, "%.2f")) ++n;
    return n;
}

// Copies the text into a buffer of the size, cut to fit (logged).
void CopyCut(char* to, std::uint32_t size, const std::string& text) {
    if (to == nullptr || size == 0) return;
    std::size_t n = text.size();
    if (n + 1 > size) {
        LogF(10, "Kyo font selection cut to %u bytes", size - 1);
        n = size - 1;
    }
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

}  // namespace

float GetBitMapFontSelectionSeq(std::uint8_t mode, std::uint32_t number, char* selection, std::uint32_t selectionSize,
                                char* direction, std::uint32_t directionSize, std::uint32_t* orientation,
                                std::uint8_t update) {
    KYO& k = Kyo();
    if (mode == kKyoFontTexts) {
        CopyCut(selection, selectionSize, "");
        CopyCut(direction, directionSize, "");
        if (orientation != nullptr) *orientation = 0;
    }
    const FontRow* row = FindRow(number);
    if (row == nullptr) return 0.0f;
    // A scale of 0 or below cannot come from the settings; it would divide by zero.
    const float s = k.fXScalePercent > 0.0f ? k.fXScalePercent / 100.0f : 1.0f;
    const bool fixed = row->face == Face::Fixed;
    const float pitch = fixed ? row->pitchOrHeight / s : 0.0f;
    const float height = fixed ? 0.0f : row->pitchOrHeight * s;
    if (mode != kKyoFontTexts) return fixed ? -pitch : height;

    std::string text;
    if (fixed) {
        const float hmi = row->hmi * s;
        const int floats = FloatsIn(row->format);
        text = floats == 2 ? Expand(row->format, {pitch, hmi}, 0)
             : floats == 1 ? Expand(row->format, {hmi}, 0)
                           : Expand(row->format, {}, 0);
    } else {
        text = Expand(row->format, {height}, row->face == Face::Dutch ? k.iDutchTypeface : k.iSwissTypeface);
        if ((number == 11 || number == 30) && (k.iFontModeFlags & 1) != 0)
            AppendFormat(text, "\x1b&k%.2fH", static_cast<double>(k.fXScalePercent * 0.06f));
    }
    if (update == 1) {
        k.cActualFont_FSET_String[0] = '\0';
        k.iActualFontNumber = static_cast<std::int32_t>(number);
        k.fActualFontPitch = pitch;
        if ((k.iFontModeFlags & 2) != 0) k.fLineSpacing = MyZoom(row->lineSpacing, 1);
    }
    AppendFormat(text, "\x1b&l%.2fC", static_cast<double>(k.fLineSpacing * 48.0f / 720.0f));
    if (k.iActualSymbolSet > 0) {
        std::string set;
        AppendFormat(set, "\x1b(%u%c", static_cast<unsigned>(k.iActualSymbolSet / 32),
                     static_cast<char>(k.iActualSymbolSet % 32 + 64));
        text.insert(0, set);
    }
    const bool landscape = Landscape(number);
    if (orientation != nullptr) *orientation = landscape ? 3 : 0;
    if (update == 1) {
        if ((k.iFontModeFlags & 8) != 0) {
            std::string turn;
            SetKyoOrientation(landscape ? 90 : 0, turn);
            CopyCut(direction, directionSize, turn);
        }
        AddCpiLineSpacing(text);
    }
    CopyCut(selection, selectionSize, text);
    return pitch;
}

}  // namespace qor
