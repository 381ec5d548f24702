// The Printronix VGL emulation: VGL form data (commands of a command
// character, a letter and fixed-width fields, and runs of text) become PCL 5
// with HP-GL/2 labels. One call converts one command or one text run; commands
// without output are passed over within the same call.
#include "emulations/vgl.h"

#include <cstring>
#include <string_view>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "base/text_helpers.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "config/subsystem_table.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "emulations/emulation_readers.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr char kSection[] = "PRINTRONIX";
// A text run longer than this is printed in pieces, so that one pass's
// output always fits the Outbuffer.
constexpr std::uint32_t kMaxTextRun = 12000;

std::uint8_t* VglSwitch() { return &EmulationsParse().PRINTRONIXEMULATION_VGL; }

bool IsBlankOrLineEnd(std::uint8_t b) { return b == '\r' || b == '\n' || b == ' '; }
bool IsDigit(std::uint8_t b) { return b >= '0' && b <= '9'; }

// The integer of count bytes, read as ts_atoi reads a text.
std::int32_t Digits(const std::uint8_t* p, std::uint32_t count) {
    char field[8] = {};
    std::memcpy(field, p, count);
    return ts_atoi(field);
}

VglPass Missing(const VglCursor& c) { return c.more ? VglPass::kNeedMore : VglPass::kUnknown; }

// Whether the data end so close behind a command of width bytes that a ^-
// after it could still be coming.
bool TrailCut(const VglCursor& c, std::uint32_t width) {
    if (!c.more) return false;
    if (c.Left() <= width) return true;
    return c.Left() == width + 1 && c.At(width) == Printronix_VGL().CommandChar;
}

// Consumes a command character and minus sign that follow.
void SkipCaretMinus(VglCursor& c) {
    if (c.Left() >= 2 && c.At(0) == Printronix_VGL().CommandChar && c.At(1) == '-') c.pos += 2;
}

void ReadSettings() {
    Printronix_VGLState& v = Printronix_VGL();
    v.FirstCall = 3;
    if (Command_FileName.empty()) return;
    char value[510];
    GetIniSetting(1, Command_FileName.c_str(), kSection, "PR_HORSCALE", value, sizeof value);
    if (value[0] != '\0') v.HorScale = ts_atof(value);
    GetIniSetting(1, Command_FileName.c_str(), kSection, "PR_VERSCALE", value, sizeof value);
    if (value[0] != '\0') v.VerScale = ts_atof(value);
    GetIniSetting(1, Command_FileName.c_str(), kSection, "PR_PAGEINIT", value, sizeof value);
    ConvertFromHexToAscii(1, value);
    v.PageInit = value;
    GetIniSetting(1, Command_FileName.c_str(), kSection, "VGL_STD_FONTTYPE", value, sizeof value);
    if (ts_atoi(value) > 0) v.StdTypeface = v.Typeface = static_cast<std::uint32_t>(ts_atoi(value));
    GetIniSetting(1, Command_FileName.c_str(), kSection, "VGL_STD_FONTSTROKE", value, sizeof value);
    v.StrokeWeight = ts_atoi(value);
}

// A font key of ^SM, hex escapes turned into bytes; empty when not set.
std::string FontKey(const std::string& key) {
    if (Command_FileName.empty()) return {};
    char value[510];
    GetIniSetting(1, Command_FileName.c_str(), kSection, key.c_str(), value, sizeof value);
    ConvertFromHexToAscii(1, value);
    return value;
}

