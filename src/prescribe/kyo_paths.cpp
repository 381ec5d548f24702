// Paths and lines: PRESCRIBE draws with the printer's HP-GL/2, entered with
// the pen at the PCL cursor and left with the PCL cursor at the pen. A path
// collects the text of its commands until it is stroked or filled, and is then
// written in polygon mode.
#include <cmath>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_text_paths.h"

namespace qor {

namespace {

constexpr char kEsc = '\x1b';
constexpr std::string_view kEnterGl = "\x1b%1B";
constexpr std::string_view kLeaveGl = "\x1b%1A";

// The path is written whole by one path end into the Outbuffer: it never
// grows beyond what that can hold next to the polygon frame around it and
// the label of a character path (which also bounds its memory).
constexpr std::uint32_t kPathLimit = EmulationOutput::kCapacity - 1024;

// The setting up of HP-GL/2 for the page: print direction, a picture frame
// of 10,000 by 20,000 decipoints anchored where the orientation puts the page
// origin, pen, scaling of 1/720 inch per unit, widths in millimetres and line
// ends.
struct SetUpText {
    const char* direction;  // print direction before the frame
    const char* anchor;     // where the frame is anchored; null: the top margin
    bool negativeTop;       // the anchor is the top margin upwards
    const char* after;      // print direction after the frame
    bool lineEnds;          // LA1,2;
};
constexpr SetUpText kSetUps[8] = {
    {"&aP", nullptr, true, "", true},                  // portrait, 0 degrees
    {"&ap90P", "&a10000hV", false, "", true},          // portrait, 90
    {"&aP", nullptr, false, "\x1b&a180P", false},      // portrait, 180
    {"&ap90P", "&a100000hV", false, "\x1b&a270P", true},  // portrait, 270
    {"&aP", "&a100000hV", false, "", true},            // landscape, 0
    {"&ap90P", "&ahV", false, "", true},               // landscape, 90
    {"&aP", "&a10000hV", false, "\x1b&a180P", true},   // landscape, 180
    {"&ap90P", "&ahV", false, "\x1b&a270P", true},     // landscape, 270
};
// By orientation (rows) and print direction (columns).
constexpr int kSetUpIndex[4][4] = {{0, 1, 2, 3}, {4, 5, 6, 7}, {0, 1, 2, 3}, {0, 5, 6, 7}};

// The relative PCL move owed after a path, at the cursor.
void OwedMove(std::string& out, float& move, char letter) {
    if (move > 0.0f) AppendFormat(out, "%c&a+%.2f%c", kEsc, move, letter);
    else if (move < 0.0f) AppendFormat(out, "%c&a%.2f%c", kEsc, move, letter);
    move = 0.0f;
}

// Lines drawn at the page edge are shifted inwards by half their width, so
// that they are seen whole; the shift is undone behind them.
std::string EdgeShift(float x, float y) {
    KYO& k = Kyo();
    std::string shift;
    if (k.iPrintDirection != 0 && k.iPrintDirection != 180) return shift;
    if (x == 0.0f && k.fCursorX == 0.0f) AppendFormat(shift, "%c&a+%.1fH", kEsc, k.fLineWidth * 0.5);
    else if (y == 0.0f && k.fCursorY == 0.0f) AppendFormat(shift, "%c&a%+.1fV", kEsc, k.fLineWidth * 0.5);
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

void Put(KyoCall& call, const std::string& text) {
    if (!text.empty()) call.Put(text);
}

// Puts the unread input, then the text, in front of the rest buffer, so that
// the text is read next; the whole data count as used.
void ReadNext(KyoCall& call, std::string_view text) {
    KyoPushFront(call.Rest());
    KyoPushFront(text);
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
    std::string out = KyoSetUpWhenDue();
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
        AppendFormat(out, "%c%%1BPW%.4f;PD;PR%.4f,%.4f;PU;%c%%1A", kEsc, KyoPenWidthMm(), dx, dy, kEsc);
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
    std::string out = KyoSetUpWhenDue();
    if (pathOnly) AppendFormat(out, "%c&fS%c%%1BPD;PR", kEsc, kEsc);
    else AppendFormat(out, "%c&fS%c%%1BPW%.4f;PD;PR", kEsc, kEsc, KyoPenWidthMm());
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
            case 0: AppendFormat(out, "%.4f,%.4f", dx, -dy); break;
            case 90: AppendFormat(out, "%.4f,%.4f", dy, dx); break;
            case 180: AppendFormat(out, "%.4f,%.4f", -dx, dy); break;
            case 270: AppendFormat(out, "%.4f,%.4f", -dy, -dx); break;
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
    AppendFormat(out, ";PU;%c%%1A%c&f1S", kEsc, kEsc);
    if (totalX < 0.0f) AppendFormat(out, "%c&a%.4fH", kEsc, totalX);
    else if (totalX > 0.0f) AppendFormat(out, "%c&a+%.4fH", kEsc, totalX);
    if (totalY < 0.0f) AppendFormat(out, "%c&a%.4fV", kEsc, totalY);
    else if (totalY > 0.0f) AppendFormat(out, "%c&a+%.4fV", kEsc, totalY);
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

std::string DoInitHPGL2() {
    KYO& k = Kyo();
    const std::uint32_t column = k.iPrintDirection / 90;
    const int index = k.iPclOrientation < 4 && column < 4 && k.iPrintDirection % 90 == 0
                          ? kSetUpIndex[k.iPclOrientation][column]
                          : 0;
    const SetUpText& t = kSetUps[index];
    std::string out;
    AppendFormat(out, "%c%s%c*c10000x20000Y%c&fS", kEsc, t.direction, kEsc, kEsc);
    if (t.anchor != nullptr) AppendFormat(out, "%c%s", kEsc, t.anchor);
    else AppendFormat(out, "%c&ahv%s%.1fV", kEsc, t.negativeTop ? "-" : "", k.fTopMargin);
    AppendFormat(out, "%c*c0T%c&f1S%s%c%%1BSP1;SC0,1.4111,0,1.4111,2;WU0;%s%c%%1A", kEsc, kEsc, t.after, kEsc,
                 t.lineEnds ? "LA1,2;" : "", kEsc);
    if (k.iGreyPattern == 0) AppendFormat(out, "%c%%1BFT1;%c%%1A", kEsc, kEsc);
    k.cFormFeedSeen = 0;
    return out;
}

std::string KyoSetUpWhenDue() { return Kyo().cFormFeedSeen == 1 ? DoInitHPGL2() : std::string(); }

double KyoPenWidthMm() { return Kyo().fLineWidth / 28.34645449; }

std::string KyoFillSelection(std::uint8_t inText) {
    std::uint8_t fill[256];
    const std::uint32_t n = AddGrey(fill, sizeof fill, inText);
    return std::string(reinterpret_cast<const char*>(fill), n < sizeof fill ? n : sizeof fill);
}

bool KyoComesAgain(KyoCall& call, std::uint32_t word) {
    if (call.inputSpent || word == 0) return false;
    // From the work copy, which holds the command without its line breaks.
    KyoPushFront(std::string_view(reinterpret_cast<const char*>(call.data) + word, call.length - word));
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
    std::string start;
    AppendFormat(start, "%c%%1BPM0;%c%%1A", kEsc, kEsc);
    AddToPathExecCommands(start);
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

std::string SetPathEnd() {
    KYO& k = Kyo();
    std::string out;
    AppendFormat(out, "%c%%1BPM0;%c%%1A", kEsc, kEsc);
    if (k.pPathBuffer != nullptr) out.append(reinterpret_cast<const char*>(k.pPathBuffer), k.iPathBufferUsed);
    ts_free(k.pPathBuffer);
    k.pPathBuffer = nullptr;
    k.iPathBufferUsed = 0;
    AppendFormat(out, "%c%%1BPM2;", kEsc);
    if (k.iFillRule > 0) {
        out += KyoFillSelection(0);
        AppendFormat(out, "FP%i;", k.iFillRule - 1);
    }
    k.iFillRule = 0;
    AppendFormat(out, "FP;EP;%c%%1A", kEsc);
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
    std::string out;
    AppendFormat(out, "%c%%1BPM2;EP;%c%%1A", kEsc, kEsc);
    AppendFormat(out, "%c&ah%.2fhv%.2fV", kEsc, x, y - k.fTopMargin);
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
    std::string step;
    AppendFormat(step, "DRP %.2f,%.2f;", length * std::sin(a), -(length * std::cos(a)));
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
    std::string out;
    AppendFormat(out, "%c%%1BPM2;EP;PR;PD;BR%.4f,%.4f,%.4f,%.4f,%.4f,%.4f;PU;%c%%1A", kEsc, sx * v[0], sy * v[1],
                 sx * v[2], sy * v[3], sx * v[4], sy * v[5], kEsc);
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
    std::string out = KyoSetUpWhenDue();
    out += shift;
    out += kEnterGl;
    out += KyoFillSelection(0);
    AppendFormat(out, "PW%.4f;PD;BR", KyoPenWidthMm());
    const float X = k.fCursorX, Y = k.fCursorY;
    for (int i = 0; i < 3; ++i) {
        const float p = v[2 * i], q = v[2 * i + 1];
        switch (k.iPrintDirection) {
            case 0: AppendFormat(out, "%.4f,%.4f", p - X, Y - q); break;
            case 90: AppendFormat(out, "%.4f,%.4f", q - Y, p - X); break;
            case 180: AppendFormat(out, "%.4f,%.4f", p - X, q - Y); break;
            case 270: AppendFormat(out, "%.4f,%.4f", Y - q, X - p); break;
            default: break;
        }
        out += i < 2 ? "," : ";PU;";
    }
    out += kLeaveGl;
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
    std::string label;
    AppendFormat(label, "%c*c28d6F%c%%1BSP1;DT%c,1;SA;FN28;", kEsc, kEsc, '\x03');
    label += font;
    if (k.iPrintDirection == 90) label += "DI0,1;";
    const char* fill = "1,1";
    if (k.iGreyPattern == 80) {
        label += KyoFillSelection(0);
        fill = "2,0";
    } else if (k.iGreyPattern >= 400 && k.iGreyPattern <= 499) {
        label += KyoFillSelection(0);
        fill = "3,1";
    }
    label += "CF";
    label += fill;
    label += ";LB";
    label += text;
    label += "\x03;";
    if (k.iPrintDirection == 90) label += "DI1,0;";
    label += kLeaveGl;
    KyoPageMark();
    Put(call, SetPathEnd() + label);
    KyoConsumeCommand(call);
    // A new path opens behind the character path.
    ReadNext(call, "NEWP;");
}

}  // namespace qor
