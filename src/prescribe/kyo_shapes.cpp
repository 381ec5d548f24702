// Shapes and line attributes: rectangles, the ring segment, circles and
// ellipses drawn with HP-GL/2, and the line width, ends, joins, mitre limit
// and dash pattern every drawing uses.
#include <cmath>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/text_helpers.h"
#include "io/pcl_writer.h"
#include "prescribe/kyo_text_paths.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

// Copies text into output of size bytes; a text that does not fit leaves it
// empty and is logged. The length written.
std::uint32_t CopyBounded(const std::string& text, char* output, std::uint32_t size) {
    // A null or zero-sized output is left alone and not logged. In the other cases output ends up
    // zero-terminated, and the result counts the text without that zero.
    if (output == nullptr || size == 0) return 0;
    // The extra 1 is for the closing zero: a buffer of 64 bytes takes a text of at most 63.
    if (text.size() + 1 > size) {
        output[0] = '\0';
        DebugInLogFile("strcpy_s(InStr too long)", 10);
        return 0;
    }
    std::memcpy(output, text.data(), text.size());
    output[text.size()] = '\0';
    return static_cast<std::uint32_t>(text.size());
}

// A length converted first and scaled after (the circles and the ring).
bool ConvertedThenScaled(std::string_view text, std::uint8_t axis, float& value) {
    // Rectangle works the other way round: it zooms the number as written and converts the unit
    // afterwards. Axis 0 is used for widths, 1 for heights and for the radii of CIR and ARC.
    value = MyZoom(fConvertValueToDeziDots(ts_atof_kyo(text), Kyo().cUnitStack[0]), axis);
    if (std::isfinite(value)) return true;
    DebugInLogFile("Kyo: a length out of range, the command is dropped", 10);
    value = 0.0f;
    return false;
}

// An empty text makes no call, so an SCAP or SLJN code outside the known ones adds nothing to the
// output.
void Put(KyoCall& call, std::string_view text) {
    if (!text.empty()) call.Put(text);
}

// HP-GL/2 dash patterns 1 to 10.
constexpr const char* kDashPatterns[] = {
    "LT;", "LT1,80,80;", "LT1,40,40;", "LT1,20,20;", "LT1,10,10;", "LT1,5,5;", "LT4,50,10,20,10;",
    "LT4,110,10,20,10;", "LT4,50,10,20,10,10,10;", "LT4,110,10,20,10,10,10;",
};

// A relative HP-GL/2 move along one axis: ";PRx,0" or ";PR0,y".
void Move(std::string& out, bool horizontal, float value) {
    // The 8 bytes beyond the number hold the letters round it: 3 before and 2 after on the
    // horizontal axis, 5 before on the vertical one.
    char text[kPclNumRoom + 8];
    char* at = text;
    // The leading semicolon ends the command before it, so moves can follow PU and each other; the
    // last one is closed by the semicolon in front of FT1.
    std::memcpy(at, horizontal ? ";PR" : ";PR0,", horizontal ? 3 : 5);
    at = FormatPclNum(at + (horizontal ? 3 : 5), KyoMm(value));
    if (horizontal) {
        std::memcpy(at, ",0", 2);
        at += 2;
    }
    out.append(text, static_cast<std::size_t>(at - text));
}

