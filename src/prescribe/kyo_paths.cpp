// Paths and lines: PRESCRIBE draws with the printer's HP-GL/2, entered with
// the pen at the PCL cursor and left with the PCL cursor at the pen. A path
// collects the text of its commands until it is stroked or filled, and is then
// written in polygon mode.
#include <bit>
#include <cmath>
#include <cstring>
#include <iterator>
#include <string>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "io/pcl_writer.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_text_paths.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

// The path is written whole by one path end into the Outbuffer: it never
// grows beyond what that can hold next to the polygon frame around it and
// the label of a character path (which also bounds its memory).
constexpr std::uint32_t kPathLimit = EmulationOutput::kCapacity - 1024;

// The setting up of HP-GL/2 for the page: print direction, a picture frame
// of 10,000 by 20,000 decipoints anchored where the orientation puts the page
// origin, pen, scaling of 1/720 inch per unit, widths in millimetres and line
// ends.
struct SetUpText {
    bool turned;        // print direction 90 before the frame, else 0
    bool anchored;      // the frame anchored at anchorX on the first line, else at the top margin
    PclNum anchorX;
    bool negativeTop;   // the anchor is the top margin upwards
    int after;          // print direction after the frame; 0: none
    bool lineEnds;      // LA1,2;
};
constexpr SetUpText kSetUps[8] = {
    {false, false, kNoValue, true, 0, true},    // portrait, 0 degrees
    {true, true, 10000, false, 0, true},        // portrait, 90
    {false, false, kNoValue, false, 180, false},  // portrait, 180
    {true, true, 100000, false, 270, true},     // portrait, 270
    {false, true, 100000, false, 0, true},      // landscape, 0
    {true, true, kNoValue, false, 0, true},     // landscape, 90
    {false, true, 10000, false, 180, true},     // landscape, 180
    {true, true, kNoValue, false, 270, true},   // landscape, 270
};
// By orientation (rows) and print direction (columns).
constexpr int kSetUpIndex[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 2, 3}, {0, 5, 6, 7}};

// The relative PCL move owed after a path, at the cursor.
void OwedMove(std::string& out, float& move, char letter) {
    if (move > 0.0f || move < 0.0f) PclWriter(out).Cursor().Signed(num::Fixed(move, 2), letter);
    move = 0.0f;
}

// Lines drawn at the page edge are shifted inwards by half their width, so
// that they are seen whole; the shift is undone behind them.
std::string EdgeShift(float x, float y) {
    KYO& k = Kyo();
    std::string shift;
    if (k.iPrintDirection != 0 && k.iPrintDirection != 180) return shift;
    if (x == 0.0f && k.fCursorX == 0.0f) PclWriter(shift).MoveRight(num::Fixed(k.fLineWidth * 0.5, 1));
    else if (y == 0.0f && k.fCursorY == 0.0f) PclWriter(shift).Cursor().ToY(num::Fixed(k.fLineWidth * 0.5, 1).Plus());
    return shift;
}
std::string ShiftBack(std::string shift) {
    if (shift.size() > 3) shift[3] = '-';
    return shift;
}

// Collects the output made so far into the path and empties it.
void CollectOutput(std::string& out) {
    AddToPathExecCommands(out);
    out.clear();
}

void Put(KyoCall& call, std::string_view text) {
    if (!text.empty()) call.Put(text);
}

// Puts the unread input, then the text, in front of the rest buffer, so that
// the text is read next; the whole data count as used.
void ReadNext(KyoCall& call, std::string_view text) {
    KyoUnread(call.Rest());
    KyoUnread(text);
    call.pos = call.length;
}