// A text run: an HP-GL/2 label in the standard typefaces, else text in the
// font selection, the cursor moved down to the base line and back.
void PrintText(VglCursor& c, std::string_view text) {
    Printronix_VGLState& v = Printronix_VGL();
    if (v.Typeface == 4099 || v.Typeface == 4102) {
        const float m = v.CharHeight * v.VerScale / 100;
        PclWriter w(c.out);
        w.MoveDown(num::Fixed(m, 1)).EnterHpgl2();
        w.Raw("SP1;SD1,341,2,0,3,12,5,0,6,").Number(v.StrokeWeight).Raw(",7,").Number(v.Typeface).Byte(';');
        w.Raw("SI").Number(num::Fixed(v.CharWidth * 0.21 * v.HorScale / 100, 3)).Byte(',');
        w.Number(num::Fixed(v.CharHeight * 2.54 / 720 * v.VerScale / 100, 3)).Raw(";DT\x03;LB");
        w.Raw(text).Raw("\x03;").EnterPcl().MoveUp(num::Fixed(m, 1));
        return;
    }
    std::string selection = v.FontSelection.str();
    if (selection.find("0p") == std::string::npos && selection.find("1p") == std::string::npos) {
        selection.clear();
        PclWriter(selection).Font().Spacing(0).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(4099);
    }
    const bool fixed = selection.find("0p") != std::string::npos;
    const std::size_t at = selection.find(fixed ? "0p" : "1p") + 2;
    const std::size_t end = selection.find_first_not_of("1234567890.", at);
    const std::size_t stop = end == std::string::npos ? selection.size() : end;
    const float value = ts_atof(selection.substr(at, stop - at).c_str());
    const float s = v.HorScale < v.VerScale ? v.HorScale : v.VerScale;
    float scaled = value, m = 0;
    if (fixed) {
        if (s > 0) scaled = value * 100 / s;
        if (value > 0) m = 1600 / value;
    } else {
        scaled = value * s / 100;
        m = scaled * 10;
    }
    PclWriter w(c.out);
    if (v.Thousandths == 0) w.MoveDown(num::Fixed(m, 1));
    // The selection with its size scaled.
    w.Raw(std::string_view(selection).substr(0, at)).Number(num::Fixed(scaled, 1)).Text(selection.c_str() + stop);
    w.Raw(text);
    if (v.Thousandths == 0) w.MoveUp(num::Fixed(m, 1));
}

// A pass in text mode, at a byte that is not the command character.
VglPass TextRun(VglCursor& c, std::uint32_t passStart) {
    Printronix_VGLState& v = Printronix_VGL();
    std::uint32_t n = 0;
    while (n < c.Left() && c.At(n) != v.CommandChar && c.At(n) >= 32) ++n;
    if (n == 0) return VglPass::kUnknown;  // a control byte is no command
    bool goesOn = false;
    if (n == c.Left() && c.more) {
        // The run may go on in the next input: it waits, unless it fills the
        // whole buffer, when it is printed in pieces.
        if (passStart > 0) return VglPass::kNeedMore;
        goesOn = true;
    }
    if (n > kMaxTextRun) {
        n = kMaxTextRun;
        goesOn = true;
    }
    PrintText(c, std::string_view(reinterpret_cast<const char*>(c.data.data() + c.pos), n));
    c.pos += n;
    v.TextMode = goesOn ? 1 : 0;
    return VglPass::kDone;
}

// ^X: everything up to and including the next ^A is dropped.
void SkipData(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    while (c.Left() > 0) {
        if (c.At(0) == v.CommandChar) {
            if (c.Left() == 1) {
                if (c.more) return;  // ^ and A split by the buffer's end
            } else if (c.At(1) == 'A') {
                c.pos += 2;
                v.SkipMode = 0;
                return;
            }
        }
        ++c.pos;
    }
}

