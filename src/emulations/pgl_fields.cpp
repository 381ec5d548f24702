// PGL positions, lines, boxes, text fields (HP-GL/2 labels in font 28) and
// the font commands with their symbol sets.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "config/ini_handler.h"
#include "emulations/pgl.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// In ScaleMode 0 positions count characters, otherwise dots, and this gives how many of them make
// an inch across the page. HorDecipoints divides by it, so it must stay above zero, which is why
// PglScale refuses other values.
float HorUnit() {
    const Printronix_PGLState& p = Printronix_PGL();
    return static_cast<float>(p.ScaleMode == 0 ? p.CharCPI : p.DotHorDPI);
}
float VerUnit() {
    const Printronix_PGLState& p = Printronix_PGL();
    return static_cast<float>(p.ScaleMode == 0 ? p.CharLPI : p.DotVerDPI);
}
// An inch is 720 decipoints and HorScale is a percentage, hence the factor 7.2. At 10 characters
// per inch and a scale of 100, position 5 gives 5 x 7.2 x 100 / 10 = 360, half an inch.
float HorDecipoints(float h) { return h * 7.2f * Printronix_PGL().HorScale / HorUnit(); }
float VerDecipoints(float v) { return v * 7.2f * Printronix_PGL().VerScale / VerUnit(); }

// The value behind the next semicolon, or null when there is none.
const char* NextValue(const char* s) {
    const char* semi = std::strchr(s, ';');
    return semi == nullptr ? nullptr : semi + 1;
}

// The AD1 number of a symbol set text such as "12U": value x 32 + letter - 64.
std::uint32_t Gl2SymbolSetNumber(const char* set) {
    const std::size_t n = std::strlen(set);
    if (n == 0) return 0;
    // For 12U this is 12 x 32 + 85 - 64 = 405. The sum is signed so that a text ending in a
    // character below 64 can go negative and be caught on the next line instead of wrapping to a
    // huge number.
    const std::int32_t value = ts_atoi(set) * 32 + static_cast<unsigned char>(set[n - 1]) - 64;
    return value < 0 ? 0u : static_cast<std::uint32_t>(value) % 10000u;
}

// The numbers for 1 to 11 are what Gl2SymbolSetNumber would compute from the texts in GetSymSet:
// 2S for set 9 gives 2 x 32 + 83 - 64 = 83. A set changed in one switch has to be changed in the
// other, or the PCL font and the HP-GL/2 label would ask for different symbol sets.
std::uint32_t Ad1Value(std::uint32_t iset) {
    switch (iset) {
        case 1: case 3: case 5: case 7: return 39;
        case 2: return 19;
        case 4: return 4;
        case 6: return 37;
        case 8: return 38;
        case 9: return 83;
        case 10: return 9;
        case 11: return 308;
        default: return Gl2SymbolSetNumber(Printronix_PGL().SymbolSet);
    }
}

// A positive number of the configuration, else 4099.
std::uint32_t TypefaceOfFace(std::uint32_t face) {
    if (Command_FileName.empty()) return 4099;
    std::string key = "PGLFONT";
    // The face number completes the key, so face 3 is looked up as PGLFONT3 in the PRINTRONIX
    // section.
    PclWriter(key).Number(face);
    char v[255];
    GetIniSetting(1, Command_FileName.c_str(), "PRINTRONIX", key.c_str(), v, sizeof v);
    const std::int32_t n = ts_atoi(v);
    return n > 0 ? static_cast<std::uint32_t>(n) : 4099u;
}

bool IsNumberStart(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.'; }

}  // namespace