// DAP, DZP, PDZP: a line from the cursor to a point measured from the
// margins (DAP) or the page origin.
void AbsoluteLine(KyoCall& call, std::uint32_t wordLength, bool fromMargins, bool collect) {
    KYO& k = Kyo();
    call.pos += wordLength;
    call.pos += SkipBlank(call.Rest());
    float x = 0.0f, y = 0.0f;
    if (KyoAt(call) != ';' && !KyoLength(call.Rest(), 0, x)) return KyoConsumeCommand(call);
    if (x < 0.0f) x = 0.0f;
    if (KyoNextItem(call) && !KyoLength(call.Rest(), 1, y)) return KyoConsumeCommand(call);
    const float ox = fromMargins ? k.fLeftMargin : 0.0f;
    const float oy = fromMargins ? k.fTopMargin : 0.0f;
    const std::string shift = EdgeShift(x, y);
    std::string& out = KyoWorkspace().absoluteLine;
    out = KyoSetUpWhenDue();
    const float X = k.fCursorX, Y = k.fCursorY, T = k.fTopMargin;
    float dx = 0.0f, dy = 0.0f;
    bool draws = true;
    switch (k.iPrintDirection) {
        case 0: dx = x + ox - X; dy = -(y + oy - Y); break;
        case 90: dx = y - Y + oy; dy = x - X + ox; break;
        case 180: dx = x - X; dy = y - Y + T; break;
        case 270: dx = -(y - Y + T); dy = X - x; break;
        default: draws = false;
    }
    if (draws) {
        out += shift;
        PclWriter w(out);
        // HP-GL/2 entered and left (ESC % 1 B, ESC % 1 A) in the texts around the line.
        w.Raw("\x1b%1BPW").Raw(KyoPenWidthText()).Raw(";PD;PR");
        KyoPair(out, dx, dy);
        w.Raw(";PU;\x1b%1A");
    }
    k.fCursorX = x + ox;
    k.fCursorY = y + oy;
    KyoPageMark();
    if (!shift.empty()) out += ShiftBack(shift);
    if (collect) CollectOutput(out);
    Put(call, out);
    KyoConsumeCommand(call);
}

// DRP, PDRP: a polyline of relative steps.
void RelativeLine(KyoCall& call, bool pathOnly) {
    KYO& k = Kyo();
    call.pos += pathOnly ? 4 : 3;
    const bool open = k.cSubState == 8;
    // Inside an open path DRP is collected whole as PDRP is, so that the
    // path's HP-GL/2 stays in one piece.
    const bool collect = pathOnly || open;
    const bool setUp = k.cFormFeedSeen == 1;
    std::string& out = KyoWorkspace().relativeLine;
    out = KyoSetUpWhenDue();
    PclWriter w(out);
    // The cursor kept and HP-GL/2 entered (ESC & f S, ESC % 1 B), in one text
    // with what follows them.
    if (pathOnly) w.Raw("\x1b&fS\x1b%1BPD;PR");
    else w.Raw("\x1b&fS\x1b%1BPW").Raw(KyoPenWidthText()).Raw(";PD;PR");
    float totalX = 0.0f, totalY = 0.0f;
    int pairs = 0;
    while (call.Left() > 0 && KyoAt(call) != ';') {
        call.pos += SkipBlank(call.Rest());
        if (call.Left() == 0 || KyoAt(call) == ';') break;
        if (std::string_view("%0123456789.+-").find(KyoAt(call)) == std::string_view::npos) {
            KyoNextItem(call);
            continue;
        }
        float dx = 0.0f, dy = 0.0f;
        bool refused = !KyoLength(call.Rest(), 0, dx);
        if (!refused && !KyoNextItem(call)) continue;
        call.pos += SkipBlank(call.Rest());
        if (!refused && call.Left() > 0 && std::string_view("0123456789.+-").find(KyoAt(call)) != std::string_view::npos)
            refused = !KyoLength(call.Rest(), 1, dy);
        if (refused) {
            // The steps before it are drawn and the line closed; with none,
            // nothing is written and the set-up stays due.
            if (pairs > 0) break;
            if (setUp) k.cFormFeedSeen = 1;
            return KyoConsumeCommand(call);
        }
        KyoNextItem(call);
        if (pairs++ > 0) out += ',';
        switch (k.iPrintDirection) {
            case 0: KyoPair(out, dx, -dy); break;
            case 90: KyoPair(out, dy, dx); break;
            case 180: KyoPair(out, -dx, dy); break;
            case 270: KyoPair(out, -dy, -dx); break;
            default: break;
        }
        totalX += dx;
        totalY += dy;
        k.fCursorX += dx;
        k.fCursorY += dy;
        KyoPageMark();
        if (open) {
            CollectOutput(out);
            k.fPathMoveX += dx;
            k.fPathMoveY += dy;
        }
    }
    w.Raw(";PU;\x1b%1A\x1b&f1S");  // PCL entered and the cursor taken back
    if (totalX > 0.0f || totalX < 0.0f) w.Cursor().ByX(KyoMm(totalX));
    if (totalY > 0.0f || totalY < 0.0f) w.Cursor().ByY(KyoMm(totalY));
    if (collect) CollectOutput(out);
    Put(call, out);
    KyoConsumeCommand(call);
}