// ^M: character size, and an optional vertical position behind it.
VglPass CharacterSize(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    const std::uint32_t width = v.Thousandths ? 7 : 5, posWidth = v.Thousandths ? 5 : 3;
    if (c.Left() < width) return Missing(c);
    if (c.Left() < width + posWidth && c.more) return VglPass::kNeedMore;
    const std::uint8_t* p = c.data.data() + c.pos + 1;
    const bool hasPos = c.Left() >= width + posWidth;
    if (v.Thousandths) {
        v.CharHeight = PX_VGL_Get3Bytes1000Inch(p) * 72;
        v.CharWidth = PX_VGL_Get3Bytes1000Inch(p + 3);
        c.pos += width;
        const float y = hasPos ? PX_VGL_Get5Bytes1000Inch(p + 6) : 0;
        if (y > 0) {
            PclWriter(c.out).Cursor().ToY(num::Fixed(y * v.VerScale / 100, 1));
            c.pos += posWidth;
        }
    } else {
        const std::string_view size(reinterpret_cast<const char*>(p), 4);
        if (size == "0000") {
            v.CharWidth = 1.4285714f, v.CharHeight = 150;
        } else if (size == "0101") {
            v.CharWidth = 1.0f, v.CharHeight = 120;
        } else if (size == "0001") {
            v.CharWidth = 0.8333333f, v.CharHeight = 100;
        } else if (size == "0100") {
            v.CharWidth = 0.6666667f, v.CharHeight = 80;
        } else {
            v.CharHeight = static_cast<float>(Digits(p, 2) * 72);
            v.CharWidth = static_cast<float>(Digits(p + 2, 2));
        }
        v.Typeface = v.StdTypeface;
        c.pos += width;
        const std::int32_t y = hasPos ? PX_VGL_GetPos2BytesPlusOne(p + 4) : 0;
        if (y > 0) {
            PclWriter(c.out).Cursor().ToY(num::Fixed(static_cast<float>(y) * v.VerScale / 100, 1));
            c.pos += posWidth;
        }
    }
    v.TextMode = 1;
    return VglPass::kDone;
}

// Matches the bytes at offset against text, case ignored or not: 1 when they
// match, 0 when not, -1 when the data end before a difference shows.
int MatchAt(const VglCursor& c, std::uint32_t offset, std::string_view text, bool ignoreCase = true) {
    for (std::uint32_t i = 0; i < text.size(); ++i) {
        if (offset + i >= c.Left()) return -1;
        char b = static_cast<char>(c.At(offset + i));
        if (ignoreCase) b = UpperForNoCase(b);
        if (b != text[i]) return 0;
    }
    return 1;
}

struct VglFont {
    std::int32_t n;
    float width, height;
};
constexpr VglFont kFonts[] = {{1, 1.0f, 120},        {5, 1.0f, 120},        {2, 0.8333333f, 100},
                              {6, 0.8333333f, 100},  {7, 0.8777777f, 92},   {3, 0.6666667f, 80},
                              {8, 0.6666667f, 80},   {4, 0.5714286f, 70},   {12, 1.0f, 120},
                              {13, 1.0f, 120},       {100, 0.5f, 60},       {101, 0.417f, 50}};

// ^IFONT,S,n^G, with the cursor at the I.
VglPass FontCommand(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    std::uint32_t digits = 0;
    while (digits < 3 && 8 + digits < c.Left() && IsDigit(c.At(8 + digits))) ++digits;
    if (8 + digits + 2 > c.Left()) return Missing(c);
    if (digits == 0 || c.At(8 + digits) != v.CommandChar || c.At(9 + digits) != 'G') return VglPass::kUnknown;
    const std::int32_t n = Digits(c.data.data() + c.pos + 8, digits);
    // The digits of n: one below 10, two up to 99, three from 100.
    if (static_cast<std::uint32_t>(n < 10 ? 1 : n < 100 ? 2 : 3) != digits) return VglPass::kUnknown;
    bool known = false;
    for (const VglFont& f : kFonts) {
        if (f.n != n) continue;
        v.CharWidth = f.width, v.CharHeight = f.height, v.Typeface = v.StdTypeface;
        known = true;
    }
    if (n == 10 || n == 11) {
        std::string selection;
        PclWriter(selection).Font().Spacing(0).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(n == 10 ? 104 : 110);
        v.FontSelection = selection;
        v.Typeface = 0;
        known = true;
    }
    if (!known) return VglPass::kUnknown;
    c.pos += 10 + digits;
    v.TextMode = 1;
    return VglPass::kDone;
}

