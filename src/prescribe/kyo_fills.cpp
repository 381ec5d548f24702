// PRESCRIBE fills: the grey levels and patterns chosen ahead of a drawing
// (PAT, GPAT, FPAT, XPAT), the dash patterns of SDP, transparency (SIMG, INV),
// the saved graphics states (SCG, RPG), and the fill selection written for
// the drawing commands.
#include <array>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>

#include "base/log.h"
#include "base/tracked_memory.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_graphics.h"
#include "prescribe/kyo_text_paths.h"
#include "prescribe/kyo_work.h"

namespace qor {

// Reads the arguments of PRESCRIBE commands, keeps the fill, dash and transparency choices in the
// shared KYO state, and turns them into PCL and HP-GL/2 text. Each command handler steps over its
// own name, changes the state and ends in KyoConsumeCommand. PAT, GPAT and FPAT write nothing:
// they set iGreyPattern, and the fill text is made from it when KyoAddFillSelection is called.
// SIMG writes its change at once. SCG pushes a copy of the state on a linked list together with a
// PCL cursor push, and RPG undoes both, so the two stacks must stay level.
void KyoArgs::Blanks() { call.pos += SkipBlank(call.Rest()); }

char KyoArgs::Next() {
    Blanks();
    return call.Left() > 0 ? static_cast<char>(call.data[call.pos]) : '\0';
}

// Blanks are passed even when the character does not match. A ';' is never taken, so the end of
// the command stays in place for KyoConsumeCommand and for tests with Next.
bool KyoArgs::Take(char c) {
    if (Next() != c || c == ';') return false;
    ++call.pos;
    return true;
}

// Without digits the result is 0, so a missing argument and a written 0 look the same to the
// caller. A sign is passed even when no digit follows it.
std::int32_t KyoArgs::Int() {
    // Read through a local position, written back once.
    const std::uint8_t* const d = call.data;
    const std::uint32_t length = call.length;
    std::uint32_t p = call.pos;
    while (p < length && d[p] <= 32) ++p;
    bool negative = false;
    if (p < length && (d[p] == '-' || d[p] == '+')) negative = d[p++] == '-';
    std::int64_t value = 0;
    // Once the value is above the 32-bit maximum it stops growing, but the remaining digits are
    // still passed, so the position ends behind the whole number. 99999999999 stops at 9999999999
    // and comes back as 2147483647. The 64-bit value cannot overflow, since the last step starts
    // from at most 2147483647.
    for (; p < length && d[p] >= '0' && d[p] <= '9'; ++p)
        if (value <= std::numeric_limits<std::int32_t>::max()) value = value * 10 + (d[p] - '0');
    call.pos = p;
    if (negative) value = -value;
    if (value > std::numeric_limits<std::int32_t>::max()) return std::numeric_limits<std::int32_t>::max();
    if (value < std::numeric_limits<std::int32_t>::min()) return std::numeric_limits<std::int32_t>::min();
    return static_cast<std::int32_t>(value);
}

namespace {

// The characters of a number that Number passes.
constexpr std::array<bool, 256> kNumberChars = [] {
    std::array<bool, 256> in{};
    // The cast keeps the index in 0 to 255 where char is signed. The blank is in the set, so
    // Number also passes blanks inside and behind a number.
    for (const char c : std::string_view(" +-0123456789.")) in[static_cast<std::uint8_t>(c)] = true;
    return in;
}();

}  // namespace

// The value is read from the unmoved position, and the two loops then move it separately. The
// signed comparison makes bytes from 128 up negative, so they are passed like blanks, which Int
// does not do. The second loop goes by character set alone and may run past the end of the value:
// "1-2" is passed whole.
float KyoArgs::Number() {
    const float value = ts_atof_kyo(call.Rest());
    while (call.Left() > 0 && static_cast<signed char>(call.data[call.pos]) <= 32) ++call.pos;
    // ts_atof takes at most 99 characters of these.
    for (int n = 0; n < 99 && call.Left() > 0 && kNumberChars[call.data[call.pos]]; ++n) ++call.pos;
    return value;
}

// The zoom is applied to the number in the user's unit, before the conversion to 1/720 inch by the
// unit on top of the stack.
float KyoArgs::Length(bool scale, std::uint8_t axis) {
    float value = Number();
    if (scale) value = MyZoom(value, axis);
    return fConvertValueToDeziDots(value, Kyo().cUnitStack[0]);
}

// True means the position is back at the start of the command, so that it can be read again with
// more input. It is refused when no more input will come, or when the command already starts at 0,
// where going back would leave nothing consumed.
bool KyoComeAgainWhole(KyoCall& call, std::uint32_t start) {
    if (call.inputSpent || start == 0) return false;
    call.pos = start;
    return true;
}

namespace {

// PCL user-defined patterns of 16 x 16 dots for the grey levels, white (0)
// to black (13), two bytes a row.
constexpr std::uint16_t kGreyRows[14][16] = {
    {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
     0x0000, 0x0000, 0x0000},
    {0x0000, 0x0000, 0x0400, 0x0000, 0x0000, 0x0000, 0x0004, 0x0000, 0x0000, 0x0000, 0x0400, 0x0000, 0x0000,
     0x0000, 0x0004, 0x0000},
    {0x0000, 0x0000, 0x0404, 0x0000, 0x0000, 0x0000, 0x6060, 0x0000, 0x0000, 0x0000, 0x0404, 0x0000, 0x0000,
     0x0000, 0x6060, 0x0000},
    {0x0000, 0x0000, 0x0606, 0x0000, 0x0000, 0x0000, 0x6060, 0x0000, 0x0000, 0x0000, 0x0606, 0x0000, 0x0000,
     0x0000, 0x6060, 0x0000},
    {0x0000, 0x0404, 0x0606, 0x0000, 0x0000, 0x4040, 0x6060, 0x0000, 0x0000, 0x0404, 0x0606, 0x0000, 0x0000,
     0x4040, 0x6060, 0x0000},
    {0x0200, 0x0606, 0x0606, 0x0000, 0x0000, 0x6060, 0x6060, 0x0000, 0x0002, 0x0606, 0x0606, 0x0000, 0x0000,
     0x6060, 0x6060, 0x0000},
    {0x0602, 0x0606, 0x0606, 0x0000, 0x2020, 0x6060, 0x6060, 0x0000, 0x0206, 0x0606, 0x0606, 0x0000, 0x2020,
     0x6060, 0x6060, 0x0000},
    {0x0606, 0x0606, 0x0606, 0x0000, 0x6060, 0x6060, 0x6060, 0x0000, 0x0606, 0x0606, 0x0606, 0x0000, 0x6060,
     0x6060, 0x6060, 0x0000},
    {0x0606, 0x0E0E, 0x0E0E, 0x0400, 0x6060, 0xE0E0, 0xE0E0, 0x0000, 0x0606, 0x0E0E, 0x0E0E, 0x0000, 0x6060,
     0xE0E0, 0xE0E0, 0x0000},
    {0x0F0F, 0x0F0F, 0x0F0F, 0x0606, 0x70F0, 0xF0F0, 0xF0F0, 0x6060, 0x0F0F, 0x0F0F, 0x0F0F, 0x0606, 0xF0F0,
     0xF0F0, 0xF0F0, 0x6060},
    {0x0606, 0x0E0E, 0x0F0F, 0x0606, 0x6060, 0xE0E0, 0xE0F0, 0x6060, 0x0606, 0x0E0E, 0x0F0F, 0x0606, 0x6060,
     0xE0E0, 0xF0F0, 0x6060},
    {0x0F0F, 0x0F0F, 0x0F0F, 0x0F0F, 0xF0F0, 0xF0F0, 0xF0F0, 0xF1F1, 0x0F0F, 0x0F0F, 0x0F0F, 0x0F0F, 0xF0F0,
     0xF0F0, 0xF0F0, 0xF1F1},
    {0x9F9F, 0x1F1F, 0x0F0F, 0x9F9F, 0xF9F9, 0xF1F1, 0xF1F0, 0xF9F9, 0x9F9F, 0x1F1F, 0x0F0F, 0x9F9F, 0xF9F9,
     0xF1F1, 0xF0F1, 0xF9F9},
    {0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
     0xFFFF, 0xFFFF, 0xFFFF},
};

// 12 bytes of header and 16 rows of 2 bytes.
constexpr std::size_t kPatternRecordSize = 44;

// One pattern record of ESC * c # W: format 20, pixel encoding 1, 16 x 16
// dots at the given resolution, then the rows.
std::array<std::uint8_t, kPatternRecordSize> GreyPatternRecord(std::size_t index, std::uint16_t resolution) {
    std::array<std::uint8_t, kPatternRecordSize> r{};
    // The resolution goes out high byte first, once for each direction: 600 becomes 2, 88 and 300
    // becomes 1, 44.
    const std::uint8_t hi = static_cast<std::uint8_t>(resolution >> 8), lo = static_cast<std::uint8_t>(resolution);
    const std::uint8_t header[12] = {0x14, 0, 1, 0, 0, 16, 0, 16, hi, lo, hi, lo};
    std::memcpy(r.data(), header, sizeof header);
    for (std::size_t row = 0; row < 16; ++row) {
        // The high byte holds the left eight dots and goes first, whatever the byte order of the
        // host: 0x0400 is written as 0x04, 0x00.
        r[12 + 2 * row] = static_cast<std::uint8_t>(kGreyRows[index][row] >> 8);
        r[13 + 2 * row] = static_cast<std::uint8_t>(kGreyRows[index][row]);
    }
    return r;
}

// The HP-GL/2 fill type of a pattern number that has no grey level.
const char* FillType(std::int32_t g) {
    // PAT numbers 1 to 12 do not get here, because FillText turns them into grey levels first.
    if (g >= 13 && g <= 15) return "FT21,1;";
    if (g >= 16 && g <= 18) return "FT21,2;";
    if (g >= 19 && g <= 21) return "FT21,3;";
    if (g >= 22 && g <= 24) return "FT21,4;";
    if (g == 25 || g == 26) return "FT21,5;";
    if (g == 27) return "FT21,6;";
    return "FT10,15;";
}

bool Emit(KyoCall& call, std::string_view text) { return call.Put(text); }

}  // namespace

namespace {

// The fill text of the current fill choice: a kept text, good until the next call.
std::string_view FillText(std::uint8_t inText) {
    KYO& k = Kyo();
    std::int32_t g = k.iGreyPattern;
    std::string_view text;
    // iGreyPattern holds two kinds of value: 400 to 500 is a grey level from white to black,
    // anything else a pattern number.
    if (g < 400 || g > 500) {
        if (g >= 1 && g <= 12) {
            // Pattern 1 becomes 500 (black), 7 becomes 500 - 54 = 446 and 12 becomes 500 - 99 =
            // 401. The result is stored back, so the next call finds a grey level and does not
            // convert again.
            g = 500 - static_cast<std::int32_t>((g - 1) * 9.09);
            k.iGreyPattern = g;
        } else if (inText == 0) {
            // In text such a pattern has no fill text, and the result stays empty.
            text = FillType(g);
        }
    }
    if (g >= 400 && g <= 500) {
        // Rounds the 101 levels to the 14 patterns: 446 gives 6.44 + 0.5, so index 6. From 497 up
        // the sum reaches 14, and the cap keeps the index inside the table.
        std::size_t index = static_cast<std::size_t>((g - 400) * 14.0 / 100.0 + 0.5);
        if (index > 13) index = 13;
        const std::uint16_t resolution = (k.iRasterResolution < 0 || k.iRasterResolution == 600) ? 600 : 300;
        // Every filled shape writes it: each text is made once, and kept by
        // what it is made from.
        std::string& kept = KyoWorkspace().fills[index][resolution == 600 ? 1 : 0][inText != 0 ? 1 : 0];
        // An empty string means not made yet. The three indices must cover everything the text
        // depends on; a new dependency needs its own index, or an old text would be reused.
        if (kept.empty()) {
            const auto record = GreyPatternRecord(index, resolution);
            // Pattern 1 downloaded in PCL, then used as the fill.
            PclWriter w(kept);
            // The announced size must equal the bytes sent by Raw, or the printer would take
            // pattern data for commands or the reverse.
            w.EnterPcl().Rectangle().PatternId(1).PatternData(record.size());
            w.Raw(record);
            // In text the result ends in PCL mode, without a fill type.
            if (inText == 0) w.EnterHpgl2().Raw("FT22,1;");
        }
        text = kept;
    }
    return text;
}

// False (logged) when the fill text is larger than the room for it.
bool FillFits(std::string_view text, std::size_t room) {
    // A text that is too large is dropped whole, since a cut one would break off inside the binary
    // pattern data.
    if (text.size() <= room) return true;
    DebugInLogFile("Kyo AddGrey: no room for the fill", 10);
    return false;
}

}  // namespace

// Even when nothing is appended, FillText may have changed iGreyPattern from a pattern number to a
// grey level.
void KyoAddFillSelection(std::string& out, std::uint8_t inText) {
    // The fill as it always was made: through a buffer of 256 bytes.
    if (const std::string_view text = FillText(inText); FillFits(text, 256)) out += text;
}

// The state changes even when output is null or too small; then 0 is returned and output is left
// untouched. The room must include the closing zero, which the returned length does not count.
std::uint32_t SetSourcePatternTransparent(std::int32_t mode, char* output, std::uint32_t room) {
    KYO& k = Kyo();
    // Source and pattern transparency: 0 transparent (no value), 1 opaque.
    std::string text;
    auto transparency = PclWriter(text).Colour();
    // A pattern value of -1 leaves the pattern transparency as it is, both in the state and in the
    // output.
    auto set = [&](int source, int pattern) {
        k.iSourceTransparency = source;
        transparency.SourceTransparency(source == 1 ? PclNum(1) : kNoValue);
        if (pattern < 0) return;
        k.iPatternTransparency = pattern;
        transparency.PatternTransparency(pattern == 1 ? PclNum(1) : kNoValue);
    };
    switch (mode) {
        case 1: set(0, -1); break;
        case 2: set(1, -1); break;
        case 3: set(0, 0); break;
        case 4: set(0, 1); break;
        case 5: set(1, 0); break;
        case 6: set(1, 1); break;
        default:
            set(0, -1);
            // Only this case stores the mode. For 1 to 6 the caller has already set
            // cTransparencyMode.
            k.cTransparencyMode = 1;
            break;
    }
    const std::size_t n = text.size();
    if (output == nullptr || n + 1 > room) return 0;
    std::memcpy(output, text.c_str(), n + 1);
    return static_cast<std::uint32_t>(n);
}

void KyoPat(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n >= 1 && n <= 60) {
        k.iGreyPattern = n;
        // The resolution changes only when a second argument is given, and any value but 600
        // counts as 300.
        if (args.Take(',')) k.iRasterResolution = args.Int() == 600 ? 600 : 300;
    }
    KyoConsumeCommand(call);
}

