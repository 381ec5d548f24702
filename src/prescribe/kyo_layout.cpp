// Page layout and cursor commands: orientation, paper size, margins, line
// spacing, print direction and cursor moves, each written as PCL at once;
// the emulation also keeps its own margins and cursor, which text, shapes and
// paths build on.
#include <array>
#include <bit>
#include <cmath>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_recent.h"
#include "prescribe/kyo_text_paths.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

// The position behind the next ',' of the command; 0 when a ';' or the end
// comes first.
std::uint32_t AfterComma(const KyoCall& call, std::uint32_t pos) {
    pos += SkipToKommaOrSemiKol(KyoFrom(call, pos));
    // A found comma gives at least 1, so 0 is free to tell the handlers that the command has no
    // second parameter.
    return pos < call.length && call.data[pos] == ',' ? pos + 1 : 0;
}

// The number may run up to the end of the command data; a missing or unreadable one is whatever
// ts_atof_kyo makes of that text.
float Number(const KyoCall& call, std::uint32_t pos) { return ts_atof_kyo(KyoFrom(call, pos)); }

// The current unit is the first character of the stack string: SCU and RPU shift the string
// instead of moving an index.
char Unit() { return Kyo().cUnitStack[0]; }

// A length of the job: scaled on the axis (1 vertical), in decipoints.
float Length(float value, std::uint8_t axis) { return fConvertValueToDeziDots(MyZoom(value, axis), Unit()); }

// KyoSkipToSemicolon returns a distance, not a position, hence the addition. Handlers pass the
// start of the last parameter they read, so that the skip covers the whole command.
void Consume(KyoCall& call, std::uint32_t pos) { call.pos = pos + KyoSkipToSemicolon(call.data, pos, call.length); }

void TopMarginText(std::string& text) {
    // PCL counts the top margin in lines, so the height of one line carries the measure. With 720
    // decipoints to the inch, a margin of 360 gives a line height of 24.0 (half an inch); a line
    // spacing of 120 then gives 8.0, six lines to the inch.
    const KYO& k = Kyo();
    // A line as high as the top margin (in 1/48 inch, 15 decipoints), the top
    // margin one line, then the line height of the text.
    if (k.fTopMargin != 0.0f)
        PclWriter(text).Page().LineHeight(num::Fixed(k.fTopMargin / 15, 1)).TopMargin(1).LineHeight(
            num::Fixed(static_cast<double>(k.fLineSpacing) * 0.0666666, 1));
    else
        PclWriter(text).Page().TopMargin(kNoValue);
}

void LeftMarginText(std::string& text) {
    const KYO& k = Kyo();
    if (k.fLeftMargin != 0.0f) {
        // The secondary font becomes a 100-pitch font, so that the margin is
        // set in columns of 1/100 inch; the primary font comes back.
        PclWriter w(text);
        w.Byte('\x0e').Font(true).Spacing(kNoValue).Pitch(100).Style(kNoValue).Weight(kNoValue).Typeface(4099);
        // A column of 1/100 inch is 7.2 decipoints: a margin of 360 becomes column 50.
        w.Cursor().LeftMargin(num::Fixed(static_cast<double>(k.fLeftMargin) / 7.2, 0));
        w.Byte('\x0f');
        // PCL takes the column width from the font when fonts are switched, so the HMI of the job
        // has to be sent again after the way back to the primary font.
        AddCpiLineSpacing(text);
    } else {
        PclWriter(text).Cursor().LeftMargin(kNoValue);
    }
}

}  // namespace

// Both fields take the angle: iPageOrientation is the base that PDIR adds its own angle to,
// iPrintDirection the direction now in force.
void RecordKyoOrientation(std::int32_t angle) {
    KYO& k = Kyo();
    k.iPrintDirection = static_cast<std::uint32_t>(angle);
    k.iPageOrientation = angle;
}