// ^I and its sub-commands, with the cursor at the I.
VglPass SubCommand(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    int m = MatchAt(c, 1, "PEXP,");
    if (m != 0) {
        if (m < 0 || c.Left() < 15) return Missing(c);
        // Two numbers, then ^G or the next command.
        if (c.At(13) != v.CommandChar) return VglPass::kUnknown;
        c.pos += c.At(14) == 'G' ? 15 : 13;
        return VglPass::kDone;
    }
    m = MatchAt(c, 1, "FONT,S,");
    if (m != 0) return m < 0 ? Missing(c) : FontCommand(c);
    struct Sub {
        const char* text;
        std::uint32_t width;
        bool exactCase;
    };
    static constexpr Sub kSubs[] = {{"F1XX0", 6, false}, {"F0XX0", 6, false}, {"STATUS", 7, true},
                                    {"C", 4, false},     {"F", 3, false},     {"L", 6, false},
                                    {"S", 7, false},     {"OP", 3, false},    {"MH", 13, false},
                                    {"MV", 13, false}};
    for (const Sub& s : kSubs) {
        m = MatchAt(c, 1, s.text, !s.exactCase);
        if (m < 0) return Missing(c);
        if (m == 0) continue;
        const bool status = s.exactCase;
        if (c.Left() < s.width) return Missing(c);
        if (status && TrailCut(c, s.width)) return VglPass::kNeedMore;
        c.pos += s.width;
        if (s.width == 6 && s.text[0] == 'F') v.Thousandths = 1;
        if (s.text[0] == 'C') v.TextMode = 1;
        if (status) SkipCaretMinus(c);
        return VglPass::kDone;
    }
    return VglPass::kUnknown;
}

// ^SM: a configured PCL font, with the cursor at the S.
VglPass SelectFont(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    if (c.Left() < 2) return Missing(c);
    if (c.At(1) != 'M' && c.At(1) != 'm') return VglPass::kUnknown;
    if (c.Left() < 3) return Missing(c);
    if (c.At(2) == '9') {
        if (c.Left() < 4) return Missing(c);
        v.FontSelection.clear();
        v.CharWidth = v.CharHeight = 0;
        c.pos += 4;
        return VglPass::kDone;
    }
    if (c.Left() < 8) {
        if (c.more) return VglPass::kNeedMore;
        if (c.Left() < 7) return VglPass::kUnknown;
    }
    v.FontSelection.clear();
    if (c.Left() >= 8 && c.At(7) == 'x') {
        // A key whose value goes into the output as it stands.
        std::string key(reinterpret_cast<const char*>(c.data.data() + c.pos), 8);
        key[0] = 'S', key[1] = 'M';
        c.out += FontKey(key);
        c.pos += 8;
        return VglPass::kDone;
    }
    std::string key(reinterpret_cast<const char*>(c.data.data() + c.pos), 7);
    for (char& ch : key) ch = UpperForNoCase(ch);
    c.pos += 7;
    v.TextMode = 1;
    std::string value = FontKey(key);
    if (!value.empty()) {
        v.Typeface = 0;
        const std::size_t p = value.find('p'), vv = value.find('v');
        if (v.VerScale != 100 && p != std::string::npos && vv != std::string::npos && vv > p) {
            const float size = ts_atof(value.substr(p + 1, vv - p - 1).c_str()) * v.VerScale / 100;
            std::string scaled = value.substr(0, p + 1);
            PclWriter(scaled).Number(num::Fixed(size, 2));
            value = scaled + value.substr(vv);
        }
        v.FontSelection = value;
    }
    v.CharWidth = v.CharHeight = 0;
    return VglPass::kDone;
}

// ^T: the tab position.
VglPass Tab(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    if (c.Left() < 2) return Missing(c);
    if (!IsDigit(c.At(1))) {
        c.pos += 1;
        return VglPass::kDone;
    }
    const std::uint32_t width = v.Thousandths ? 6 : 5;
    if (c.Left() < width) return Missing(c);
    if (TrailCut(c, width)) return VglPass::kNeedMore;
    const std::uint8_t* p = c.data.data() + c.pos + 1;
    if (v.Thousandths) {
        v.TabPosition = PX_VGL_Get5Bytes1000Inch(p);
        v.TextMode = 1;
    } else {
        v.TabPosition = static_cast<float>(PX_VGL_GetPos3BytesPlusOne(p));
    }
    c.pos += width;
    SkipCaretMinus(c);
    PclWriter(c.out).Cursor().ToX(num::Fixed(v.TabPosition * v.HorScale / 100, 1));
    return VglPass::kDone;
}