void KyoGpat(KyoCall& call) {
    call.pos += 4;
    KyoArgs args{call};
    // 0 is black, 1 white, in hundredths.
    const double k = args.Number() * 100.0 + 0.5;
    // The range is tested before the cast, because converting a negative or very large double to
    // unsigned is undefined. 0.3 gives 30 and so level 470; a value out of range keeps the old
    // pattern.
    if (k >= 0.0 && k < 101.0 && static_cast<std::uint32_t>(k) <= 100)
        Kyo().iGreyPattern = 500 - static_cast<std::int32_t>(static_cast<std::uint32_t>(k));
    KyoConsumeCommand(call);
}

void KyoFpat(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 4;
    KyoArgs args{call};
    bool more = true;
    // The loop runs over all rows even when the arguments end early, so missing rows become 0 and
    // none keeps a value from an earlier FPAT.
    for (std::int32_t& row : k.iFpatRows) {
        const std::int32_t v = more ? args.Int() : 0;
        row = v > 0 ? v : 0;
        more = more && args.Take(',');
    }
    // 80 lies outside both the numbers PAT accepts and the grey levels, so it is not confused with
    // either.
    k.iGreyPattern = 80;
    KyoConsumeCommand(call);
}

void KyoXpat(KyoCall& call) {
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n < 100 || n > 105) {
        KyoConsumeCommand(call);
        return;
    }
    std::uint8_t* pattern = Kyo().cXpatPatterns[n - 100];
    // Bytes that the data does not reach stay 0xFF, also when no data comes at all.
    std::memset(pattern, 0xFF, 32);
    bool haveData = args.Take(',');
    // Only looks ahead: with fewer than ten characters above blank behind it, the ';' is left as
    // the end of the command.
    if (!haveData && args.Next() == ';') {
        // The data may stand behind the ';', on the following lines.
        std::uint32_t i = call.pos + 1, solid = 0;
        for (; i < call.length && solid < 10; ++i)
            if (call.data[i] > 32) ++solid;
        if (solid >= 10) {
            // Steps over the ';', which would otherwise end the reading loop at once.
            ++call.pos;
            haveData = true;
        }
    }
    if (haveData) {
        std::uint8_t c[48];
        std::size_t count = 0;
        // 48 characters are 16 groups of three, which fill exactly the 32 bytes of the pattern.
        // The closing ';' is not consumed.
        while (count < 48 && call.Left() > 0) {
            const std::uint8_t b = call.data[call.pos];
            if (b == ';') break;
            ++call.pos;
            if (b >= 33) c[count++] = b;
        }
        // Three characters make two bytes; an incomplete group writes what it can.
        for (std::size_t g = 0; g * 3 + 1 < count; ++g) {
            const std::uint8_t c0 = c[g * 3], c1 = c[g * 3 + 1];
            pattern[2 * g] = static_cast<std::uint8_t>((c0 << 2) | ((c1 >> 4) & 3));
            // A last group of only two characters leaves its second byte at 0xFF.
            if (g * 3 + 2 < count)
                pattern[2 * g + 1] = static_cast<std::uint8_t>((c1 << 4) | static_cast<std::uint8_t>(c[g * 3 + 2] - '0'));
        }
    }
    KyoConsumeCommand(call);
}