// BOX, PRBX (outline) and BLK (filled): a rectangle at the cursor, and the
// cursor moved as the reference letter says.
void Rectangle(KyoCall& call, std::uint32_t wordLength, bool filled) {
    KYO& k = Kyo();
    call.pos += wordLength;
    float w = MyZoom(ts_atof_kyo(call.Rest()), 0);
    const bool negW = w < 0.0f;
    if (negW) w = -w;
    // A rectangle without a height is dropped before anything is written. The early returns call
    // KyoConsumeCommand just as the normal end does, and a new one has to do the same.
    if (!KyoNextItem(call)) return KyoConsumeCommand(call);
    float h = MyZoom(ts_atof_kyo(call.Rest()), 1);
    const bool negH = h < 0.0f;
    if (negH) h = -h;
    // A zero side becomes 0.001 in the command's own unit, since this comes before the conversion.
    if (w == 0.0f) w = 0.001f;
    if (h == 0.0f) h = 0.001f;
    // B stays when the letter is missing or the command ends here.
    char letter = 'B';
    if (KyoNextItem(call)) {
        call.pos += SkipBlank(call.Rest());
        if (call.Left() > 0 && KyoAt(call) != ';') letter = UpperForNoCase(KyoAt(call));
    }
    w = fConvertValueToDeziDots(w, k.cUnitStack[0]);
    h = fConvertValueToDeziDots(h, k.cUnitStack[0]);
    // Tested after zoom and conversion, so an overflow in either step is caught while the output
    // and the drawing state are still unchanged.
    if (!std::isfinite(w) || !std::isfinite(h)) {
        DebugInLogFile("Kyo: a rectangle out of range, dropped", 10);
        return KyoConsumeCommand(call);
    }
    const bool inPath = k.cSubState == 8;
    const std::uint32_t dir = k.iPrintDirection;
    // The workspace string is reused between calls, hence the clear. The writer appends to this
    // same string, so writer calls and direct appends must stay in the order the printer is to see
    // them.
    std::string& out = KyoWorkspace().rectangle;
    out.clear();
    PclWriter pcl(out);
    if (inPath) pcl.EnterPcl(kNoValue);
    // Pushed before the shift for a negative size, so that the later pop returns to where the
    // command began and not to the shifted corner.
    if (letter == 'B') pcl.PushCursor();
    if (negH) pcl.MoveUp(KyoMm(h));
    if (negW) pcl.MoveLeft(KyoMm(w));
    out += KyoSetUpWhenDue();
    // Colour model 3 draws with a palette index that holds black. When there is none (-1), index 0
    // is borrowed; the block near the end gives it back its components and selects the current
    // colour again.
    if (k.iColourModel == 3) {
        std::int32_t index = k.iBlackIndex;
        if (index == -1) {
            // Index 0 becomes black.
            pcl.Colour().Component1(kNoValue).Component2(kNoValue).Component3(kNoValue).AssignColour(kNoValue);
            index = 0;
        }
        pcl.Colour().Foreground(index);
        pcl.Raw("\x1b%1BSP1;\x1b%1A");  // in HP-GL/2 (ESC % 1 B, ESC % 1 A)
    }
    pcl.RasterResolution(k.iRasterResolution < 0 ? 600 : k.iRasterResolution);
    pcl.Raw("\x1b%1BPW").Raw(KyoPenWidthText()).Byte(';');  // HP-GL/2 entered (ESC % 1 B)
    if (!inPath) {
        if (filled) {
            KyoAddFillSelection(out, 0);
        } else {
            // An outline is drawn with the pen, whatever the fill.
            const std::int32_t kept = k.iGreyPattern;
            k.iGreyPattern = 400;
            KyoAddFillSelection(out, 0);
            // Put back at once, so that a later BLK still finds the pattern chosen before this
            // outline.
            k.iGreyPattern = kept;
        }
    }
    KyoPageMark();
    // RR fills and ER outlines a rectangle whose opposite corner is given relative to the pen. TR0
    // makes white areas cover what lies beneath, TR1 lets it show through.
    if (filled) out += k.cTransparencyMode == 2 || k.cTransparencyMode == 5 || k.cTransparencyMode == 6 ? "TR0;RR" : "TR1;RR";
    else out += "ER";
    // The corner turns with the print direction. For w = 200 and h = 100 the pairs are 200,-100 at
    // 0 degrees, 100,200 at 90, -200,100 at 180 and -100,-200 at 270.
    switch (dir) {
        case 0: KyoPair(out, w, -h); break;
        case 90: KyoPair(out, h, w); break;
        case 180: KyoPair(out, -w, h); break;
        case 270: KyoPair(out, -h, -w); break;
        default: break;
    }
    out += ";PU";
    if (!inPath) {
        // With positive sizes, w = 200, h = 100 and a line spacing of 50, H adds 200 to fCursorX,
        // V adds 100 to fCursorY, L adds 50 to fCursorY, and E adds 200 and 150. N adds 50 to
        // fCursorY and sets fCursorX to 0.
        const bool alongWidth = letter == 'H' || letter == 'E';
        const bool alongHeight = letter == 'V' || letter == 'E';
        if (letter == 'H') {
            switch (dir) {
                case 0: Move(out, true, w); break;
                case 90: Move(out, false, w); break;
                case 180: Move(out, true, -w); break;
                case 270: Move(out, false, -w); break;
                default: break;
            }
        } else if (letter == 'V') {
            switch (dir) {
                case 0: Move(out, false, -h); break;
                case 90: Move(out, true, h); break;
                case 180: Move(out, false, h); break;
                case 270: Move(out, true, -h); break;
                default: break;
            }
        }
        if (letter == 'L' || letter == 'N' || letter == 'E') {
            // E writes the line move in place of a corner move.
            const float ls = k.fLineSpacing;
            // The line spacing turns with the print direction exactly as the height does for V.
            switch (dir) {
                case 0: Move(out, false, -ls); break;
                case 90: Move(out, true, ls); break;
                case 180: Move(out, false, ls); break;
                case 270: Move(out, true, -ls); break;
                default: break;
            }
            k.fCursorY += ls;
        }
        // The pen started w further left here. In direction 0, H gets -w, which cancels its corner
        // move and leaves the cursor at the left edge; V gets +w, which takes the shift back.
        if (negW) {
            Move(out, dir != 90, alongWidth ? -w : w);
            if (alongWidth) k.fCursorX -= w;
        } else if (alongWidth) {
            k.fCursorX += w;
        }
        if (negH) {
            if (alongHeight) {
                Move(out, dir == 90, dir == 90 ? -h : h);
                k.fCursorY -= h;
            } else {
                Move(out, dir == 90, dir == 90 ? h : -h);
            }
        } else if (alongHeight) {
            k.fCursorY += h;
        }
        pcl.Raw(";FT1;\x1b%1A");  // and left (ESC % 1 A)
        // The 600 above stood in only for the drawing; with no resolution set, 300 applies again
        // after it.
        if (k.iRasterResolution < 0) pcl.RasterResolution(300);
        // Column and stack commands are PCL, so they must come after HP-GL/2 has been left.
        if (letter == 'N') {
            pcl.Cursor().ToX(kNoValue);
            k.fCursorX = 0.0f;
        } else if (letter == 'B') {
            pcl.PopCursor();
        }
    }
    if (k.iColourModel == 3) {
        // Index 0 gets its colour back.
        if (k.iBlackIndex == -1)
            pcl.Colour()
                .Component1(k.iIndex0Colour[0])
                .Component2(k.iIndex0Colour[1])
                .Component3(k.iIndex0Colour[2])
                .AssignColour(kNoValue);
        if (k.iCurrentColourIndex > -1) pcl.Colour().Foreground(k.iCurrentColourIndex);
        pcl.Raw("\x1b%1BSP0;\x1b%1A");
    }
    // Inside a path the text joins the path's commands instead of going to the output.
    if (inPath) AddToPathExecCommands(out);
    else Put(call, out);
    KyoConsumeCommand(call);
}

}  // namespace