bool KyoOrientationTextFits(std::size_t room) {
    const KYO& k = Kyo();
    // Below 100000 each number takes at most 12 characters ("-100000.0000");
    // the HMI text is bounded by its field. NaN is not below.
    for (const float v : {k.fXMove, k.fYMove, k.fXMoveLandscape, k.fYMoveLandscape, k.fLeftMargin, k.fTopMargin,
                          k.fLineSpacing, k.fCursorX, k.fCursorY, k.fFixedHMI, k.fFixedVMI})
        if (!(std::fabs(v) < 99000.0f)) return false;
    // The limit of 99000 above leaves room for the 120 that SetKyoOrientation adds to
    // fYMoveLandscape, so that the sum too stays below 100000.
    return kKyoOrientationTextMost < room;
}

namespace {

// What the orientation text is made from besides the angle (floats by their
// bits: -0 and 0 are written differently).
using kyo_work::OrientationKey;

// Every field that SetKyoOrientation, DoSetMargins and their helpers read for the text has to be
// in this key. One left out would let a kept text be replayed for a state it was not made from.
OrientationKey MakeOrientationKey(std::int32_t angle) {
    const KYO& k = Kyo();
    auto bits = [](float v) { return std::bit_cast<std::uint32_t>(v); };
    OrientationKey key{angle,
                       static_cast<std::uint32_t>(k.iFontModeFlags),
                       k.cPageHasContent,
                       bits(k.fXMove),
                       bits(k.fYMove),
                       bits(k.fXMoveLandscape),
                       bits(k.fYMoveLandscape),
                       bits(k.fLeftMargin),
                       bits(k.fTopMargin),
                       bits(k.fLineSpacing),
                       bits(k.fCursorX),
                       bits(k.fCursorY),
                       bits(k.fFixedHMI),
                       bits(k.fFixedVMI),
                       {}};
    // The whole field is copied, with the bytes behind the terminator. Leftovers there can at
    // worst cause a miss and a new build, not a wrong hit.
    std::memcpy(key.storedHmi.data(), k.cStoredHMI_String, key.storedHmi.size());
    return key;
}

using kyo_work::KeptOrientation;

}  // namespace

std::string& SetKyoOrientation(std::int32_t angle, std::string& text) {
    KYO& k = Kyo();
    // Recorded before the lookup, so that a turn answered from the kept texts leaves the same
    // state as one built anew.
    RecordKyoOrientation(angle);
    // A job turns the page back and forth at the same places (a landscape
    // font at the top of each page): the texts of the last turns are kept.
    KyoRecent<KeptOrientation, 16>& kept = KyoWorkspace().orientations;
    const OrientationKey key = MakeOrientationKey(angle);
    if (const KeptOrientation* e = kept.Find([&](const KeptOrientation& o) { return o.key == key; }))
        return text.append(e->text);
    // The caller may have text in front already (SPO puts the PCL orientation there). Only what is
    // added from here on is kept for later turns.
    const std::size_t from = text.size();
    PclWriter w(text);
    // Margins belong to the print direction in force: they are cleared in direction 0 and, for a
    // turned page, again after the turn. 270 is written as 90, and 180 as 0.
    w.PrintDirection(kNoValue).ClearMargins();
    if (angle != 0 && angle != 180) w.PrintDirection(90).ClearMargins();
    // The registration, and the picture frame anchored at the page's corner.
    if (angle == 0 || angle == 180) {
        w.Page().LeftOffset(num::Fixed(k.fXMove, 1)).TopOffset(num::Fixed(k.fYMove, 1));
        w.PushCursor().Cursor().ToX(kNoValue).ToY(kNoValue);
    } else {
        // On a turned page the offsets come from the landscape pair, and the vertical one is
        // negated with 120 added: an fYMoveLandscape of 30 is written as -150.0.
        w.Page().TopOffset(num::Fixed(-(k.fYMoveLandscape + 120.0f), 1)).LeftOffset(num::Fixed(k.fXMoveLandscape, 1));
        // PCL holds a move beyond the logical page at its edge, so 10000 decipoints reaches the
        // far side whatever the paper size.
        w.PushCursor().Cursor().ToX(10000).ToY(kNoValue);
    }
    // The anchor is set at the cursor's position, which is why the cursor is pushed, sent to the
    // corner and popped again around this step.
    w.Rectangle().FrameAnchor(0);
    w.PopCursor();
    DoSetMargins(text);
    // This comes after DoSetMargins, so on a page without content it overrides the cursor position
    // written there: 120 decipoints, 1/6 inch, below the top margin.
    if (k.cPageHasContent == 0) w.Cursor().ToX(kNoValue).ToY(120);
    KeptOrientation& e = kept.Next();
    e.key = key;
    e.text.assign(text, from);
    return text;
}