// One command, with the cursor at its letter.
VglPass Command(VglCursor& c) {
    Printronix_VGLState& v = Printronix_VGL();
    const std::uint8_t cmd = v.CommandChar;
    if (c.Left() == 0) return Missing(c);
    const bool lineControl = (v.LineControl & 1) != 0;
    switch (c.At(0)) {
    case 'A':
        v.SkipMode = 0;
        c.pos += 1;
        return VglPass::kDone;
    case 'X':
        v.SkipMode = 1;
        c.pos += 1;
        return VglPass::kDone;
    case ',':
        PclWriter(c.out).Page().Tray(0);
        c.out += v.PageInit.c_str();
        c.pos += 1;
        return VglPass::kDone;
    case '/':
        v.TextMode = 1;
        c.pos += 1;
        return VglPass::kDone;
    case 'F':
        if (TrailCut(c, 1)) return VglPass::kNeedMore;
        v.LineControl |= 1;
        c.pos += 1;
        SkipCaretMinus(c);
        return VglPass::kDone;
    case 'O':
        if (c.Left() < 3) return Missing(c);
        if (c.At(1) != cmd || c.At(2) != '-') return VglPass::kUnknown;
        v.LineControl &= ~1u;
        c.pos += 3;
        return VglPass::kDone;
    case 'P':
        if (c.Left() < 4) return Missing(c);
        if ((c.At(1) != 'Y' && c.At(1) != 'N') || c.At(2) != cmd || c.At(3) != '-') return VglPass::kUnknown;
        if (c.At(1) == 'N') v.LineControl &= ~1u;
        c.pos += 4;
        return VglPass::kDone;
    case '-':
    case '*':
    case '+':
        if (lineControl) c.out += c.At(0) == '-' ? '\r' : c.At(0) == '*' ? '\n' : '\t';
        c.pos += 1;
        return VglPass::kDone;
    case '$':
    case '%':
        if (!lineControl) {
            c.pos += 1;
            return VglPass::kDone;
        }
        if (c.Left() < 2) return Missing(c);
        v.TextMode = 1;
        c.pos += 2;
        return VglPass::kDone;
    case 'R':
        v.Fill = v.Fill == '0' ? '1' : '0';
        v.TextMode = 1;
        c.pos += 1;
        return VglPass::kDone;
    case 'K':
        if (c.Left() < 2) return Missing(c);
        if (c.At(1) != 'F') return VglPass::kUnknown;
        c.pos += 2;
        return VglPass::kDone;
    case 'D':
        if (c.Left() < 7) return Missing(c);
        if (c.At(1) != 'C' || c.At(2) != 'C') return VglPass::kUnknown;
        c.pos += 7;
        return VglPass::kDone;
    case 'J':
    case 'j': {
        if (c.Left() < 6) return Missing(c);
        if (TrailCut(c, 6)) return VglPass::kNeedMore;
        const float y = PX_VGL_Get5Bytes1000Inch(c.data.data() + c.pos + 1);
        PclWriter(c.out).Cursor().ToY(num::Fixed(y * v.VerScale / 100, 1));
        v.TextMode = 1;
        c.pos += 6;
        SkipCaretMinus(c);
        return VglPass::kDone;
    }
    case 'T':
    case 't':
        return Tab(c);
    case 'M':
        return CharacterSize(c);
    case 'L':
        if (c.Left() < 2) return Missing(c);
        if (c.At(1) == 'B') return PX_VGL_Box(c);
        if (c.At(1) == 'S') return PX_VGL_Rectangle(c);
        return VglPass::kUnknown;
    case 'I':
    case 'i':
        return SubCommand(c);
    case 'S':
    case 's':
        return SelectFont(c);
    case 'B':
    case 'C':
        return PX_VGL_Barcode(c);
    default:
        return VglPass::kUnknown;
    }
}

void SkipBlanks(VglCursor& c) {
    while (c.Left() > 0 && IsBlankOrLineEnd(c.At(0))) ++c.pos;
}