// The code is stored even when output is null or too small. One outside 1 to 3 stores 0, leaves
// output empty and returns 0. In HP-GL/2 terms 1 gives square ends, 2 butt ends and 3 round ones.
std::uint32_t SetLineEnd(std::int32_t code, char* output, std::uint32_t size) {
    if (output != nullptr && size > 0) output[0] = '\0';
    const char* ends = code == 1 ? "1,2" : code == 2 ? "1,1" : code == 3 ? "1,4" : nullptr;
    Kyo().iLineCap = ends != nullptr ? code : 0;
    if (ends == nullptr) return 0;
    std::string text;
    PclWriter(text).EnterHpgl2().Raw("LA").Raw(ends).Byte(';').EnterPcl();
    return CopyBounded(text, output, size);
}

// Unlike SetLineEnd, this leaves output untouched for an unknown code, so the caller has to pass a
// buffer that already holds an empty text.
void DoLineJoins(std::int32_t code, char* output, std::uint32_t size) {
    const char* join = code == 1 ? "2,1" : code == 2 ? "2,2" : code == 3 ? "2,4" : code == 4 ? "2,5" : nullptr;
    Kyo().iLineJoin = join != nullptr ? code : 0;
    if (join == nullptr) return;
    std::string text;
    PclWriter(text).EnterHpgl2().Raw("LA").Raw(join).Byte(';').EnterPcl();
    CopyBounded(text, output, size);
}