void KyoSdp(KyoCall& call) {
    call.pos += 3;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n >= 11 && n <= 20) {
        float* pattern = Kyo().fUserDashPatterns[n - 11];
        std::fill(pattern, pattern + 20, 0.0f);
        if (args.Take(',')) {
            // The values come in pairs, the first of each going to places 0 to 9 and the second to
            // 10 to 19: a,b,c,d fills 0, 10, 1 and 11. Places not reached stay 0.
            for (int i = 0; i < 10; ++i) {
                if (call.Left() == 0 || call.data[call.pos] == ';' || call.data[call.pos] < 32) break;
                pattern[i] = args.Length(true, 1);
                if (!args.Take(',')) break;
                pattern[10 + i] = args.Length(true, 1);
                if (!args.Take(',')) break;
            }
        }
    }
    KyoConsumeCommand(call);
}

void KyoSimg(KyoCall& call) {
    call.pos += 4;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n >= 1 && n <= 6) {
        Kyo().cTransparencyMode = static_cast<std::uint8_t>(n);
        char text[16];
        if (SetSourcePatternTransparent(n, text, sizeof text) > 0) Emit(call, text);
    }
    KyoConsumeCommand(call);
}

void KyoInv(KyoCall& call) {
    call.pos += 3;
    KyoArgs args{call};
    const std::int32_t n = args.Int();
    if (n == 0 || n == 1) Kyo().cInvertText = static_cast<std::uint8_t>(n);
    KyoConsumeCommand(call);
}