// Reads up to six values of a curve, value i on axis i mod 2; a ';' ends the
// list. The count read, or -1 when a value is refused.
int CurveValues(KyoCall& call, float (&v)[6]) {
    int n = 0;
    for (; n < 6; ++n) {
        call.pos += SkipBlank(call.Rest());
        if (call.Left() == 0 || KyoAt(call) == ';') break;
        if (!KyoLength(call.Rest(), static_cast<std::uint8_t>(n % 2), v[n])) return -1;
        if (!KyoNextItem(call)) {
            ++n;
            break;
        }
    }
    return n;
}

}  // namespace

const std::string& DoInitHPGL2() {
    KYO& k = Kyo();
    const std::uint32_t column = k.iPrintDirection / 90;
    const int index = k.iPclOrientation < 4 && column < 4 && k.iPrintDirection % 90 == 0
                          ? kSetUpIndex[k.iPclOrientation][column]
                          : 0;
    const SetUpText& t = kSetUps[index];
    const bool fill = k.iGreyPattern == 0;
    k.cFormFeedSeen = 0;
    // Every reset and page writes it: the text is made from the set-up, the
    // top margin and the fill type alone, and the last few are kept (a job
    // goes back and forth between a few).
    KyoWork& work = KyoWorkspace();
    const auto top = std::bit_cast<std::uint32_t>(k.fTopMargin);
    for (const kyo_work::KeptSetUp& m : work.setUps)
        if (index == m.index && top == m.top && fill == m.fill) return m.text;
    kyo_work::KeptSetUp& last = work.setUps[work.nextSetUp];
    work.nextSetUp = (work.nextSetUp + 1) % work.setUps.size();
    last.text.clear();
    std::string& out = last.text;
    PclWriter w(out);
    if (t.turned) w.Cursor().Direction(kNoValue).Direction(90);
    else w.PrintDirection(kNoValue);
    w.Rectangle().FrameWidth(10000).FrameHeight(20000);
    w.PushCursor();
    if (t.anchored) {
        w.Cursor().ToX(t.anchorX).ToY(kNoValue);
    } else {
        auto anchor = w.Cursor();
        anchor.ToX(kNoValue).ToY(kNoValue);
        if (t.negativeTop) anchor.Up(num::Fixed(k.fTopMargin, 1));
        else anchor.ToY(num::Fixed(k.fTopMargin, 1));
    }
    w.Rectangle().FrameAnchor(0);
    w.PopCursor();
    if (t.after != 0) w.PrintDirection(t.after);
    // Plotter units of 1/720 inch, pen widths in millimetres.
    w.EnterHpgl2().Raw("SP1;SC0,1.4111,0,1.4111,2;WU0;");
    if (t.lineEnds) w.Raw("LA1,2;");
    w.EnterPcl();
    if (fill) w.EnterHpgl2().Raw("FT1;").EnterPcl();
    last.index = index;
    last.top = top;
    last.fill = fill;
    return out;
}

std::string_view KyoSetUpWhenDue() { return Kyo().cFormFeedSeen == 1 ? std::string_view(DoInitHPGL2()) : std::string_view(); }

double KyoPenWidthMm() { return Kyo().fLineWidth / 28.34645449; }