// The digits behind the point are not a decimal fraction but a number of dots, 12 to a row and 6
// to a column. Vertically 3.6 means 3 + 6/12 = 3.5, and horizontally 2.3 means 2 + 3/6 = 2.5. More
// dots than a cell holds are divided by ten until they fit: 2.30 horizontally gives 30/6 = 5, then
// 0.5.
float CharPosConvertion(const char* text, std::uint8_t vertical) {
    char buf[256];
    std::size_t n = 0;
    // The copy stops at the semicolon, so a point in a later value of the line is not taken for
    // this one.
    while (text[n] != '\0' && text[n] != ';' && n < sizeof buf - 1) {
        buf[n] = text[n];
        ++n;
    }
    buf[n] = '\0';
    char* point = std::strchr(buf, '.');
    float dots = 0.0f;
    if (point != nullptr) {
        *point = '\0';
        dots = ts_atof(point + 1);
    }
    const float whole = ts_atof(buf);
    float fraction = dots / (vertical == 1 ? 12.0f : 6.0f);
    // An infinite fraction stays infinite however often it is divided by ten, so without this the
    // loop below would never end.
    if (!std::isfinite(fraction)) fraction = 0.0f;
    while (fraction >= 1.0f) fraction /= 10.0f;
    return whole + fraction;
}

float PglPosValue(const char* text, std::uint8_t vertical) {
    return Printronix_PGL().ScaleMode == 0 ? CharPosConvertion(text, vertical) : ts_atof(text);
}

// The row comes first and the column second, as in the PGL commands, while the cursor command
// takes X before Y. HorMove and VerMove are added after scaling and are therefore in decipoints.
void PGL_Position(float v, float h, PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    const float hv = HorDecipoints(h) + static_cast<float>(p.HorMove);
    const float vv = VerDecipoints(v);
    const int decimals = p.ScaleMode == 0 ? 0 : 1;
    out.Pcl([&](PclFixedWriter& w) {
        w.Cursor().ToX(num::Fixed(hv, decimals)).ToY(num::Fixed(vv + static_cast<float>(p.VerMove), decimals));
    });
    // The lowest position is kept without VerMove. PglExecute sets it to 0 and PglEnd takes the
    // height of a form from it, so output that bypasses this method does not count towards that
    // height.
    if (vv > p.MaxVerPos) p.MaxVerPos = vv;
}

char* GetSymSet(char* out, std::uint32_t iset) {
    const char* set = Printronix_PGL().SymbolSet;
    switch (iset) {
        case 1: case 3: case 5: case 7: set = "1G"; break;
        case 2: set = "0S"; break;
        case 4: set = "0D"; break;
        case 6: set = "1E"; break;
        case 8: set = "1F"; break;
        case 9: set = "2S"; break;
        case 10: set = "0I"; break;
        case 11: set = "9T"; break;
        case 12: set = "10U"; break;
        case 13: set = "12U"; break;
        // A number not listed, 0 included, keeps the SymbolSet of the state.
        default: break;
    }
    std::strcpy(out, set);
    return out;
}

void PglScale(const char* line) {
    Printronix_PGLState& p = Printronix_PGL();
    // A per-inch value of 0 (or less) would make every position infinite.
    const auto take = [](const char*& s, std::uint32_t& field) {
        // Each call moves s on to the next value. Once a value is missing s stays null, so the
        // later fields keep what they had as well.
        s = s == nullptr ? nullptr : NextValue(s);
        if (s == nullptr) return;
        const std::int32_t n = ts_atoi(s);
        if (n > 0) field = static_cast<std::uint32_t>(n);
        else LogF(50, "PGL SCALE value %d refused", n);
    };
    // DOT is tried first and wins when both words occur. It takes the horizontal value before the
    // vertical one, so DOT;60;72 sets DotHorDPI to 60 and DotVerDPI to 72.
    if (const char* s = std::strstr(line, "DOT"); s != nullptr) {
        p.ScaleMode = 1;
        take(s, p.DotHorDPI);
        take(s, p.DotVerDPI);
    } else if (const char* c = std::strstr(line, "CHAR"); c != nullptr) {
        p.ScaleMode = 0;
        // The order is the reverse of DOT: lines per inch come first, then characters per inch.
        take(c, p.CharLPI);
        take(c, p.CharCPI);
    }
}