// The left margin goes first because its text may end with the fixed VMI; with a top margin set,
// the line height that stands afterwards is the one from fLineSpacing. The cursor comes last,
// against the new margins.
void DoSetMargins(std::string& text) {
    const KYO& k = Kyo();
    LeftMarginText(text);
    TopMarginText(text);
    // A negative coordinate is left out: PCL would read the minus sign as a move relative to the
    // current position.
    if (k.fCursorX >= 0.0f) PclWriter(text).Cursor().ToX(num::Fixed(k.fCursorX, 0));
    if (k.fCursorY >= 0.0f) PclWriter(text).Cursor().ToY(num::Fixed(k.fCursorY, 0));
}

void AddCpiLineSpacing(std::string& text) {
    const KYO& k = Kyo();
    // Bit 0 of the flags holds back the HMI, bit 1 the VMI. A fixed HMI of 0 means none is set,
    // and the stored HMI text is sent instead.
    if ((k.iFontModeFlags & 1) == 0) {
        if (k.fFixedHMI == 0.0f) text += k.cStoredHMI_String;
        else PclWriter(text).Hmi(num::Fixed(k.fFixedHMI, 4));
    }
    if ((k.iFontModeFlags & 2) == 0 && k.fFixedVMI != 0.0f)
        PclWriter(text).Page().LineHeight(num::Fixed(k.fFixedVMI, 2));
}

std::size_t SetLeftMargin(std::string& text, float value) {
    KYO& k = Kyo();
    // The field is set before any text is made, because LeftMarginText reads it from the shared
    // state and not from a parameter.
    k.fLeftMargin = Length(value, 0);
    // The tracked cursor is never left of the margin: at 100 with a new margin of 360 it moves to
    // 360.
    if (k.fCursorX < k.fLeftMargin) k.fCursorX = k.fLeftMargin;
    // Unlike the other text helpers, this one replaces what the text held.
    text.clear();
    if (k.fLeftMargin > 0.0f) LeftMarginText(text);
    else PclWriter(text).Cursor().LeftMargin(kNoValue);
    return text.size();
}

// Each pair is the PRESCRIBE code and the PCL code: 8 gives 26, which is A4 in PCL. Codes 9 and 18
// both give 45, so the table can't be read backwards. SPSZ leaves the page settings alone on 0.
std::int32_t SetKyoPageSize(std::int32_t code) {
    static constexpr std::int32_t kSizes[][2] = {{1, 80},  {3, 90},  {4, 91},   {5, 1},   {6, 2},   {7, 3},
                                                 {8, 26},  {9, 45},  {10, 27},  {13, 25}, {14, 24}, {15, 44},
                                                 {18, 45}, {19, 101}, {33, 73}, {50, 76}, {51, 77}};
    for (const auto& size : kSizes)
        if (size[0] == code) return size[1];
    return 0;
}