std::string_view KyoPenWidthText() {
    // Most drawings write it and the line width seldom changes: the text of
    // the last width is kept.
    KyoWork& work = KyoWorkspace();
    const auto bits = std::bit_cast<std::uint32_t>(Kyo().fLineWidth);
    if (!work.penMade || bits != work.penWidth) {
        char* text = work.penText.data();
        work.penLength = static_cast<std::size_t>(FormatPclNum(text, KyoMm(KyoPenWidthMm())) - text);
        work.penWidth = bits;
        work.penMade = true;
    }
    return {work.penText.data(), work.penLength};
}

bool KyoComesAgain(KyoCall& call, std::uint32_t word) {
    if (call.inputSpent || word == 0) return false;
    // From the work copy, which holds the command without its line breaks.
    KyoUnread(std::string_view(reinterpret_cast<const char*>(call.data) + word, call.length - word));
    call.pos = call.length;
    return true;
}

std::int32_t KyoLeadingInt(std::string_view text) {
    char number[32] = {};
    for (std::size_t i = 0; i < text.size() && i + 1 < sizeof number; ++i) number[i] = text[i];
    return ts_atoi(number);
}

void KyoPageMark() {
    KYO& k = Kyo();
    if (k.cContentMarkOff == 0) k.cPageHasContent = 1;
}

bool KyoLength(std::string_view text, std::uint8_t axis, float& value) {
    value = fConvertValueToDeziDots(MyZoom(ts_atof_kyo(text), axis), Kyo().cUnitStack[0]);
    if (std::isfinite(value)) return true;
    DebugInLogFile("Kyo: a length out of range, the command is dropped", 10);
    value = 0.0f;
    return false;
}

void OpenNewPath() {
    KYO& k = Kyo();
    k.cSubState = 8;
    ts_free(k.pPathBuffer);
    k.pPathBuffer = nullptr;
    k.iPathBufferUsed = 0;
    k.fPathMoveX = k.fPathMoveY = 0.0f;
    // Polygon mode begun in HP-GL/2 (ESC % 1 B ... ESC % 1 A).
    AddToPathExecCommands("\x1b%1BPM0;\x1b%1A");
}

void AddToPathExecCommands(const std::uint8_t* bytes, std::uint32_t count) {
    KYO& k = Kyo();
    if (bytes == nullptr || count == 0) return;
    const std::uint64_t grown = static_cast<std::uint64_t>(k.iPathBufferUsed) + count;
    if (grown > kPathLimit) {
        DebugInLogFile("MALLOC Error AddToPathExecCommands", 10);
        return;
    }
    void* block = k.pPathBuffer != nullptr ? ts_realloc(k.pPathBuffer, grown + 1) : ts_malloc(grown + 1);
    if (block == nullptr) {
        // The path keeps what it had; these bytes are not collected.
        DebugInLogFile("MALLOC Error AddToPathExecCommands", 10);
        return;
    }
    k.pPathBuffer = static_cast<std::uint8_t*>(block);
    std::memcpy(k.pPathBuffer + k.iPathBufferUsed, bytes, count);
    k.iPathBufferUsed = static_cast<std::uint32_t>(grown);
}

const std::string& SetPathEnd() {
    KYO& k = Kyo();
    std::string& out = KyoWorkspace().pathEnd;
    out.clear();
    PclWriter w(out);
    // HP-GL/2 entered and left (ESC % 1 B, ESC % 1 A) around each part.
    w.Raw("\x1b%1BPM0;\x1b%1A");
    if (k.pPathBuffer != nullptr) out.append(reinterpret_cast<const char*>(k.pPathBuffer), k.iPathBufferUsed);
    ts_free(k.pPathBuffer);
    k.pPathBuffer = nullptr;
    k.iPathBufferUsed = 0;
    w.Raw("\x1b%1BPM2;");
    if (k.iFillRule > 0) {
        KyoAddFillSelection(out, 0);
        w.Raw("FP").Number(k.iFillRule - 1).Byte(';');
    }
    k.iFillRule = 0;
    w.Raw("FP;EP;\x1b%1A");
    OwedMove(out, k.fPathMoveX, 'H');
    OwedMove(out, k.fPathMoveY, 'V');
    return out;
}

void KyoNewp(KyoCall& call) {
    Put(call, KyoSetUpWhenDue());
    OpenNewPath();
    KyoConsumeCommand(call);
}

