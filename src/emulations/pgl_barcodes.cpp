// The PGL BARCODE element: its lines set the symbology, direction, module
// widths, height, position and data; STOP writes the barcode request (a font
// selection of a barcode type code followed by the data) for the barcode
// engine behind the filter.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <initializer_list>
#include <string>
#include <string_view>

#include "barcode/symbology_table.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "emulations/pgl.h"
#include "io/pcl_writer.h"

namespace qor {

namespace bc = barcode_code;

namespace {

// What may follow the name on a type line and change its code: CD adds one, a plus sign adds the
// number behind it, and a letter after MSI picks another code.
enum class Variant : std::uint8_t { kNone, kCheckDigit, kAddOn, kMsi };

// One row of the type table. The code is the base that TypeLine adjusts by the variant before it
// stores it in BarTypeface.
struct BarcodeType {
    std::string_view name;  // upper case
    std::uint32_t code;
    Variant variant;
};

// Tested in this order, as prefixes without regard to case. PDF417 stands
// ahead of the "PDF" option lines, so that it is reached at all.
constexpr BarcodeType kTypes[] = {
    {"AUSTPOST", bc::kFcc37, Variant::kNone},
    {"CODABAR", bc::kCodabar, Variant::kCheckDigit},
    {"C3/9", bc::kCode39, Variant::kCheckDigit},
    {"CODE93", bc::kCode93, Variant::kNone},
    {"C128", bc::kCode128, Variant::kNone},
    {"EAN8", bc::kEan8, Variant::kAddOn},
    {"EAN13", bc::kEan13, Variant::kAddOn},
    {"I25GERMAN", bc::kLeitcode, Variant::kNone},
    {"I-2/5", bc::kInterleaved2of5, Variant::kCheckDigit},
    {"MATRIX", bc::kMatrix2of5, Variant::kCheckDigit},
    {"MSI", bc::kMsi, Variant::kMsi},
    {"PDF417", bc::kPdf417, Variant::kNone},
    {"UCC-128", bc::kUccCode128, Variant::kNone},
    {"UPC-A", bc::kUpcA, Variant::kAddOn},
    {"UPC-E", bc::kUpcE, Variant::kAddOn},
};

// Per type line: the narrow module width (mils), the ratio and the number of widths.
struct Modules {
    // Zero means that no width is known yet: TypeLine then skips ComputeWidths and leaves
    // BarWidths and SpaceWidths as they stand.
    float narrow = 0.0f;
    float ratio = 2.0f;
    std::uint32_t count = 2;
};

bool In(std::uint32_t code, std::initializer_list<std::uint32_t> codes) {
    for (const std::uint32_t c : codes) {
        if (c == code) return true;
    }
    return false;
}

// These codes get a list of four widths for bars and for spaces instead of a narrow and a wide
// one; TypeLine sets Modules::count from it.
bool FourWidths(std::uint32_t code) {
    return In(code, {bc::kCode128, bc::kCode128A, bc::kCode128B, bc::kCode128C2, bc::kUccCode128, bc::kEan128});
}

// The magnification codes: column 0 X1, 1 X1A, 2 X1B, 3 X1 with a point, 4-6 X2-X4.
void Magnify(std::uint32_t code, int column, Modules& m) {
    // Without a ratio the one already in m stays, which is 2.0 unless an earlier X item of the
    // same line changed it.
    const auto set = [&m](float narrow, float ratio = 0.0f) {
        m.narrow = narrow;
        if (ratio > 0.0f) m.ratio = ratio;
    };
    // A column without a case leaves m untouched, so an X item with no entry for the symbology
    // keeps the widths that were set before.
    if (In(code, {bc::kInterleaved2of5, bc::kLeitcode, bc::kIdentcode, bc::kMatrix2of5})) {
        switch (column) {
            case 0: set(13.8f, 3.0f); break;
            case 1: set(17.2f, 2.6f); break;
            case 2: set(13.8f); break;
            case 4: set(31.0f, 2.3f); break;
            case 5: set(44.8f, 2.5f); break;
            case 6: set(58.6f, 2.4f); break;
            default: break;
        }
    } else if (code == bc::kCode39) {
        switch (column) {
            case 0: set(13.8f, 3.0f); break;
            case 1: set(13.8f, 2.0f); break;
            case 2: set(13.8f, 2.5f); break;
            case 4: set(31.0f, 2.3f); break;
            case 5: set(44.8f, 2.5f); break;
            case 6: set(58.6f, 2.4f); break;
            default: break;
        }
    } else if (FourWidths(code) || In(code, {bc::kUsps25Digits10, bc::kCode93})) {
        switch (column) {
            case 0: set(13.8f); break;
            case 3: set(20.7f); break;
            case 4: set(27.3f); break;
            case 5: set(41.4f); break;
            case 6:
                if (code != bc::kCode128) set(55.2f);
                break;
            default: break;
        }
    } else if (code == bc::kCodabar) {
        if (column == 0) set(16.7f);
    } else if (In(code, {bc::kMsi, bc::kMsiCheck10, bc::kMsiCheck1010, bc::kMsiCheck1110})) {
        switch (column) {
            case 0: set(13.8f, 3.0f); break;
            case 4: set(20.7f, 2.5f); break;
            case 5: set(26.7f, 2.3f); break;
            case 6: set(34.5f, 2.3f); break;
            default: break;
        }
    }
}

void ComputeWidths(Modules m) {
    Printronix_PGLState& p = Printronix_PGL();
    if (p.BarcodeScaleFactor > 0.0f) m.narrow *= p.BarcodeScaleFactor;
    const std::int64_t w0 = SaturatingInt(std::lround(m.narrow / 1.63f));
    const std::int64_t r = SaturatingInt(m.ratio * 10.0f);
    // The ratio is held in tenths and the division drops the remainder: 27 with ratio 2.5 gives 27
    // * 25 / 10 = 67.
    const std::int64_t w1 = w0 * r / 10;
    const std::int64_t w2 = w1 + (w1 - w0), w3 = w2 + (w1 - w0);
    std::string text;
    PclWriter w(text);
    w.Number(w0).Byte(',').Number(w1);
    if (m.count == 4) w.Byte(',').Number(w2).Byte(',').Number(w3);
    p.BarWidths = text;
    p.SpaceWidths = text;
}

// XR (or XRD) with colon-separated widths, alternately bars and spaces.
void ExplicitWidths(const char* s) {
    Printronix_PGLState& p = Printronix_PGL();
    const bool dots = s[0] == 'D';
    if (dots) ++s;
    const float unit = dots ? 600.0f / static_cast<float>(p.DotHorDPI) : 600.0f / 72.0f;
    std::string lists[2];
    int which = 0;
    while (*s != '\0' && *s != ';') {
        const std::int32_t w = SaturatingInt(ts_atof(s) * unit * p.HorScale / 100.0f + 0.5f);
        std::string& list = lists[which];
        std::string item = list.empty() ? "" : ",";
        PclWriter(item).Number(w);
        // A width that would take its list past 99 characters is left out whole, so that no number
        // is cut in the middle.
        if (list.size() + item.size() <= 99) list += item;
        // The turn passes on even when a width was left out, so later widths keep their role as
        // bar or space.
        which ^= 1;
        while (*s != '\0' && *s != ';' && *s != ':') ++s;
        if (*s == ':') ++s;
    }
    p.BarWidths = lists[0];
    p.SpaceWidths = lists[1];
}

// Without a semicolon this gives the end of the text, which ends the loop in TypeLine.
const char* PastSemicolon(const char* s) {
    const char* semi = std::strchr(s, ';');
    return semi == nullptr ? s + std::strlen(s) : semi + 1;
}

// Units per inch of a row value: lines in scale mode 0, otherwise dots. TypeLine divides by it to
// reach decipoints.
float VerUnit() {
    const Printronix_PGLState& p = Printronix_PGL();
    return static_cast<float>(p.ScaleMode == 0 ? p.CharLPI : p.DotVerDPI);
}
float HorUnit() {
    const Printronix_PGLState& p = Printronix_PGL();
    return static_cast<float>(p.ScaleMode == 0 ? p.CharCPI : p.DotHorDPI);
}

// Reads the options behind each semicolon by their first letter; a later one overrides an earlier
// one. "PDF;A;N" leaves BarPValue 5, BarHValue 100 and the height at 80 percent. The height is
// scaled from what a type line has already set, so the options must come after it.
void PdfOptions(const char* line) {
    Printronix_PGLState& p = Printronix_PGL();
    p.BarPValue = 4;
    p.BarHValue = 103;
    for (const char* s = std::strchr(line, ';'); s != nullptr; s = std::strchr(s + 1, ';')) {
        const char* c = s + 1;
        while (*c == ' ') ++c;
        switch (UpperForNoCase(*c)) {
            case 'A':
                p.BarPValue = 5;
                p.BarHeight *= 0.8f;
                break;
            case 'B': p.BarHeight *= 0.8f; break;
            case 'N': case 'P': case 'Q': case 'R': case 'V': p.BarHValue = 100; break;
            case 'O': case 'X': p.BarHValue = 105; break;
            // A semicolon at the end of the line is no option; without this case it would set
            // BarPValue to 1.
            case '\0': break;
            default: p.BarPValue = 1; break;
        }
    }
}

// First finds the symbology, then walks the items behind the first semicolon until one is unknown
// or the column has been read. BarTypeface outlives the line, so a later line that names no type
// still sets items for the type chosen before; the module widths start afresh with each line.
void TypeLine(const char* line) {
    Printronix_PGLState& p = Printronix_PGL();
    Modules m;
    const char* s = line;
    // Measured once; a type whose first letter differs is passed over
    // without a compare, as most are for any line.
    const std::string_view text(line);
    const char first = text.empty() ? '\0' : UpperForNoCase(text[0]);
    for (const BarcodeType& t : kTypes) {
        if (t.name[0] != first || !StartsNoCase(text, t.name)) continue;
        const char* after = line + t.name.size();
        std::uint32_t code = t.code;
        switch (t.variant) {
            case Variant::kCheckDigit: code += static_cast<std::uint32_t>(PGL_CheckSum(after)); break;
            // "UPC-A+2" gives the code of UPC-A plus 2, so the add-on codes must follow their base
            // code at that distance.
            case Variant::kAddOn: code += static_cast<std::uint32_t>(PGL_AddON(after)); break;
            case Variant::kMsi: {
                while (*after == ' ') ++after;
                code = *after == 'A'   ? bc::kMsiCheck1010
                       : *after == 'B' ? bc::kMsiCheck1110
                       : *after == 'C' ? bc::kMsiCheck10
                                       : bc::kMsi;
                break;
            }
            case Variant::kNone: break;
        }
        p.BarTypeface = code;
        // The base code is compared, so these defaults hold with a check digit too. The narrow
        // width takes effect once an X item comes: if Magnify has no entry, 20.7 / 1.63 rounds to
        // 13 and the widths are "13,26".
        if (t.code == bc::kCode39) {
            p.BarHeight = p.VerScale * 0.0648f;
            m.narrow = 20.7f;
        } else if (t.code == bc::kInterleaved2of5) {
            p.BarWidths = "10,30";
            p.SpaceWidths = "10,30";
        }
        break;
    }
    if (p.BarTypeface == 0) return;
    // Asked of the stored code, so that it also holds when an earlier line chose the type.
    if (FourWidths(p.BarTypeface)) m.count = 4;
    s = std::strchr(s, ';');
    if (s == nullptr) return;
    ++s;
    bool rowTaken = false;
    // Set for the one item after a height, which is then held against data field, DARK and
    // position but not against direction, X or H.
    bool afterHeight = false;
    while (*s != '\0') {
        if (!afterHeight) {
            // The direction words count with their semicolon and in upper case, unlike the type
            // names.
            if (PglStartsWith(s, "CW;")) { p.BarRotation = 90; s = PastSemicolon(s); continue; }
            if (PglStartsWith(s, "CCW;") || PglStartsWith(s, "VSCAN;")) { p.BarRotation = 270; s = PastSemicolon(s); continue; }
            if (PglStartsWith(s, "INV;")) { p.BarRotation = 180; s = PastSemicolon(s); continue; }
            if (s[0] == 'X') {
                if (s[1] == 'R') {
                    ExplicitWidths(s + 2);
                } else {
                    // Column of Magnify: X1A gives 1, X1. gives 3, X3 gives 5; other digits stay
                    // at -1 and change nothing.
                    int column = -1;
                    if (s[1] == '1') column = s[2] == 'A' ? 1 : s[2] == 'B' ? 2 : s[2] == '.' ? 3 : 0;
                    else if (s[1] >= '2' && s[1] <= '4') column = s[1] - '2' + 4;
                    if (column >= 0) Magnify(p.BarTypeface, column, m);
                    if (column >= 0 && m.narrow > 0.0f) ComputeWidths(m);
                }
                s = PastSemicolon(s);
                continue;
            }
            if (s[0] == 'H') {
                // At most two digits count, in tenths of an inch (7.2 points); each unit behind
                // the point adds 0.18 points. "H08.25" is 57.6 + 4.5 = 62.1 points, halved at a
                // vertical scale of 50.
                char two[3] = {};
                for (int i = 0; i < 2 && s[1 + i] != '\0'; ++i) two[i] = s[1 + i];
                float height = static_cast<float>(ts_atoi(two)) * 7.2f;
                const char* semi = std::strchr(s, ';');
                const char* point = std::strchr(s, '.');
                // The point must lie inside this item; one in a later item, such as a position, is
                // not part of the height.
                if (point != nullptr && (semi == nullptr || point < semi)) {
                    const std::int32_t fraction = ts_atoi(point + 1);
                    if (fraction <= 99) height += static_cast<float>(fraction) * 0.18f;
                }
                if (p.VerScale != 100.0f) height *= p.VerScale / 100.0f;
                p.BarHeight = height;
                if (semi == nullptr) return;
                s = semi + 1;
                afterHeight = true;
                continue;
            }
        }
        afterHeight = false;
        if (s[0] == 'B' && s[1] == 'F') {
            const std::int32_t number = ts_atoi(s + 2);
            const char* semi = std::strchr(s, ';');
            const std::int32_t length = semi == nullptr ? 0 : ts_atoi(semi + 1);
            // The data come from the newest BF text of this number, cut to the length given behind
            // the semicolon. If there is none, BarData keeps what it had.
            const Printronix_PGL_DynamicField* d = number > 0 ? PglDynText(1, static_cast<std::uint32_t>(number)) : nullptr;
            if (d != nullptr && length > 0) {
                std::size_t n = std::min<std::size_t>(d->text.size(), static_cast<std::size_t>(length));
                // Holds the count at 254 or less for BarData.
                if (n > 255) n = 253;
                if (n > 254) n = 254;
                p.BarData = std::string_view(d->text.c_str(), n);
            }
            if (semi != nullptr) s = semi + 1;  // the length belongs to the item
            s = PastSemicolon(s);
            continue;
        }
        if (PglStartsWith(s, "DARK")) {
            s = PastSemicolon(s);
            continue;
        }
        // A leading digit lets a plain 0 pass, which the value test alone would refuse. The first
        // number is the row, the second the column.
        if ((s[0] >= '0' && s[0] <= '9') || ts_atof(s) != 0.0f) {
            const std::uint8_t vertical = rowTaken ? 0 : 1;
            const float value = PglPosValue(s, vertical);
            if (!rowTaken) {
                // Decipoints: 720 to the inch, with the scale in percent. A value of 2 at 6 lines
                // per inch and scale 100 gives 2 * 7.2 * 100 / 6 = 240.
                p.BarVerPos = value * 7.2f * p.VerScale / VerUnit();
                rowTaken = true;
                s = PastSemicolon(s);
                continue;
            }
            p.BarHorPos = value * 7.2f * p.HorScale / HorUnit();
            return;
        }
        return;
    }
}

}  // namespace

// The result is added to the base code, so the variant with a check digit must be the next code in
// the table.
std::int32_t PGL_CheckSum(const char* text) {
    while (*text == ' ') ++text;
    return StartsNoCase(text, "CD") ? 1 : 0;
}

std::int32_t PGL_AddON(const char* text) {
    while (*text == ' ') ++text;
    return *text == '+' ? ts_atoi(text + 1) : 0;
}

// Clears what the previous barcode left. With no type and no data, PglBarcodeStop writes nothing
// until the element's lines have set both.
void PglBarcodeKeyword() {
    Printronix_PGLState& p = Printronix_PGL();
    p.ElementMode = kPglBarcode;
    p.BarRotation = 0;
    p.BarHeight = 0.0f;
    p.BarWidths.clear();
    p.SpaceWidths.clear();
    p.BarTypeface = 0;
    p.BarData.clear();
    p.BarHValue = 0;
    p.BarPValue = 1;
    p.BarHorPos = 0.0f;
    p.BarVerPos = 0.0f;
}

// A line that opens with a text delimiter carries the data, one with PDF options adjusts the
// element, and the rest goes to TypeLine.
void PglBarcodeLine(const char* line) {
    Printronix_PGLState& p = Printronix_PGL();
    const std::string_view text(line);
    if (IsTextChar(static_cast<std::uint8_t>(line[0]))) {
        const char open = line[0];
        std::size_t n = 1;
        while (line[n] != '\0' && line[n] != open && static_cast<std::uint8_t>(line[n]) >= 0x20) ++n;
        // Text without its closing delimiter is taken up to 254 characters; longer text is dropped
        // and the earlier data stay.
        if (line[n] != open && n - 1 > 254) return;
        p.BarData = std::string_view(line + 1, n - 1);
        return;
    }
    // PDF417 begins with the same letters but names a type, so it must go on to TypeLine.
    if (StartsNoCase(text, "PDF") && !StartsNoCase(text, "PDF417")) {
        PdfOptions(line);
        return;
    }
    TypeLine(line);
}

// Writes cursor, direction, barcode font and data in that order, then sets the text font back. It
// changes the stored widths and height, so PglBarcodeKeyword must run before the next barcode.
void PglBarcodeStop(PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    if (p.BarTypeface == 0 || p.BarData.empty()) return;
    // The height goes out as a point size of t - height + o: 62.1 points give -48.1. Without a set
    // height, 12 points at scale 100 are used and o is 0, giving -12.
    float t = 0.0f, o = 14.0f;
    if (!p.BarWidths.empty()) p.BarWidths += "b";
    if (!p.SpaceWidths.empty()) p.SpaceWidths += "s";
    if (p.BarHeight <= 0.0f) {
        p.BarHeight = p.VerScale * 0.12f;
        o = 0.0f;
    }
    // A position of zero writes no move, and the barcode starts where the cursor stands. MaxVerPos
    // takes the position without VerMove.
    if (p.BarVerPos > 0.0f) {
        out.Pcl([&](PclFixedWriter& w) { w.Cursor().ToY(num::Fixed(static_cast<float>(p.VerMove) + p.BarVerPos, 1)); });
        if (p.BarVerPos > p.MaxVerPos) p.MaxVerPos = p.BarVerPos;
    }
    if (p.BarHorPos > 0.0f)
        out.Pcl([&](PclFixedWriter& w) { w.Cursor().ToX(num::Fixed(static_cast<float>(p.HorMove) + p.BarHorPos, 1)); });
    // Must come before the switch: rotation 270 turns BarPValue 4 into 5 there, and the sixth of
    // the height would be lost.
    if (p.BarPValue == 4) t = p.BarHeight / 6.0f;
    switch (p.BarRotation) {
        case 90: out.Pcl([](PclFixedWriter& w) { w.PrintDirection(90); }); break;
        case 270:
            out.Pcl([](PclFixedWriter& w) { w.PrintDirection(270); });
            if (p.BarPValue == 4) p.BarPValue = 5;
            break;
        default: {
            out.Pcl([](PclFixedWriter& w) { w.PrintDirection(0); });
            // Points to decipoints: 62.1 points at row position 240 reach down to 861. Rotated
            // barcodes count with their start position alone.
            const float bottom = p.BarHeight * 10.0f + p.BarVerPos;
            if (bottom > p.MaxVerPos) p.MaxVerPos = bottom;
            break;
        }
    }
    // The barcode font: its bar and space widths stand as its weight and style.
    out.Pcl([&](PclFixedWriter& w) {
        w.Font()
            .Spacing(p.BarPValue)
            .Pitch(p.BarHValue)
            .PointSize(num::Fixed(t - p.BarHeight + o, 1))
            .Raw(p.BarWidths.c_str())
            .Raw(p.SpaceWidths.c_str())
            .Typeface(p.BarTypeface);
    });
    out.Append(p.BarData.c_str());
    out.Pcl([&](PclFixedWriter& w) {
        // Without this, text after the barcode would still be set in the barcode font and
        // direction.
        w.SymbolSet(p.SymbolSet);
        w.Font().Spacing(kNoValue).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(4099);
        w.PrintDirection(kNoValue);
    });
}

}  // namespace qor