// One pass: a command or a text run, the blanks in front of it passed over.
VglPass Pass(VglCursor& c, bool firstPass) {
    Printronix_VGLState& v = Printronix_VGL();
    if (v.SkipMode && !v.TextMode) {
        SkipData(c);
        return VglPass::kDone;
    }
    SkipBlanks(c);
    const std::uint32_t passStart = c.pos;
    if (v.TextMode) {
        if (c.Left() == 0) return VglPass::kDone;
        if (c.At(0) != v.CommandChar) return TextRun(c, passStart);
        if (c.Left() < 2) return Missing(c);
        v.TextMode = 0;
        c.pos += 1;
        const VglPass r = Command(c);
        if (r != VglPass::kDone) v.TextMode = 1;  // the command comes again
        return r;
    }
    // Data of nothing but blanks are not VGL (unless more may follow them).
    if (c.Left() == 0) return firstPass && !c.more ? VglPass::kUnknown : VglPass::kDone;
    if (c.At(0) != v.CommandChar) return VglPass::kUnknown;
    if (c.Left() < 2) return Missing(c);
    c.pos += 1;
    return Command(c);
}

void LogUnknown(std::span<const std::uint8_t> data, std::uint32_t at) {
    char shown[99] = {};
    for (std::uint32_t i = 0; i < 98 && at + i < data.size() && data[at + i] != 0; ++i) {
        shown[i] = static_cast<char>(data[at + i]);
    }
    LogF(50, "unknown Printronix command %s", shown);
}

// PR_INIT, in front of the first call's output.
void AppendInitText(EmulationOutput& out) {
    Printronix_VGLState& v = Printronix_VGL();
    if (v.FirstCall != 3) return;
    v.FirstCall = 0;
    if (Command_FileName.empty()) return;
    char value[510];
    GetIniSetting(1, Command_FileName.c_str(), kSection, "PR_INIT", value, sizeof value);
    if (value[0] == '\0') return;
    const std::uint32_t n = ConvertFromHexToAscii(1, value);
    out.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(value), n));
}

}  // namespace

std::uint32_t ConvertPrintronix_VGLData(std::span<const std::uint8_t> data, bool more, EmulationOutput& out) {
    VglCursor c;
    c.data = data;
    c.more = more;
    for (bool firstPass = true;; firstPass = false) {
        const std::uint32_t passStart = c.pos;
        c.out.clear();
        const VglPass r = Pass(c, firstPass);
        if (r == VglPass::kNeedMore) {
            // The command comes again with more input behind it; the blanks
            // in front of it are used.
            c.pos = passStart;
            while (c.pos < data.size() && IsBlankOrLineEnd(data[c.pos])) ++c.pos;
            break;
        }
        if (r == VglPass::kUnknown) {
            // The emulation gives up: the data from the command on go on as
            // they are, none kept back.
            *VglSwitch() = 0;
            LogUnknown(data, passStart);
            AppendInitText(out);
            // With the init text in front they may not fit: they then wait
            // in the rest buffer, handed on behind the output.
            if (!out.Append(data.subspan(passStart))) return passStart;
            return static_cast<std::uint32_t>(data.size());
        }
        if (!Printronix_VGL().TextMode && !Printronix_VGL().SkipMode) SkipBlanks(c);
        if (!c.out.empty() || c.Left() == 0) break;
    }
    AppendInitText(out);
    if (!c.out.empty() && !out.Append(std::span<const std::uint8_t>(
                              reinterpret_cast<const std::uint8_t*>(c.out.data()), c.out.size()))) {
        LogF(10, "Printronix: output of %u bytes dropped", static_cast<std::uint32_t>(c.out.size()));
    }
    return c.pos;
}