void KyoPmzp(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    if (k.cSubState != 8) {
        // The set-up due goes out at once, ahead of the path that follows.
        Put(call, KyoSetUpWhenDue());
        OpenNewPath();
    }
    float x = 0.0f, y = 0.0f;
    if (!KyoLength(call.Rest(), 0, x)) return KyoConsumeCommand(call);
    if (KyoNextItem(call) && !KyoLength(call.Rest(), 1, y)) return KyoConsumeCommand(call);
    if (x < 0.0f) x = 0.0f;
    if (y < 0.0f) y = 0.0f;
    std::string& out = KyoWorkspace().pmzp;
    out.clear();
    PclWriter w(out);
    w.Raw("\x1b%1BPM2;EP;\x1b%1A");  // in HP-GL/2 (ESC % 1 B, ESC % 1 A)
    w.Cursor().ToX(kNoValue).ToX(num::Fixed(x, 2)).ToY(kNoValue).ToY(num::Fixed(y - k.fTopMargin, 2));
    k.fCursorX = x;
    k.fCursorY = y;
    CollectOutput(out);
    KyoConsumeCommand(call);
}

void KyoClsp(KyoCall& call) {
    if (Kyo().cSubState == 8) Kyo().cSubState = 0;
    KyoConsumeCommand(call);
}

void KyoStrk(KyoCall& call) {
    KYO& k = Kyo();
    if (k.pPathBuffer != nullptr) Put(call, SetPathEnd());
    if (k.cSubState == 8) k.cSubState = 0;
    KyoConsumeCommand(call);
}

void KyoFill(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    k.iFillRule = KyoLeadingInt(call.Rest());
    if (k.cSubState == 8) {
        Put(call, SetPathEnd());
        k.cSubState = 0;
    }
    KyoConsumeCommand(call);
}

void KyoDap(KyoCall& call) { AbsoluteLine(call, 3, true, false); }
void KyoDzp(KyoCall& call) { AbsoluteLine(call, 3, false, false); }
void KyoPdzp(KyoCall& call) { AbsoluteLine(call, 4, false, true); }
void KyoDrp(KyoCall& call) { RelativeLine(call, false); }
void KyoPdrp(KyoCall& call) { RelativeLine(call, true); }

void KyoDrpa(KyoCall& call) {
    call.pos += 4;
    const float length = ts_atof_kyo(call.Rest());
    if (!KyoNextItem(call)) return KyoConsumeCommand(call);
    float angle = ts_atof_kyo(call.Rest());
    KyoConsumeCommand(call);
    if (!std::isfinite(length) || !std::isfinite(angle)) {
        DebugInLogFile("Kyo: DRPA out of range, dropped", 10);
        return;
    }
    angle = std::fmod(angle, 360.0f);
    if (angle < 0.0f) angle += 360.0f;
    if (angle >= 360.0f) angle = 0.0f;
    const double a = angle * 6.283185306 / 360;
    // The step as a relative line, read next.
    std::string step = "DRP ";
    PclWriter(step).Number(num::Fixed(length * std::sin(a), 2)).Byte(',').Number(num::Fixed(-(length * std::cos(a)), 2)).Byte(';');
    KyoPageMark();
    ReadNext(call, step);
}

void KyoPcrp(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    if (k.cSubState != 8) return KyoConsumeCommand(call);
    float v[6] = {};
    if (CurveValues(call, v) < 0) return KyoConsumeCommand(call);
    k.fCursorX += v[4];
    k.fCursorY += v[5];
    float sx = 1.0f, sy = 1.0f;
    switch (k.iPrintDirection) {
        case 0: sy = -1.0f; break;
        case 90: break;
        case 180: sx = -1.0f; break;
        case 270: sx = sy = -1.0f; break;
        default: break;
    }
    std::string& out = KyoWorkspace().pcrp;
    out.clear();
    PclWriter w(out);
    w.Raw("\x1b%1BPM2;EP;PR;PD;BR");  // HP-GL/2 entered (ESC % 1 B), left below
    KyoPair(out, sx * v[0], sy * v[1]);
    w.Byte(',');
    KyoPair(out, sx * v[2], sy * v[3]);
    w.Byte(',');
    KyoPair(out, sx * v[4], sy * v[5]);
    w.Raw(";PU;\x1b%1A");
    KyoPageMark();
    Put(call, out);
    KyoConsumeCommand(call);
}