// MAP positions count from the margins. The tracked cursor counts from the page's edge, so the
// margins are added to it.
void KyoMap(KyoCall& call) {
    KYO& k = Kyo();
    std::uint32_t pos = KyoFirstParameter(call, 3);
    float x = 0.0f, y = 0.0f;
    if (pos < call.length && call.data[pos] != ';') {
        x = MyZoom(Number(call, pos), 0);
        // With a margin of 360 decipoints and the unit in inches, x = -1 would be 720 to the left;
        // it is held at -0.5, which puts the cursor at 0.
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
            // The end moves behind the first semicolon, so that Consume takes y too and the reader
            // does not meet it as a command.
            end = semicolon + 1;
        }
    }
    k.fCursorX = fConvertValueToDeziDots(x, Unit()) + k.fLeftMargin;
    k.fCursorY = fConvertValueToDeziDots(y, Unit()) + k.fTopMargin;
    call.PutPcl([&](PclWriter& w) {
        // The moves without a value bring the cursor to 0 first. PCL measures Y from the top
        // margin, so the margin is taken off again, and a negative Y then counts as a relative
        // move from that 0.
        w.Cursor().ToX(kNoValue).ToY(kNoValue).ToX(num::Fixed(k.fCursorX, 2)).ToY(num::Fixed(k.fCursorY - k.fTopMargin, 2));
    });
    // From now on SPSZ ejects this page before it changes the size, and a turn no longer places
    // the cursor at 120.
    k.cPageHasContent = 1;
    Consume(call, end);
}

// MZP positions count from the page's edge, not from the margins, and negative values are held at
// 0.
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
    // The order matters: the empty ToY goes to the top margin, and a negative value is then a
    // relative move up from it. With y at 100 and a top margin of 120, -20.00 ends 100 below the
    // edge.
    PclWriter(text).Cursor().ToX(kNoValue).ToX(num::Fixed(x, 2)).ToY(kNoValue).ToY(num::Fixed(y - k.fTopMargin, 2));
    k.fCursorX = x;
    k.fCursorY = y;
    // While cSubState is 8, the move joins the commands collected for the path and is not sent to
    // the page.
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
        // Held at the edge, dx becomes 0 and falls into the ToX branch below, where an unsigned 0
        // is an absolute position. From 100, a move of -300 writes 0.0000, while a move of -50
        // writes -50.0000, which PCL takes as relative.
        if (k.fCursorX < 0.0f) {
            k.fCursorX = 0.0f;
            dx = 0.0f;
        }
        if (dx > 0.0f) PclWriter(text).MoveRight(num::Fixed(dx, 4));
        else PclWriter(text).Cursor().ToX(num::Fixed(dx, 4));
    }
    const std::uint32_t comma = AfterComma(call, first);
    if (comma != 0) {
        const float dy = Length(Number(call, comma), 1);
        if (dy != 0.0f) {
            k.fCursorY += dy;
            if (dy > 0.0f) PclWriter(text).MoveDown(num::Fixed(dy, 6));
            else PclWriter(text).Cursor().ToY(num::Fixed(dy, 6));
        }
    }
    // While cSubState is 8, a relative move changes only the tracked cursor, and nothing is sent.
    if (k.cSubState != 8 && !text.empty()) {
        call.Put(text);
        k.cPageHasContent = 1;
    }
    Consume(call, comma != 0 ? comma : first);
}

// A move by distance and angle. Without a comma there is no angle, and the command is only
// consumed.
void KyoMrpa(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const std::uint32_t comma = AfterComma(call, pos);
    if (comma != 0) {
        const float distance = Number(call, pos);
        // With the 90 added and both results negated, angle 0 points up the page and 90 to the
        // right. Distance 1 at angle 90 makes r half a turn: the cosine is -1, so dx is 1 and dy
        // about 0.
        const float a = Number(call, comma) + 90.0f;
        const double r = static_cast<double>(a) * 6.283185306 / 360.0;
        const float dx = -Length(static_cast<float>(std::cos(r) * static_cast<double>(distance)), 0);
        const float dy = -Length(static_cast<float>(std::sin(r) * static_cast<double>(distance)), 1);
        call.PutPcl([&](PclWriter& w) {
            // A negative distance goes out as a signed cursor position, which PCL treats as
            // relative; a positive one needs the explicit move.
            if (dx < 0.0f) w.Cursor().ToX(num::Fixed(dx, 2));
            else w.MoveRight(num::Fixed(dx, 2));
        });
        call.PutPcl([&](PclWriter& w) {
            if (dy < 0.0f) w.Cursor().ToY(num::Fixed(dy, 2));
            else w.MoveDown(num::Fixed(dy, 2));
        });
    }
    Consume(call, comma != 0 ? comma : pos);
}