namespace {

// The conversion of the reader's frame: more input may follow data that fill
// the caller's buffer, and always behind what an earlier reader handed on.
std::uint32_t Convert(std::span<const std::uint8_t> data, EmulationOutput& out) {
    Printronix_VGLState& v = Printronix_VGL();
    const bool more = !v.FirstOfPass || data.size() >= v.CallCapacity;
    const std::uint32_t used = ConvertPrintronix_VGLData(data, more, out);
    v.ConsumedWithoutOutput = used > 0 && out.Bytes().empty();
    return used;
}

// At the end of the data: Exit when the rest buffer holds bytes after the
// first call.
void ExitAtEnd() {
    if (MemberUnread(kVglSlot).Length() > 0 && Printronix_VGL().FirstCall == 0) ExitPrintronix_VGL();
}

EmulationFrameState& Frame() { return Printronix_VGL().Frame; }

void BeginCall(std::uint32_t capacity, bool reads) {
    Printronix_VGL().CallCapacity = capacity;
    Printronix_VGL().FirstOfPass = reads;
}

bool ConsumedWithoutOutput() { return Printronix_VGL().ConsumedWithoutOutput; }

// Commands without output are passed over within a call (it reads on), and
// what it holds once it is off goes back to the search stage when it is the
// first reader, and is handed on by its reader otherwise.
const EmulationMember kVgl = {.firstLogLine = "Analyse Printronix data stream",
                              .internalError = "Interner Error GetNext_VGL_DataFromInput",
                              .outbufferError = "Interner Malloc Error Kyo Outbuffer", .exactPcl = false,
                              .switchByte = &VglSwitch, .exitAtEnd = &ExitAtEnd, .keepsSwitchAtEnd = false,
                              .readSettings = &ReadSettings, .convert = &Convert,
                              .state = &Frame, .beginCall = &BeginCall,
                              .consumedWithoutOutput = &ConsumedWithoutOutput, .handsBackWhenOff = "Printronix",
                              .slot = kVglSlot};

}  // namespace

float PX_VGL_Get5Bytes1000Inch(const std::uint8_t* p) {
    if (p[0] == Printronix_VGL().CommandChar) return 0;
    return static_cast<float>(Digits(p, 5)) * 0.72f;
}

float PX_VGL_Get3Bytes1000Inch(const std::uint8_t* p) {
    if (p[0] == Printronix_VGL().CommandChar) return 0;
    return static_cast<float>(Digits(p, 3)) * 0.072f;
}

std::int32_t PX_VGL_GetPos3BytesPlusOne(const std::uint8_t* p) {
    if (p[0] == Printronix_VGL().CommandChar) return 0;
    return Digits(p, 3) * 72 + (static_cast<std::int32_t>(p[3]) - '0') * 10;
}

std::int32_t PX_VGL_GetPos2BytesPlusOne(const std::uint8_t* p) {
    if (p[0] == Printronix_VGL().CommandChar) return 0;
    return Digits(p, 2) * 72 + (static_cast<std::int32_t>(p[2]) - '0') * 10;
}

EmulationStateOwner<Printronix_VGLState> Printronix_VGLStateOwner;

void InitPrintronix_VGL() {
    DebugInLogFile("InitPrintronix_VGL", 100);
    FreeEmulationFrameState(Printronix_VGL().Frame, MemberUnread(kVglSlot));
    Printronix_VGLStateOwner.Reset();
    if (ParseStruct != nullptr) *VglSwitch() = 0;
}

void ExitPrintronix_VGL() {
    DebugInLogFile("Exit Printronix_VGL", 100);
    FreeEmulationFrameState(Printronix_VGL().Frame, MemberUnread(kVglSlot));
    InitPrintronix_VGL();
}

std::uint32_t GetNext_VGL_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                        std::uint32_t length) {
    return RunEmulationMember(kVgl, source, buffer, capacity, length);
}

const EmulationMember* VglMember() { return &kVgl; }

void ReadPrintronix_VGLKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().PRINTRONIXEMULATION_VGL, section, "PRINTRONIXEMULATION_VGL");
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "PRINTRONIXEMULATION_VGL",
};
// SM and the rest of a job's ^SM command name the font keys.
constexpr std::string_view kOwnSectionKeys[] = {
    "PR_HORSCALE", "PR_VERSCALE", "PR_PAGEINIT", "PR_INIT", "VGL_STD_FONTTYPE", "VGL_STD_FONTSTROKE", "SM*",
};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"PRINTRONIX", kOwnSectionKeys},
};
}  // namespace

std::span<const SectionKeyNames> Printronix_VGLKeyNames() { return kKeyNames; }

}  // namespace qor