void KyoPczp(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    if (k.cSubState != 8) return KyoConsumeCommand(call);
    float v[6] = {};
    const int n = CurveValues(call, v);
    if (n < 0) return KyoConsumeCommand(call);
    if (n < 6) {
        KyoPageMark();
        return KyoConsumeCommand(call);
    }
    for (float& value : v) {
        value = ts_fabs(value);
        if (k.fLeftMargin != 0.0f) value -= k.fLeftMargin;
    }
    const std::string shift = EdgeShift(v[0], v[1]);
    std::string& out = KyoWorkspace().pczp;
    out = KyoSetUpWhenDue();
    out += shift;
    PclWriter w(out);
    w.EnterHpgl2();
    KyoAddFillSelection(out, 0);
    w.Raw("PW").Raw(KyoPenWidthText()).Raw(";PD;BR");
    const float X = k.fCursorX, Y = k.fCursorY;
    for (int i = 0; i < 3; ++i) {
        const float p = v[2 * i], q = v[2 * i + 1];
        switch (k.iPrintDirection) {
            case 0: KyoPair(out, p - X, Y - q); break;
            case 90: KyoPair(out, q - Y, p - X); break;
            case 180: KyoPair(out, p - X, q - Y); break;
            case 270: KyoPair(out, Y - q, X - p); break;
            default: break;
        }
        out += i < 2 ? "," : ";PU;";
    }
    w.EnterPcl();
    k.fCursorX = v[4];
    k.fCursorY = v[5];
    KyoPageMark();
    if (!shift.empty()) out += ShiftBack(shift);
    CollectOutput(out);
    KyoConsumeCommand(call);
}

void KyoCpth(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t word = call.pos;
    call.pos += 4;
    if (k.cSubState != 8) return KyoConsumeCommand(call);
    call.pos += SkipBlank(call.Rest());
    const char quote = KyoAt(call);
    if (quote != '\'' && quote != '"') return KyoConsumeCommand(call);
    ++call.pos;
    const std::string_view rest = call.Rest();
    std::size_t end = 0;
    while (end < rest.size()) {
        const auto c = static_cast<std::uint8_t>(rest[end]);
        if (c == static_cast<std::uint8_t>(quote) || c == ';' || c < 32 || c > 127) break;
        ++end;
    }
    if (end == rest.size() && KyoComesAgain(call, word)) return;
    if (end == rest.size() || rest[end] != quote || end == 0) return KyoConsumeCommand(call);
    std::string_view text = rest.substr(0, end);
    if (text.size() > 299) {
        DebugInLogFile("Kyo: CPTH text cut to 299 characters", 10);
        text = text.substr(0, 299);
    }
    std::string font;
    GetGLFontSelection(font, nullptr);
    // Font 28 becomes the current font, the label's font in HP-GL/2.
    std::string label;
    PclWriter w(label);
    w.Sequence("*c").Param(28, 'd').Param(6, 'F');
    w.EnterHpgl2().Raw("SP1;DT\x03,1;SA;FN28;");
    label += font;
    if (k.iPrintDirection == 90) label += "DI0,1;";
    const char* fill = "1,1";
    if (k.iGreyPattern == 80) {
        KyoAddFillSelection(label, 0);
        fill = "2,0";
    } else if (k.iGreyPattern >= 400 && k.iGreyPattern <= 499) {
        KyoAddFillSelection(label, 0);
        fill = "3,1";
    }
    label += "CF";
    label += fill;
    label += ";LB";
    label += text;
    label += "\x03;";
    if (k.iPrintDirection == 90) label += "DI1,0;";
    w.EnterPcl();
    KyoPageMark();
    Put(call, SetPathEnd() + label);
    KyoConsumeCommand(call);
    // A new path opens behind the character path.
    ReadNext(call, "NEWP;");
}

}  // namespace qor