void KyoScg(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    // The list owns the record until KyoRpg unlinks and destroys it. If the allocation fails, the
    // PCL cursor is not pushed either, so a later RPG does not pop one too many.
    KyoGraphicsState* s = ts_create<KyoGraphicsState>();
    if (s == nullptr) {
        DebugInLogFile("MALLOC Error KYO SCG", 10);
    } else {
        s->cursorX = k.fCursorX;
        s->cursorY = k.fCursorY;
        s->lineWidth = k.fLineWidth;
        s->lineJoin = k.iLineJoin;
        s->lineEnd = k.iLineCap;
        s->miterLimit = k.iMiterLimit;
        std::memcpy(s->dashPatterns, k.fUserDashPatterns, sizeof s->dashPatterns);
        std::memcpy(s->userPatterns, k.cXpatPatterns, sizeof s->userPatterns);
        s->transparencyMode = k.cTransparencyMode;
        s->rasterResolution = k.iRasterResolution;
        s->greyPattern = k.iGreyPattern;
        s->next = k.pKyoGraphicsStates;
        k.pKyoGraphicsStates = s;
        call.PutPcl([](PclWriter& w) { w.PushCursor(); });
    }
    KyoConsumeCommand(call);
}

void KyoRpg(KyoCall& call) {
    KYO& k = Kyo();
    call.pos += 3;
    KyoGraphicsState* s = k.pKyoGraphicsStates;
    // Without a saved state nothing is popped, neither here nor in the printer.
    if (s != nullptr) {
        std::string text;
        PclWriter w(text);
        w.PopCursor();
        k.fCursorX = s->cursorX;
        k.fCursorY = s->cursorY;
        k.fLineWidth = s->lineWidth;
        char part[64];
        if (s->lineJoin != k.iLineJoin) {
            // The result of DoLineJoins is not used, so the buffer is emptied first and adds
            // nothing if nothing is written to it.
            part[0] = '\0';
            DoLineJoins(s->lineJoin, part, sizeof part);
            text += part;
        }
        if (s->lineEnd != k.iLineCap) {
            const std::uint32_t n = SetLineEnd(s->lineEnd, part, sizeof part);
            text.append(part, n);
        }
        if (s->miterLimit != k.iMiterLimit && s->miterLimit > 0) {
            k.iMiterLimit = s->miterLimit;
            // Goes back to PCL at the end, because the parts that follow are PCL.
            w.EnterHpgl2().Raw("LA3,").Number(static_cast<unsigned>(k.iMiterLimit)).Byte(';').EnterPcl();
        }
        std::memcpy(k.fUserDashPatterns, s->dashPatterns, sizeof s->dashPatterns);
        std::memcpy(k.cXpatPatterns, s->userPatterns, sizeof s->userPatterns);
        if (s->transparencyMode != k.cTransparencyMode) {
            k.cTransparencyMode = s->transparencyMode;
            const std::uint32_t n = SetSourcePatternTransparent(k.cTransparencyMode, part, sizeof part);
            text.append(part, n);
        }
        if (s->rasterResolution != k.iRasterResolution) {
            // Widened to 64 bits before the sign is turned, so that the smallest 32-bit value does
            // not overflow. A saved -600 is written as 600, while the state gets back -600.
            const std::int64_t r = s->rasterResolution < 0 ? -static_cast<std::int64_t>(s->rasterResolution)
                                                             : s->rasterResolution;
            if (r != 0) w.RasterResolution(static_cast<long long>(r));
            k.iRasterResolution = s->rasterResolution;
        }
        // Needs no output, as the fill text is made from it later.
        k.iGreyPattern = s->greyPattern;
        // The link must be read before the record is destroyed.
        k.pKyoGraphicsStates = s->next;
        ts_destroy(s);
        Emit(call, text);
    }
    KyoConsumeCommand(call);
}

}  // namespace qor