// Options may stand in any order, since each word is searched for in the whole line. An option
// that is absent leaves its field as it was.
void PglFont(const char* line) {
    Printronix_PGL_Font& f = PglFontInUse();
    const auto after = [line](const char* word) -> const char* {
        const char* s = std::strstr(line, word);
        return s == nullptr ? nullptr : s + std::strlen(word);
    };
    if (const char* s = after("FACE "); s != nullptr && ts_atoi(s) > 0) f.Face = static_cast<std::uint32_t>(ts_atoi(s));
    if (const char* s = after("BOLD "); s != nullptr) f.Bold = GetOnOff(s) != 0 ? 1 : 0;
    if (const char* s = after("BLOCK "); s != nullptr) f.Block = GetOnOff(s) != 0 ? 1 : 0;
    if (const char* s = after("SLANT "); s != nullptr) {
        const std::int32_t n = ts_atoi(s);
        // Only the sign matters to the code that draws: PglAlphaKeyword asks for an italic style
        // above 0, and PglAlphaLine sends a slant command below 0.
        if (n != 0) f.Slant = n;
        else if (PglStartsWith(s, "RIGHT")) f.Slant = 1;
        else if (PglStartsWith(s, "LEFT")) f.Slant = -1;
    }
    if (const char* s = after("SYMSET "); s != nullptr) f.ISet = static_cast<std::uint32_t>(ts_atoi(s));
    if (const char* s = after("POINT "); s != nullptr) f.Point = static_cast<std::uint32_t>(ts_atoi(s));
    if (const char* s = after("SPACE "); s != nullptr) f.Space = static_cast<std::uint8_t>(ts_atoi(s));
    if (const char* s = after("ZERO "); s != nullptr) f.Zero = static_cast<std::uint8_t>(ts_atoi(s));
}

void PglIset(const char* line, PglOut& out) {
    const char* s = std::strchr(line, ';');
    if (s == nullptr) return;
    ++s;
    while (*s == ' ') ++s;
    // Without a digit behind the first semicolon the line is ignored, and both the font and the
    // output stay untouched.
    if (*s < '0' || *s > '9') return;
    Printronix_PGL_Font& f = PglFontInUse();
    f.ISet = static_cast<std::uint32_t>(ts_atoi(s));
    char set[8];
    out.Clear();
    // The returned pointer is the local buffer itself, which has to live until the writer below
    // has run.
    const char* symbolSet = GetSymSet(set, f.ISet);
    // Font 28 becomes the current font in the symbol set.
    out.Pcl([&](PclFixedWriter& w) { w.AssignFontId(28).SymbolSet(symbolSet).FontControl(6); });
}

void PglDensity(const char* line, PglOut& out) {
    const std::int32_t n = ts_atoi(line + std::strlen("DENSITY;"));
    // Any other pitch leaves the output and the font unchanged.
    if (n != 10 && n != 12 && n != 13 && n != 15 && n != 17 && n != 20) return;
    out.Clear();
    out.Pcl([&](PclFixedWriter& w) { w.Font().Spacing(kNoValue).Pitch(n); });
    Printronix_PGLState& p = Printronix_PGL();
    if (p.ActFont.Face != 4099 && p.ActFont.Face != 4102) SetPrintronix_PGL_Normal();
    p.ActFont.Point = static_cast<std::uint32_t>(n);
}