void KyoScap(KyoCall& call) {
    call.pos += 4;
    char text[64];
    const std::uint32_t n = SetLineEnd(KyoLeadingInt(call.Rest()), text, sizeof text);
    Put(call, std::string(text, n));
    KyoConsumeCommand(call);
}

void KyoSljn(KyoCall& call) {
    call.pos += 4;
    char text[64] = {};
    DoLineJoins(KyoLeadingInt(call.Rest()), text, sizeof text);
    Put(call, text);
    KyoConsumeCommand(call);
}

void KyoSmlt(KyoCall& call) {
    call.pos += 4;
    const std::int32_t n = KyoLeadingInt(call.Rest());
    // A limit of 0 is ignored: nothing is written and iMiterLimit keeps its value.
    if (n != 0) {
        std::string out(KyoSetUpWhenDue());
        PclWriter(out).EnterHpgl2().Raw("LA3,").Number(static_cast<unsigned>(n)).Byte(';').EnterPcl();
        Kyo().iMiterLimit = n;
        Put(call, out);
    }
    KyoConsumeCommand(call);
}

void KyoSpd(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    float width = 0.0f;
    if (KyoLength(call.Rest(), 1, width) && width > 0.0f) {
        k.fLineWidth = width;
        // Elsewhere storing the width is enough, because BOX and CIR write PW themselves when they
        // draw. With a path open it has to be written now; PM0 then starts polygon mode.
        if (k.cSubState == 8 || k.pPathBuffer != nullptr) {
            std::string out;
            PclWriter(out).EnterHpgl2().Raw("PW").Raw(KyoPenWidthText()).Raw(";PM0;").EnterPcl();
            Put(call, out);
        }
    }
    KyoConsumeCommand(call);
}

void KyoDpat(KyoCall& call) {
    call.pos += 4;
    const std::int32_t n = KyoLeadingInt(call.Rest());
    // The range test guards the table index. Pattern 1 is a bare LT, which returns HP-GL/2 to
    // solid lines.
    if (n >= 1 && n <= 10) {
        std::string out;
        PclWriter(out).EnterHpgl2().Raw(kDashPatterns[n - 1]).EnterPcl();
        Put(call, out);
    }
    KyoConsumeCommand(call);
}

void KyoCir(KyoCall& call) {
    call.pos += 3;
    float radius = 0.0f;
    if (ConvertedThenScaled(call.Rest(), 1, radius) && radius > 0.0f) {
        std::string out;
        PclWriter w(out);
        w.EnterHpgl2().Raw("PW").Raw(KyoPenWidthText()).Raw(";PD;CI").Number(num::Fixed(radius, 2)).Byte(';');
        w.EnterPcl();
        // Reached only when the circle is really drawn; a dropped command does not mark the page.
        KyoPageMark();
        Put(call, out);
    }
    KyoConsumeCommand(call);
}

void KyoPelp(KyoCall& call) {
    call.pos += 4;
    float a = 0.0f, b = 0.0f;
    if (!ConvertedThenScaled(call.Rest(), 0, a) || !KyoNextItem(call) || !ConvertedThenScaled(call.Rest(), 1, b))
        return KyoConsumeCommand(call);
    // PELP gives full width and height, while the drawing below needs half of each.
    a /= 2.0f;
    b /= 2.0f;
    // This also keeps a zero width out of the division b / a.
    if (a > 0.0f && b > 0.0f) {
        std::string out;
        // A circle of radius b, its horizontal axis scaled to a.
        PclWriter w(out);
        // CI draws round the pen, so the cursor first goes to the centre, half the width right and
        // half the height down.
        w.Cursor().Right(num::Fixed(a, 2)).Down(num::Fixed(b, 2));
        // With a = 200 and b = 100 the scale has 5000 units across instead of the usual 10000.
        // Each is twice as wide, so the radius of 100 reaches 200 sideways and stays 100 upwards.
        // The second SC restores the usual scale.
        w.EnterHpgl2().Raw("SC0,").Number(num::Fixed(b / a * 10000, 0)).Raw(",0,20000,0;PD;CI");
        w.Number(num::Fixed(b, 2)).Raw(";SC0,10000,0,20000,0;").EnterPcl();
        KyoPageMark();
        Put(call, out);
    }
    KyoConsumeCommand(call);
}

