// Page layout and cursor commands: orientation, paper size, margins, line
// spacing, print direction and cursor moves, each written as PCL at once;
// the emulation also keeps its own margins and cursor, which text, shapes and
// paths build on.
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_text_paths.h"

namespace qor {

namespace {

constexpr char kEsc = 0x1B;

// The position behind the next ',' of the command; 0 when a ';' or the end
// comes first.
std::uint32_t AfterComma(const KyoCall& call, std::uint32_t pos) {
    pos += SkipToKommaOrSemiKol(KyoFrom(call, pos));
    return pos < call.length && call.data[pos] == ',' ? pos + 1 : 0;
}

float Number(const KyoCall& call, std::uint32_t pos) { return ts_atof_kyo(KyoFrom(call, pos)); }

char Unit() { return Kyo().cUnitStack[0]; }

// A length of the job: scaled on the axis (1 vertical), in decipoints.
float Length(float value, std::uint8_t axis) { return fConvertValueToDeziDots(MyZoom(value, axis), Unit()); }

void Consume(KyoCall& call, std::uint32_t pos) { call.pos = pos + KyoSkipToSemicolon(call.data, pos, call.length); }

void AppendPclF(std::string& text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void AppendPclF(std::string& text, const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    AppendFormatV(text, format, args);
    va_end(args);
}

void TopMarginText(std::string& text) {
    const KYO& k = Kyo();
    if (k.fTopMargin != 0.0f)
        AppendPclF(text, "%c&l%.1fc1e%.1fC", kEsc, static_cast<double>(k.fTopMargin / 15),
                   static_cast<double>(k.fLineSpacing) * 0.0666666);
    else
        AppendPclF(text, "%c&lE", kEsc);
}

void LeftMarginText(std::string& text) {
    const KYO& k = Kyo();
    if (k.fLeftMargin != 0.0f) {
        // The secondary font becomes a 100-pitch font, so that the margin is
        // set in columns of 1/100 inch; the primary font comes back.
        AppendPclF(text, "%c%c)sp100hsb4099T%c&a%.0fL%c", 0x0E, kEsc, kEsc, static_cast<double>(k.fLeftMargin) / 7.2,
                   0x0F);
        AddCpiLineSpacing(text);
    } else {
        AppendPclF(text, "%c&aL", kEsc);
    }
}

}  // namespace

void KyoPutF(KyoCall& call, const char* format, ...) {
    std::string text;
    std::va_list args;
    va_start(args, format);
    AppendFormatV(text, format, args);
    va_end(args);
    call.Put(text);
}

std::string& SetKyoOrientation(std::int32_t angle, std::string& text) {
    KYO& k = Kyo();
    k.iPrintDirection = static_cast<std::uint32_t>(angle);
    k.iPageOrientation = angle;
    AppendPclF(text, "%c&aP%c9", kEsc, kEsc);
    if (angle != 0 && angle != 180) AppendPclF(text, "%c&a90P%c9", kEsc, kEsc);
    if (angle == 0 || angle == 180)
        AppendPclF(text, "%c&l%.1fu%.1fZ%c&fS%c&ahV%c*c0T%c&f1S", kEsc, static_cast<double>(k.fXMove),
                   static_cast<double>(k.fYMove), kEsc, kEsc, kEsc, kEsc);
    else
        AppendPclF(text, "%c&l%.1fz%.1fU%c&fS%c&a10000hV%c*c0T%c&f1S", kEsc,
                   static_cast<double>(-(k.fYMoveLandscape + 120.0f)), static_cast<double>(k.fXMoveLandscape), kEsc,
                   kEsc, kEsc, kEsc);
    DoSetMargins(text);
    if (k.cPageHasContent == 0) AppendPclF(text, "%c&ah120V", kEsc);
    return text;
}

void DoSetMargins(std::string& text) {
    const KYO& k = Kyo();
    LeftMarginText(text);
    TopMarginText(text);
    if (k.fCursorX >= 0.0f) AppendPclF(text, "%c&a%.0fH", kEsc, static_cast<double>(k.fCursorX));
    if (k.fCursorY >= 0.0f) AppendPclF(text, "%c&a%.0fV", kEsc, static_cast<double>(k.fCursorY));
}

void AddCpiLineSpacing(std::string& text) {
    const KYO& k = Kyo();
    if ((k.iFontModeFlags & 1) == 0) {
        if (k.fFixedHMI == 0.0f) text += k.cStoredHMI_String;
        else AppendPclF(text, "%c&k%.4fH", kEsc, static_cast<double>(k.fFixedHMI));
    }
    if ((k.iFontModeFlags & 2) == 0 && k.fFixedVMI != 0.0f)
        AppendPclF(text, "%c&l%.2fC", kEsc, static_cast<double>(k.fFixedVMI));
}

std::size_t SetLeftMargin(std::string& text, float value) {
    KYO& k = Kyo();
    k.fLeftMargin = Length(value, 0);
    if (k.fCursorX < k.fLeftMargin) k.fCursorX = k.fLeftMargin;
    text.clear();
    if (k.fLeftMargin > 0.0f) LeftMarginText(text);
    else AppendPclF(text, "%c&aL", kEsc);
    return text.size();
}

std::int32_t SetKyoPageSize(std::int32_t code) {
    static constexpr std::int32_t kSizes[][2] = {{1, 80},  {3, 90},  {4, 91},   {5, 1},   {6, 2},   {7, 3},
                                                 {8, 26},  {9, 45},  {10, 27},  {13, 25}, {14, 24}, {15, 44},
                                                 {18, 45}, {19, 101}, {33, 73}, {50, 76}, {51, 77}};
    for (const auto& size : kSizes)
        if (size[0] == code) return size[1];
    return 0;
}

std::int32_t SetLinesPerPage(std::int32_t n) { return n; }

void KyoMap(KyoCall& call) {
    KYO& k = Kyo();
    std::uint32_t pos = KyoFirstParameter(call, 3);
    float x = 0.0f, y = 0.0f;
    if (pos < call.length && call.data[pos] != ';') {
        x = MyZoom(Number(call, pos), 0);
        if (x < 0.0f) {
            // A move left of the margin is held at the paper's edge.
            if (k.fLeftMargin <= 0.0f) x = 0.0f;
            else if (ts_fabs(fConvertValueToDeziDots(x, Unit())) >= k.fLeftMargin)
                x = -fConvertDeziDotsToValue(k.fLeftMargin, Unit());
        }
    }
    std::uint32_t end = pos;
    if (const std::uint32_t comma = AfterComma(call, pos); comma != 0) {
        y = MyZoom(Number(call, comma), 1);
        end = comma;
    } else {
        // "MAP x; y;": a number above 0 behind the semicolon is y.
        const std::uint32_t semicolon = pos + SkipToKommaOrSemiKol(KyoFrom(call, pos));
        if (semicolon < call.length && Number(call, semicolon + 1) > 0.0f) {
            y = MyZoom(Number(call, semicolon + 1), 1);
            end = semicolon + 1;
        }
    }
    k.fCursorX = fConvertValueToDeziDots(x, Unit()) + k.fLeftMargin;
    k.fCursorY = fConvertValueToDeziDots(y, Unit()) + k.fTopMargin;
    KyoPutF(call, "%c&ahv%.2fh%.2fV", kEsc, static_cast<double>(k.fCursorX), static_cast<double>(k.fCursorY - k.fTopMargin));
    k.cPageHasContent = 1;
    Consume(call, end);
}

void KyoMzp(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    float x = 0.0f, y = 0.0f;
    if (pos < call.length && call.data[pos] != ';') x = MyZoom(Number(call, pos), 0);
    const std::uint32_t comma = AfterComma(call, pos);
    if (comma != 0) y = MyZoom(Number(call, comma), 1);
    x = fConvertValueToDeziDots(x < 0.0f ? 0.0f : x, Unit());
    y = fConvertValueToDeziDots(y < 0.0f ? 0.0f : y, Unit());
    std::string text;
    AppendPclF(text, "%c&ah%.2fhv%.2fV", kEsc, static_cast<double>(x), static_cast<double>(y - k.fTopMargin));
    k.fCursorX = x;
    k.fCursorY = y;
    if (k.cSubState == 8) AddToPathExecCommands(text);
    else call.Put(text);
    Consume(call, comma != 0 ? comma : pos);
}

void KyoMrp(KyoCall& call) {
    KYO& k = Kyo();
    // PMRP moves as MRP does.
    const bool path = call.data[call.pos] == 'P' || call.data[call.pos] == 'p';
    const std::uint32_t first = KyoFirstParameter(call, path ? 4 : 3);
    std::string text;
    float dx = Length(Number(call, first), 0);
    if (dx != 0.0f) {
        k.fCursorX += dx;
        if (k.fCursorX < 0.0f) {
            k.fCursorX = 0.0f;
            dx = 0.0f;
        }
        if (dx > 0.0f) AppendPclF(text, "%c&a+%.4fH", kEsc, static_cast<double>(dx));
        else AppendPclF(text, "%c&a%.4fH", kEsc, static_cast<double>(dx));
    }
    const std::uint32_t comma = AfterComma(call, first);
    if (comma != 0) {
        const float dy = Length(Number(call, comma), 1);
        if (dy != 0.0f) {
            k.fCursorY += dy;
            if (dy > 0.0f) AppendPclF(text, "%c&a+%.6fV", kEsc, static_cast<double>(dy));
            else AppendPclF(text, "%c&a%.6fV", kEsc, static_cast<double>(dy));
        }
    }
    if (k.cSubState != 8 && !text.empty()) {
        call.Put(text);
        k.cPageHasContent = 1;
    }
    Consume(call, comma != 0 ? comma : first);
}

void KyoMrpa(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::uint32_t comma = AfterComma(call, pos);
    if (comma != 0) {
        const float distance = Number(call, pos);
        const float a = Number(call, comma) + 90.0f;
        const double r = static_cast<double>(a) * 6.283185306 / 360.0;
        const float dx = -Length(static_cast<float>(std::cos(r) * static_cast<double>(distance)), 0);
        const float dy = -Length(static_cast<float>(std::sin(r) * static_cast<double>(distance)), 1);
        if (dx < 0.0f) KyoPutF(call, "%c&a%.2fH", kEsc, static_cast<double>(dx));
        else KyoPutF(call, "%c&a+%.2fH", kEsc, static_cast<double>(dx));
        if (dy < 0.0f) KyoPutF(call, "%c&a%.2fV", kEsc, static_cast<double>(dy));
        else KyoPutF(call, "%c&a+%.2fV", kEsc, static_cast<double>(dy));
    }
    Consume(call, comma != 0 ? comma : pos);
}

void KyoPdir(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::int32_t angle = static_cast<std::int32_t>(Number(call, pos));
    if (angle == 0 || angle == 90 || angle == 180 || angle == 270) {
        std::int32_t direction = angle + k.iPageOrientation;
        if (direction > 270) direction -= 360;
        k.iPrintDirection = static_cast<std::uint32_t>(direction);
        std::swap(k.fCursorX, k.fCursorY);
        KyoPutF(call, "%c&a%iP", kEsc, direction);
    }
    Consume(call, pos);
}

void KyoRgst(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const float x = Length(Number(call, pos), 0);
    const std::uint32_t comma = AfterComma(call, pos);
    const float y = comma != 0 ? Length(Number(call, comma), 1) : 0.0f;
    KyoPutF(call, "%c&l%.2fu%.2fZ", kEsc, static_cast<double>(ts_fabs(x)), static_cast<double>(ts_fabs(y)));
    Consume(call, comma != 0 ? comma : pos);
}

void KyoScp(KyoCall& call) {
    KYO& k = Kyo();
    auto* saved = ts_create<KyoSavedPosition>();
    if (saved == nullptr) {
        DebugInLogFile("MALLOC Error KYO SCP", 10);
    } else {
        saved->x = k.fCursorX;
        saved->y = k.fCursorY;
        saved->next = k.pSavedPositions;
        k.pSavedPositions = saved;
        ++k.iCursorPushCount;
        call.Put("\x1b&fS");
    }
    KyoConsumeCommand(call);
}

void KyoRpp(KyoCall& call) {
    KYO& k = Kyo();
    --k.iCursorPushCount;
    if (KyoSavedPosition* saved = k.pSavedPositions; saved != nullptr) {
        k.fCursorX = saved->x;
        k.fCursorY = saved->y;
        k.pSavedPositions = saved->next;
        ts_destroy(saved);
    }
    call.Put("\x1b&f1S");
    KyoConsumeCommand(call);
}

void KyoScu(KyoCall& call) {
    char* units = Kyo().cUnitStack;
    std::size_t n = std::strlen(units);
    if (n >= 8) n = 7;  // the oldest goes
    std::memmove(units + 1, units, n);
    units[n + 1] = '\0';
    KyoConsumeCommand(call);
}

void KyoRpu(KyoCall& call) {
    char* units = Kyo().cUnitStack;
    const std::size_t n = std::strlen(units);
    if (n > 1) std::memmove(units, units + 1, n);
    KyoConsumeCommand(call);
}

void KyoSlm(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const float x = Number(call, pos);
    Kyo().fLeftMarginValue = x;
    std::string text;
    SetLeftMargin(text, x);
    call.Put(text);
    Consume(call, pos);
}

void KyoStm(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    k.fTopMargin = Length(Number(call, pos), 1);
    std::string text;
    TopMarginText(text);
    if (k.fTopMargin > k.fCursorY) {
        const float d = k.iPrintDirection != 0 && k.iPrintDirection != 180 ? 40.0f : 120.0f;
        AppendPclF(text, "%c&a%.1fV", kEsc, static_cast<double>(k.fTopMargin - d));
        k.fCursorY = k.fTopMargin - d;
    }
    call.Put(text);
    Consume(call, pos);
}

void KyoSbm(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const float bottom = Length(Number(call, pos), 1) - 113.0f;
    if (bottom > 0.0f) Kyo().fBottomMargin = bottom;
    Consume(call, pos);
}

void KyoSlpi(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const float n = Number(call, pos);
    k.fLineSpacing = n != 0.0f ? 720.0f / n : 0.0f;
    if (n > 0.0f) KyoPutF(call, "%c&l%.2fC", kEsc, static_cast<double>(k.fYScalePercent * 48.0f / n / 100.0f));
    Consume(call, pos);
}

void KyoSls(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const float d = fConvertValueToDeziDots(Number(call, pos), Unit());
    if (d > 0.0f) {
        k.fLineSpacing = d;
        KyoPutF(call, "%c&l%.2fC", kEsc, static_cast<double>(MyZoom(d, 1) * 48.0f / 720.0f));
    }
    Consume(call, pos);
}

void KyoSpl(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const std::int32_t n = ts_atoi(std::string(KyoFrom(call, pos).substr(0, 15)).c_str());
    if (Kyo().cPerformPageCommands == 1 && n > 0) KyoPutF(call, "%c&l%uF", kEsc, static_cast<unsigned>(n));
    Consume(call, pos);
}

void KyoSpo(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const std::int32_t angle = pos < call.length && (call.data[pos] == 'L' || call.data[pos] == 'l') ? 90 : 0;
    std::string text;
    if ((k.iPclOrientation == 1 || k.iPclOrientation == 3) && angle == 0) {
        AppendPclF(text, "%c&lO", kEsc);
        k.iPclOrientation = 0;
    }
    if (k.iPrintDirection != static_cast<std::uint32_t>(angle)) SetKyoOrientation(angle, text);
    call.Put(text);
    Consume(call, pos);
}

void KyoSpsz(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    std::string text;
    if (k.cPageHasContent == 1) {
        k.cPageHasContent = 0;
        text += '\f';
    }
    const std::int32_t size = ts_atoi(std::string(KyoFrom(call, pos).substr(0, 15)).c_str());
    const std::int32_t code = SetKyoPageSize(size);
    if (code != 0) {
        AppendPclF(text, "%c&l%iA", kEsc, code);
        k.iPclPageSize = code;
        k.fTopMargin = k.fDefaultTopMargin;
        k.fLeftMargin = k.fDefaultLeftMargin;
        k.fCursorX = 0.0f;
        k.fCursorY = 120.0f;
        if (size == 8 || size == 13) k.fUnitFactor1 = k.fUnitFactor2 = 1.0f;
        text += DoInitHPGL2();
        DoSetMargins(text);
    }
    call.Put(text);
    Consume(call, pos);
}

}  // namespace qor