void KyoPdir(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    // The fraction is cut off, so 90.7 counts as 90. Other angles than the four below change
    // nothing.
    const std::int32_t angle = static_cast<std::int32_t>(Number(call, pos));
    if (angle == 0 || angle == 90 || angle == 180 || angle == 270) {
        // The angle is relative to the page's orientation: 270 on a page turned by 90 makes 360,
        // which wraps to 0.
        std::int32_t direction = angle + k.iPageOrientation;
        if (direction > 270) direction -= 360;
        k.iPrintDirection = static_cast<std::uint32_t>(direction);
        std::swap(k.fCursorX, k.fCursorY);
        call.PutPcl([&](PclWriter& w) { w.PrintDirection(direction); });
    }
    Consume(call, pos);
}

void KyoRgst(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    // Only the size of an offset counts, as the sign is dropped when it is written. A missing
    // second parameter gives 0.
    const float x = Length(Number(call, pos), 0);
    const std::uint32_t comma = AfterComma(call, pos);
    const float y = comma != 0 ? Length(Number(call, comma), 1) : 0.0f;
    call.PutPcl([&](PclWriter& w) {
        w.Page().LeftOffset(num::Fixed(ts_fabs(x), 2)).TopOffset(num::Fixed(ts_fabs(y), 2));
    });
    Consume(call, comma != 0 ? comma : pos);
}

// The position is saved twice, in the list for the tracked cursor and on the printer's own cursor
// stack. When no memory is left, neither is pushed, so the two stay in step.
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
        // KyoCmnt uses this count at the end of an outermost macro: with cPushCursorFix at 1 it
        // writes a pop for each push still open.
        ++k.iCursorPushCount;
        call.PutPcl([](PclWriter& w) { w.PushCursor(); });
    }
    KyoConsumeCommand(call);
}

void KyoRpp(KyoCall& call) {
    KYO& k = Kyo();
    --k.iCursorPushCount;
    // With nothing saved, the tracked cursor stays where it is. A node belongs to the list until
    // it is unlinked and destroyed here.
    if (KyoSavedPosition* saved = k.pSavedPositions; saved != nullptr) {
        k.fCursorX = saved->x;
        k.fCursorY = saved->y;
        k.pSavedPositions = saved->next;
        ts_destroy(saved);
    }
    call.PutPcl([](PclWriter& w) { w.PopCursor(); });
    KyoConsumeCommand(call);
}

// Pushes a copy of the current unit: the string moves one place right and its first character
// stays, so "AB" becomes "AAB". At most eight units are held, which takes nine bytes with the
// terminator.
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
    // The last unit is never removed, so Unit() always finds one. Moving n bytes from the second
    // place brings the terminator along.
    if (n > 1) std::memmove(units, units + 1, n);
    KyoConsumeCommand(call);
}

void KyoSlm(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const float x = Number(call, pos);
    // The value is also kept as the job wrote it, unscaled and in its own unit, beside the
    // decipoints that SetLeftMargin stores.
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
    // A cursor above the new margin is brought down to a little less than the margin: for a margin
    // of 360, to 240 upright or 320 on a turned page. The tracked cursor follows.
    if (k.fTopMargin > k.fCursorY) {
        const float d = k.iPrintDirection != 0 && k.iPrintDirection != 180 ? 40.0f : 120.0f;
        PclWriter(text).Cursor().ToY(num::Fixed(k.fTopMargin - d, 1));
        k.fCursorY = k.fTopMargin - d;
    }
    call.Put(text);
    Consume(call, pos);
}

void KyoSbm(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    // Nothing is sent here. The value is stored less 113 decipoints, so 833 becomes 720; a result
    // of 0 or less keeps the old margin.
    const float bottom = Length(Number(call, pos), 1) - 113.0f;
    if (bottom > 0.0f) Kyo().fBottomMargin = bottom;
    Consume(call, pos);
}