void PglAlphaKeyword(PglOut& out) {
    Printronix_PGL().ElementMode = kPglAlpha;
    Printronix_PGL_Font& f = PglFontInUse();
    char set[8];
    GetSymSet(set, f.ISet);
    // A Typeface of 0 means not looked up yet, so the configuration is read once per font.
    // PglExecute puts it back to 0 for the font of an execution.
    if (f.Typeface == 0) f.Typeface = TypefaceOfFace(f.Face);
    out.Clear();
    // Font 28 becomes the selected font in the symbol set.
    out.Pcl([&](PclFixedWriter& w) {
        w.AssignFontId(28).SymbolSet(set);
        // Only a slant to the right becomes a font style here; a slant to the left is made in
        // PglAlphaLine.
        w.Font()
            .Spacing(f.Typeface == 4102 ? 1u : 0u)
            .Weight(f.Block != 0 ? 3u : 0u)
            .Style(f.Slant > 0 ? 1u : 0u)
            .Typeface(f.Typeface);
        w.FontControl(6);
    });
}

// Options and numbers are read in one loop until four numbers are found: row, column, vertical and
// horizontal expansion. Options must therefore stand before the fourth number, and the text
// follows it. Nothing is written until the line has proved complete, so a refused line leaves no
// half-open HP-GL/2 behind.
void PglAlphaLine(const char* line, PglOut& out) {
    if (line[0] == '\0' || line[0] == '/') return;
    Printronix_PGLState& p = Printronix_PGL();
    const Printronix_PGL_Font& f = PglFontInUse();
    bool reverse = false, elongated = false, dark = false, upper = false, pointMode = false, sawE = false;
    float cpi = 10.0f, baseHeight = 10.5f;
    std::uint32_t direction = 0;
    std::int32_t afNumber = 0, afLength = 0;
    bool afGiven = false;
    float numbers[4] = {};
    std::uint32_t count = 0;
    const char* s = line;
    while (*s != '\0' && count < 4) {
        if (PglStartsWith(s, "R;")) reverse = true;
        else if (PglStartsWith(s, "E;")) elongated = sawE = true;
        else if (s[0] == 'C' && ts_atoi(s + 1) > 0) {
            cpi = static_cast<float>(ts_atoi(s + 1));
            // C12 gives a height of 120 / 12 = 10 points, while a line without a C option keeps
            // 10.5.
            baseHeight = 120.0f / cpi;
        } else if (PglStartsWith(s, "AF")) {
            afGiven = true;
            afNumber = ts_atoi(s + 2);
            const char* semi = std::strchr(s, ';');
            afLength = semi == nullptr ? 0 : ts_atoi(semi + 1);
            // For AF3;20; the pointer moves on to 20, and the skip below then passes it. Otherwise
            // 20 would be read as the row.
            if (semi != nullptr) s = semi + 1;  // the length is part of the option
        } else if (PglStartsWith(s, "CW;")) direction = 90;
        else if (PglStartsWith(s, "CCW;")) direction = 270;
        else if (PglStartsWith(s, "INV;")) direction = 180;
        else if (PglStartsWith(s, "UC;")) upper = true;
        else if (PglStartsWith(s, "D;") || PglStartsWith(s, "DARK;")) dark = true;
        else if (PglStartsWith(s, "POINT;") && !sawE) {
            if (cpi == 10.0f) pointMode = true;
        } else if (IsNumberStart(s[0])) {
            // Only row and column use the notation with dots; the two expansions are plain
            // decimals in both scale modes.
            numbers[count] = (p.ScaleMode == 0 && count < 2) ? CharPosConvertion(s, count == 0 ? 1 : 0) : ts_atof(s);
            ++count;
        }
        // Anything else is passed over like an option, so the line always ends.
        while (*s != '\0' && *s != ';' && *s != '/') ++s;
        // A slash met before the fourth number is finished drops the whole line.
        if (*s == '/') return;
        if (*s == ';') ++s;
    }
    if (count < 4) return;
    std::string text;
    const bool afText = afGiven && afNumber > 0 && afLength > 0;
    if (*s == '\0' || afText) {
        if (!afText) return;
        const Printronix_PGL_DynamicField* d = PglDynText(0, static_cast<std::uint32_t>(afNumber));
        // An unknown field number leaves the text empty but does not stop the line, so the
        // position is still set.
        if (d != nullptr) text.assign(d->text.c_str(), std::min<std::size_t>(d->text.size(), static_cast<std::size_t>(afLength)));
    } else {
        const char* open = s;
        // The first character IsTextChar accepts is the delimiter, and the text runs to its next
        // occurrence: *ABC* gives ABC.
        while (*open != '\0' && !IsTextChar(static_cast<std::uint8_t>(*open))) {
            if (static_cast<std::uint8_t>(open[1]) < 0x20) return;
            ++open;
        }
        if (*open == '\0') return;
        const char* close = std::strchr(open + 1, *open);
        if (close == nullptr) return;
        text.assign(open + 1, static_cast<std::size_t>(close - open - 1));
        if (upper) {
            for (char& c : text) {
                if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
            }
        }
    }
    const float vexp = numbers[2], hexp = numbers[3];
    PGL_Position(numbers[0], numbers[1], out);
    if (p.PictureFrameSet == 0) {
        out.Pcl([](PclFixedWriter& w) { w.PageWidePictureFrame(); });
        p.PictureFrameSet = 1;
    }
    // FN28 and SA make font 28 the alternate font, which is why the attributes that follow are
    // sent with AD.
    out.Pcl([&](PclFixedWriter& w) { w.EnterHpgl2().Raw("SP1;SA;FN28;AD1,").Number(Ad1Value(f.ISet)).Byte(';'); });
    if (dark) out.Append("AD6,5;");
    if (f.Slant < 0) out.Append("SL-36;");
    switch (direction) {
        case 90: out.Append("DI0,-1;"); break;
        case 180: out.Append("DI-1,0;"); break;
        case 270: out.Append("DI,0,1;"); break;
        default: out.Append("DI,1,0;"); break;
    }
    // Both sizes are in centimetres, as SI expects. The default 10.5 points give 10.5 x 2.54 / 72
    // = 0.370, and a pitch of 10 gives a width of 0.254. E doubles the height only when the
    // vertical expansion is 0.
    float height = 0.0f, width = 0.0f;
    if (pointMode) height = (vexp == 0.0f ? 12.0f : vexp) / 28.3465f;
    else height = baseHeight * (vexp != 0.0f ? vexp : (elongated ? 2.0f : 1.0f)) * 2.54f / 72.0f;
    if (pointMode && vexp > 0.0f) width = hexp / 28.3465f;
    else if (hexp == 0.0f) width = cpi > 0.0f ? 2.54f / cpi : 0.254f;
    else width = 2.54f * hexp / cpi;
    if (p.VerScale != 100.0f) height *= p.VerScale / 100.0f;
    if (p.HorScale != 100.0f) width *= p.HorScale / 100.0f;
    out.Append("AD2,0,3,10;");
    out.Pcl([&](PclFixedWriter& w) {
        // SI takes the width first, although the PGL line gives the vertical expansion first.
        w.Raw("SI").Number(num::Fixed(width / 1.18f, 3)).Byte(',').Number(num::Fixed(height / 1.2f, 3)).Byte(';');
    });
    if (reverse && f.Face == 4099) {
        // A centimetre is 400 plotter units, so this is half a character width: 0.254 cm gives
        // 50.8.
        const float a = width * 200.0f, b = height * 140.0f;
        const float n = static_cast<float>(text.size());
        auto whole = [](float v) { return num::Fixed(v, 0); };
        out.Pcl([&](PclFixedWriter& w) {
            // The filled box is drawn before the label, starting a little left of and below it.
            // The second PR undoes the first, so the label starts where it would have without the
            // box. TR0 and SP0 then make the letters white and opaque on the black.
            w.Raw("PU;PR-").Number(whole(a)).Raw(",-").Number(whole(b)).Raw(";PD;FT;RR");
            w.Number(whole(n * width * 395.0f + 2.0f * a)).Byte(',').Number(whole(height * 200.0f + b + a));
            w.Raw(";PU;PR").Number(whole(a)).Byte(',').Number(whole(b)).Raw(";TR0;SP0;");
        });
    }
    // DT makes byte 3 the end of the label, so semicolons in the text are printed and not read as
    // commands. SP1 and TR1 undo the white pen of a reversed label.
    out.Pcl([&](PclFixedWriter& w) { w.Raw("DT\x03;LB").Text(text.c_str()).Raw("\x03;SP1;TR1;").EnterPcl(); });
}