void KyoArc(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    float r1 = 0.0f, r2 = 0.0f;
    if (!ConvertedThenScaled(call.Rest(), 1, r1) || !KyoNextItem(call) || !ConvertedThenScaled(call.Rest(), 1, r2) ||
        !KyoNextItem(call))
        return KyoConsumeCommand(call);
    // The inner radius may be 0, which gives a full sector, but it must be smaller than the outer
    // one.
    if (r1 < 0.0f || r2 <= 0.0f || r1 >= r2) return KyoConsumeCommand(call);
    const float start = ts_atof_kyo(call.Rest());
    // The end angle is the only optional value; a missing one counts as 0.
    const float end = KyoNextItem(call) ? ts_atof_kyo(call.Rest()) : 0.0f;
    // HP-GL/2 counts angles from the positive x axis, so the quarter turn makes 0 degrees point
    // straight up.
    const float a1 = start + 90.0f, a2 = end + 90.0f;
    if (!std::isfinite(a1) || !std::isfinite(a2)) {
        DebugInLogFile("Kyo: ARC angle out of range, dropped", 10);
        return KyoConsumeCommand(call);
    }
    float sweep;
    // From 30 to 120 degrees the sweep is 210 - 120 = 90. From 270 to 0 the end lies below the
    // start: 360 - 360 + 90 = 90. From 0 to 360 the end is a whole turn on, and -360 draws the
    // full ring.
    if (a2 >= a1 && a2 < a1 + 360.0f) sweep = a2 - a1;
    else if (a2 < a1) sweep = 360.0f - a1 + a2;
    else sweep = -360.0f;
    std::string& out = KyoWorkspace().arc;
    out.clear();
    PclWriter w(out);
    w.Raw("\x1b&fS\x1b%1BPU;LA1,1;PW0;");  // the cursor kept, HP-GL/2 entered (ESC & f S, ESC % 1 B)
    if (k.iGreyPattern != 500) KyoAddFillSelection(out, 0);
    // A wedge of the outer radius, the inner one cut out in white.
    auto wedge = [&](float r) {
        w.Raw("WG").Number(num::Fixed(r, 2)).Byte(',').Number(num::Fixed(a1, 0)).Byte(',').Number(num::Fixed(sweep, 0));
        w.Raw(",2;");
    };
    w.Raw("PD;");
    wedge(r2);
    // FT10,0 is a shading of 0 per cent. The inner wedge has to come second, since it paints over
    // the middle of the outer one.
    if (r1 > 0.0f) {
        w.Raw("FT10,0;");
        wedge(r1);
    }
    w.Raw("FT1;PU;\x1b%1A\x1b&f1S");  // PCL entered, the cursor taken back
    // The wedges need butt ends; the user's line ends apply again after them.
    if (k.iLineCap == 0) {
        // The LA1,1 above remains in force, so the state records code 2, which stands for the same
        // ends. A stored 2 already agrees and needs neither branch.
        k.iLineCap = 2;
    } else if (k.iLineCap == 1 || k.iLineCap == 3) {
        char ends[64];
        out.append(ends, SetLineEnd(k.iLineCap, ends, sizeof ends));
    }
    KyoPageMark();
    Put(call, out);
    KyoConsumeCommand(call);
}

// The number is the length of the command word that Rectangle steps over.
void KyoBox(KyoCall& call) { Rectangle(call, 3, false); }
void KyoPrbx(KyoCall& call) { Rectangle(call, 4, false); }
void KyoBlk(KyoCall& call) { Rectangle(call, 3, true); }

}  // namespace qor