void KyoSlpi(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    const float n = Number(call, pos);
    // Six lines to the inch give 120 decipoints and, with fYScalePercent at 100, a PCL line height
    // of 48 / 6 = 8.00. Zero stores 0 without a division and sends nothing.
    k.fLineSpacing = n != 0.0f ? 720.0f / n : 0.0f;
    if (n > 0.0f)
        call.PutPcl([&](PclWriter& w) { w.Page().LineHeight(num::Fixed(k.fYScalePercent * 48.0f / n / 100.0f, 2)); });
    Consume(call, pos);
}

void KyoSls(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    const float d = fConvertValueToDeziDots(Number(call, pos), Unit());
    if (d > 0.0f) {
        // The spacing is stored unscaled, and the zoom is applied only to the line height sent:
        // 120 decipoints give 8.00 without zoom.
        k.fLineSpacing = d;
        call.PutPcl([&](PclWriter& w) { w.Page().LineHeight(num::Fixed(MyZoom(d, 1) * 48.0f / 720.0f, 2)); });
    }
    Consume(call, pos);
}

void KyoSpl(KyoCall& call) {
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    // The command data are not zero-terminated, so at most 15 characters are copied into a string
    // for ts_atoi.
    const std::int32_t n = ts_atoi(std::string(KyoFrom(call, pos).substr(0, 15)).c_str());
    if (Kyo().cPerformPageCommands == 1 && n > 0)
        call.PutPcl([&](PclWriter& w) { w.Page().TextLength(static_cast<unsigned>(n)); });
    Consume(call, pos);
}

void KyoSpo(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 3);
    // Only a parameter that starts with L means landscape; anything else, a missing one included,
    // is portrait.
    const std::int32_t angle = pos < call.length && (call.data[pos] == 'L' || call.data[pos] == 'l') ? 90 : 0;
    std::string text;
    // In PCL, 1 and 3 are the two landscape orientations. The page goes back to portrait ahead of
    // the turn's text, so that margins and cursor are set on the upright page.
    if ((k.iPclOrientation == 1 || k.iPclOrientation == 3) && angle == 0) {
        PclWriter(text).Page().Orientation(kNoValue);
        k.iPclOrientation = 0;
    }
    // The comparison is with the print direction, which PDIR changes too: portrait after a PDIR 90
    // on an upright page writes the whole turn again.
    if (k.iPrintDirection != static_cast<std::uint32_t>(angle)) SetKyoOrientation(angle, text);
    call.Put(text);
    Consume(call, pos);
}

void KyoSpsz(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t pos = KyoFirstParameter(call, 4);
    std::string text;
    // The form feed comes before the size, so that a page with content goes out on its old paper.
    // It is sent even when the size turns out to be unknown.
    if (k.cPageHasContent == 1) {
        k.cPageHasContent = 0;
        text += '\f';
    }
    const std::int32_t size = ts_atoi(std::string(KyoFrom(call, pos).substr(0, 15)).c_str());
    const std::int32_t code = SetKyoPageSize(size);
    if (code != 0) {
        PclWriter(text).Page().PageSize(code);
        k.iPclPageSize = code;
        // DoSetMargins reads these fields, so they have to hold the defaults before it runs. The
        // cursor starts 120 decipoints, 1/6 inch, down the page.
        k.fTopMargin = k.fDefaultTopMargin;
        k.fLeftMargin = k.fDefaultLeftMargin;
        k.fCursorX = 0.0f;
        k.fCursorY = 120.0f;
        if (size == 8 || size == 13) k.fUnitFactor1 = k.fUnitFactor2 = 1.0f;
        // A new page size resets margins and picture frame in PCL, so HP-GL/2 and the margins are
        // set up again after it.
        text += DoInitHPGL2();
        DoSetMargins(text);
    }
    call.Put(text);
    Consume(call, pos);
}

}  // namespace qor