void PglLineElement(const char* line, PglOut& out) {
    Printronix_PGLState& p = Printronix_PGL();
    const float thickness = ts_atof(line);
    if (thickness <= 0.0f) return;
    const std::uint8_t mode = p.ElementMode;
    if (mode == kPglBox) {
        // The order is row, column, row, column. Missing values stay 0 and fail the check below.
        float v[4] = {};
        const char* s = line;
        for (int i = 0; i < 4 && s != nullptr; ++i) {
            s = NextValue(s);
            if (s != nullptr) v[i] = PglPosValue(s, i % 2 == 0 ? 1 : 0);
        }
        const float r1 = v[0], c1 = v[1], r2 = v[2], c2 = v[3];
        // Written as a negated condition so that a value that is not a number is refused too.
        if (!(r2 > 0.0f && c2 > 0.0f && r2 > r1 && c2 > c1)) return;
        const float w = HorDecipoints(c2 - c1), h = VerDecipoints(r2 - r1);
        PGL_Position(r1, c1, out);
        // The top and bottom lines, then the left and right ones: a rectangle
        // keeps its size for the second.
        out.Pcl([&](PclFixedWriter& o) {
            // A thickness of 10 at scale 100 gives 10 x 0.072 x 100 = 72 decipoints, a tenth of an
            // inch.
            o.Rectangle().Width(num::Fixed(w, 1)).Height(num::Fixed(thickness * 0.072f * p.VerScale, 1)).Fill();
        });
        // Going to the lower row also raises MaxVerPos to the bottom of the box.
        PGL_Position(r2, c1, out);
        out.Pcl([](PclFixedWriter& o) { o.Rectangle().Fill(); });
        PGL_Position(r1, c1, out);
        out.Pcl([&](PclFixedWriter& o) {
            o.Rectangle().Height(num::Fixed(h, 1)).Width(num::Fixed(thickness * 0.072f * p.HorScale, 1)).Fill();
        });
        PGL_Position(r1, c2, out);
        out.Pcl([](PclFixedWriter& o) { o.Rectangle().Fill(); });
        return;
    }
    // HORZ: thickness;row;start column;end column. VERT: thickness;column;start row;end row.
    const bool horizontal = mode == kPglHorz;
    const char* s1 = NextValue(line);
    if (s1 == nullptr) return;
    const float at = PglPosValue(s1, horizontal ? 1 : 0);
    if (at <= 0.0f) return;
    const char* s2 = NextValue(s1);
    if (s2 == nullptr) return;
    const char* s3 = NextValue(s2);
    if (s3 == nullptr) return;
    const float from = PglPosValue(s2, horizontal ? 0 : 1);
    const float to = PglPosValue(s3, horizontal ? 0 : 1);
    if (!(to > from)) return;
    if (horizontal) {
        PGL_Position(at, from, out);
        out.Pcl([&](PclFixedWriter& w) {
            w.Rectangle().Width(num::Fixed(HorDecipoints(to - from), 1)).Height(num::Fixed(thickness * 0.072f * p.VerScale, 1)).Fill();
        });
    } else {
        // The fixed value is now the column, so the arguments change places.
        PGL_Position(from, at, out);
        out.Pcl([&](PclFixedWriter& w) {
            w.Rectangle().Height(num::Fixed(VerDecipoints(to - from), 1)).Width(num::Fixed(thickness * 0.072f * p.HorScale, 1)).Fill();
        });
    }
}

}  // namespace qor
