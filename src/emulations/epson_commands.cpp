// The control bytes and ESC commands of the Epson emulation: each takes its
// bytes from the front of the data and gives its PCL (or nothing), or
// switches the emulation off when the data are not Epson's.
#include <cstring>
#include <string_view>

#include "base/log.h"
#include "base/pcl_bytes.h"
#include "emulations/emulations_fields.h"
#include "emulations/epson.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr std::uint8_t kSo = 14, kSi = 15, kDc2 = 18, kDc4 = 20;

EpsonItem Done(std::uint32_t used) { return {EpsonItemKind::kDone, used, {}, {}}; }

EpsonItem DropOut(const char* why, int level = 101) {
    EmulationsParse().EPSONEMULATION = 0;
    DebugInLogFile(why, level);
    return {EpsonItemKind::kDropOut, 0, {}, {}};
}

EpsonItem LessData() { return DropOut("  Epson = False -> less Data"); }

// n is 1 or the digit "1" (and so on): the commands take both.
bool Is(std::uint8_t n, std::uint8_t value) { return n == value || n == '0' + value; }

void Selection(std::string& out) { MakeCPIFontSelection(out); }

// The weight's output: the whole selection when full font selection is on.
void Weight(std::string& out, const PclNum& weight) {
    if (Epson().FullFontSelection) Selection(out);
    else PclWriter(out).Font().Weight(weight);
}

// One-line double width: SO and ESC SO.
void OneLineDoubleWidth(std::string& out) {
    EpsonState& e = Epson();
    if (e.SavedPitch == 0.0f) {
        e.SavedPitch = e.Pitch;
        e.SavedWeight = e.StrokeWeight;
        e.Pitch = e.Pitch * 0.5f;
    }
    e.StrokeWeight = 3;
    Weight(out, 3);
}

// SO, SI, DC2 and DC4, alone or behind ESC.
bool ShiftCommand(std::uint8_t c, std::string& out) {
    EpsonState& e = Epson();
    switch (c) {
        case kSo: OneLineDoubleWidth(out); return true;
        case kSi: StartCondensedPrinting(); Selection(out); return true;
        case kDc2: CancelCondensedPrinting(); Selection(out); return true;
        case kDc4:
            if (e.SavedPitch != 0.0f) e.Pitch *= 2;
            Selection(out);
            return true;
        default: return false;
    }
}

EpsonItem ControlByte(std::uint8_t c) {
    EpsonState& e = Epson();
    EpsonItem item = Done(1);
    if (ShiftCommand(c, item.output)) return item;
    if (c == '\n') {
        if (e.SavedPitch != 0.0f) {
            e.Pitch = e.SavedPitch;
            e.StrokeWeight = e.SavedWeight;
            Selection(item.output);
            e.SavedPitch = 0.0f;
        }
        item.output += "\x0f\n";
    } else if (c == '\t') {
        EpsonHorizontalTab(item.output);  // only once the job has set its stops
    } else {
        if (c == '\r') EpsonCursorAt(e.LeftMargin);
        item.output += static_cast<char>(c);  // FF and CR
    }
    return item;
}

void Country(std::uint8_t n, std::string& out) {
    // Denmark I and II take the Danish/Norwegian set, Japan JIS ASCII.
    static constexpr const char* kSets[] = {"10U", "1F", "1G", "1E", "0D", "0S", "0I", "2S", "0K", "0D", "0D"};
    if (n < std::size(kSets)) PclWriter(out).SymbolSet(kSets[n]);
}

void CharacterTable(std::uint8_t n, std::string& out) {
    const std::uint8_t slot = n <= 3 ? n : static_cast<std::uint8_t>(n - '0');
    if (slot > 3) return;
    const char* set = "10U";
    switch (Epson().CharacterTables[slot]) {
        case 3: set = "12U"; break;
        case 14: set = "3R"; break;
        case 17: set = "0N"; break;
        case 4097: set = "12G"; break;
        default: break;
    }
    PclWriter(out).SymbolSet(set);
}

struct BitImageMode {
    std::uint8_t m;
    std::uint16_t density;
    std::uint8_t dots;
    std::uint8_t replication;
};
constexpr BitImageMode kStarModes[] = {
    {0, 60, 8, 11},  {1, 120, 8, 11}, {2, 120, 8, 11}, {3, 240, 8, 11}, {4, 80, 8, 11},
    {5, 72, 8, 11},  {6, 90, 8, 11},  {7, 144, 8, 11}, {32, 60, 24, 4}, {33, 120, 24, 4},
    {38, 90, 24, 4}, {39, 180, 24, 4}, {40, 360, 24, 4},
};

EpsonItem BitImage(std::span<const std::uint8_t> d) {
    const std::uint8_t k = d[1];
    const std::uint32_t head = k == '*' || k == '^' ? 5 : 4;
    if (d.size() < head) return LessData();
    const std::uint32_t columns = d[head - 2] + 256u * d[head - 1];
    std::uint32_t density = 0, dots = 8, replication = 11;
    switch (k) {
        case 'K': density = 60; break;
        case 'L': case 'Y': density = 120; break;
        case 'Z': density = 240; break;
        case '^': {
            static constexpr std::uint32_t kDensities[] = {60, 120, 240, 360};
            if (d[2] > 3) return DropOut("  Epson = False -> Wrong ESC 2");
            density = kDensities[d[2]];
            dots = 9;
            break;
        }
        default: {
            const BitImageMode* mode = nullptr;
            for (const BitImageMode& m : kStarModes)
                if (m.m == d[2]) mode = &m;
            if (mode == nullptr) return DropOut("  Epson = False -> Wrong ESC 3");
            density = mode->density;
            dots = mode->dots;
            replication = mode->replication;
            break;
        }
    }
    StartEpsonBitImage(density, dots, replication, columns);
    return Done(head);
}

// ESC ( c nL nH ...: nL must be the sub-command's own.
EpsonItem Parenthesis(std::span<const std::uint8_t> d) {
    if (d.size() < 5) return LessData();
    EpsonState& e = Epson();
    const std::uint8_t c = d[2];
    const std::uint8_t nL = d[3];
    struct Sub {
        std::uint8_t c, nL, length;
    };
    static constexpr Sub kSubs[] = {{'t', 3, 8}, {'U', 1, 6}, {'C', 2, 7}, {'c', 4, 9}, {'v', 2, 7}, {'-', 3, 8}};
    const Sub* sub = nullptr;
    for (const Sub& s : kSubs)
        if (s.c == c && s.nL == nL) sub = &s;
    if (sub == nullptr) return DropOut("  Epson = False -> ESC/2 Sequece not yet implemented");
    if (d.size() < sub->length) return LessData();
    EpsonItem item = Done(sub->length);
    switch (c) {
        case 't': {
            const std::uint8_t slot = d[5] <= 3 ? d[5] : static_cast<std::uint8_t>(d[5] - '0');
            if (slot > 3) break;
            if (d[7] == 0) e.CharacterTables[slot] = d[6];
            else if (d[7] == 16) e.CharacterTables[slot] = d[6] + 4096u;
            break;
        }
        case 'U': e.Unit = d[5] == 20 ? 30 : 60; break;
        case 'v': {
            // A signed 16-bit count of units: negative moves up.
            const auto value = static_cast<std::int16_t>(static_cast<std::uint16_t>(d[5] | d[6] << 8));
            const std::int32_t distance = value * static_cast<std::int32_t>(e.Unit * 720 / 3600);
            PclWriter(item.output).Cursor().ByY(distance);
            break;
        }
        default: break;  // page length and format; score selection has no PCL form
    }
    return item;
}

// ESC & f ... and ESC ) s ... Z: PCL inside the Epson data passes.
EpsonItem PclPassThrough(std::span<const std::uint8_t> d, std::uint32_t capacity) {
    const std::string_view data(reinterpret_cast<const char*>(d.data()), d.size());
    std::size_t end = 0;
    if (d[1] == '&') {
        if (d[2] != 'f') return DropOut("  Epson = False -> Wrong ESC 4", 100);
        if (capacity > 26 && data.starts_with(kPclPageBreakMarker)) {
            end = kPclPageBreakMarker.size();
        } else {
            std::size_t i = 3;
            while (i < d.size() && !(d[i] >= 'A' && d[i] <= 'Z')) ++i;
            if (i >= d.size()) return LessData();
            end = i + 1;
        }
    } else {
        if (d[2] != 's') return DropOut("  Epson = False -> Wrong ESC 4", 100);
        std::size_t i = 3;
        while (i < d.size() && ((d[i] >= '0' && d[i] <= '9') || d[i] == '-')) ++i;
        if (i >= d.size()) return LessData();
        if (d[i] != 'Z') return DropOut("  Epson = False -> Wrong ESC 4", 100);
        end = i + 1;
    }
    EpsonItem item = Done(static_cast<std::uint32_t>(end));
    item.output.assign(data.substr(0, end));
    return item;
}

// ESC with a parameter byte n (three bytes).
void OneParameter(std::uint8_t k, std::uint8_t n, EpsonItem& item) {
    EpsonState& e = Epson();
    PclWriter w(item.output);
    switch (k) {
        case '3': case 3: w.Page().LineHeight(num::Fixed(n / 4.5, 2)); break;
        case '+': w.Page().LineHeight(num::Fixed(n / 6.25, 3)); break;
        case 'A':
            if (n <= 85) w.Page().LineHeight(num::Fixed(n * 48.0 / 72, 4));
            break;
        case 'J': w.MoveDown(num::Fixed(n * 720.0 / e.LineFeedBase * e.EPSON_YSCALE / 100, 2)); break;
        case 'j': w.MoveUp(num::Fixed(n * 3.333, 2)); break;
        case 'Q': w.Cursor().RightMargin(n); break;
        case 'l':
            w.Cursor().LeftMargin(n);
            SetEpsonLeftMargin(n);
            break;
        case 'I': w.TransparentDataFollows(n); break;
        case '-': Is(n, 1) ? w.Underline(3) : w.UnderlineOff(); break;
        case 'S':
            if (Is(n, 0)) {
                w.MoveUp(70);
                e.Script = 1;
            } else if (Is(n, 1)) {
                w.MoveDown(35);
                e.Script = 2;
            }
            break;
        case 'W':
            e.DoubleFlags = Is(n, 1) ? e.DoubleFlags | kDoubleWidth : e.DoubleFlags & ~kDoubleWidth;
            break;
        case 'w':
            e.DoubleFlags = Is(n, 1) ? e.DoubleFlags | kDoubleHeight : e.DoubleFlags & ~kDoubleHeight;
            break;
        case 'k': w.Font().Spacing(kNoValue).Typeface(Is(n, 1) ? 4102 : 4099); break;
        case 'p':
            if (Is(n, 0)) w.Font().Spacing(kNoValue).Pitch(10).Style(kNoValue).Weight(kNoValue).Typeface(4099);
            else w.Font().Spacing(1).PointSize(10).Style(kNoValue).Weight(kNoValue).Typeface(4148);
            break;
        case 'r':
            if (Is(n, 0)) w.RasterCompression(kNoValue);
            break;
        case 'R': Country(n, item.output); break;
        case 't': CharacterTable(n, item.output); break;
        case '!': {
            // The master select, put back as the Epson commands it stands for:
            // underline, bold or not, double width, double strike, emphasis,
            // condensed.
            PclWriter back(item.putBack);
            back.Esc("-").Number((n >> 7) & 1u).Esc().Number((n & 0x40) ? 4u : 5u);
            back.Esc("W").Number((n >> 5) & 1u).Esc().Byte((n & 0x10) ? 'G' : 'H');
            back.Esc().Byte((n & 0x08) ? 'E' : 'F').Byte(static_cast<char>((n & 0x04) ? kSi : kDc2));
            break;
        }
        default: break;  // ESC { n but 2
    }
}

}  // namespace

EpsonItem ConvertEpsonCommand(std::span<const std::uint8_t> d, std::uint32_t capacity) {
    if (d.empty()) return LessData();
    if (d[0] != kEsc) return ControlByte(d[0]);
    if (d.size() < 2) return LessData();
    EpsonState& e = Epson();
    const std::uint8_t k = d[1];
    EpsonItem item = Done(2);
    std::string& out = item.output;
    if (ShiftCommand(k, out)) return item;
    switch (k) {
        case '0': case 0: PclWriter(out).Page().LinesPerInch(8); return item;
        case '1': case 1: PclWriter(out).Page().LineHeight(num::Fixed(4.7, 1)); return item;
        case '2': case 2: PclWriter(out).Page().LinesPerInch(6); return item;
        case '\n': PclWriter(out).MoveUp(120); return item;
        case '4': e.Style = 1; Selection(out); return item;
        case '5': e.Style = 0; Selection(out); return item;
        case '8': PclWriter(out).Page().PerforationSkip(0); return item;
        case '9': PclWriter(out).Page().PerforationSkip(1); return item;
        case ':':
            e.Pitch = 12.0f;
            PclWriter(out).Font().Pitch(num::Fixed(1200 / e.EPSON_XSCALE, 2));
            return item;
        case 'E': case 'G': e.StrokeWeight = 3; Weight(out, 3); return item;
        case 'F':
            e.StrokeWeight = 0;
            Weight(out, kNoValue);
            if (e.SavedPitch != 0.0f) e.SavedWeight = 0;
            return item;
        case 'H': e.StrokeWeight = 0; Weight(out, kNoValue); return item;
        case 'M': case 'P':
            e.Pitch = k == 'M' ? 12.0f : 10.0f;
            e.LineSpacing = 6.0f;
            Selection(out);
            return item;
        case 'T':
            if (e.Script == 1) PclWriter(out).MoveDown(70);
            else if (e.Script == 2) PclWriter(out).MoveUp(35);
            else PclWriter(out).MoveDown(0);
            e.Script = 0;
            return item;
        case '@': {
            const std::string init = EpsonInitStringAgain();
            if (init.empty()) PclWriter(out).Reset();
            else out = init;
            ResetEpsonTabs();
            return item;
        }
        case 'g': PclWriter(out).Font().Spacing(kNoValue).Pitch(15); return item;
        case '#': case '6': case '7': case '<': case '=': case '>': case 'O': return item;
        case '%':
            if (d.size() >= kUel.size() && std::memcmp(d.data(), kUel.data(), kUel.size()) == 0)
                return DropOut("  Epson = False -> UEL Found");
            if (d.size() < 3) return LessData();
            return Done(3);
        case '$': case '\\': {
            if (d.size() < 4) return LessData();
            item.used = 4;
            const std::uint32_t value = d[2] + 256u * d[3];
            const double factor = e.Unit * 720.0 / 3600;
            if (k == '$') {
                PclWriter(out).Cursor().ToX(num::Fixed(value * factor, 2));
                EpsonCursorAt(static_cast<float>(value * factor));
            } else {
                // A signed 16-bit count of units: negative moves left.
                const auto v = static_cast<std::int16_t>(static_cast<std::uint16_t>(value));
                const double move = (v < 0 ? -v : v) * factor * e.EPSON_XSCALE / 100;
                v < 0 ? PclWriter(out).MoveLeft(num::Fixed(move, 2)) : PclWriter(out).MoveRight(num::Fixed(move, 2));
                EpsonCursorAt(e.HorizontalPosition + static_cast<float>(v < 0 ? -move : move));
            }
            return item;
        }
        case '?':
            if (d.size() < 4) return LessData();
            return Done(4);
        case 'C':
            if (d.size() < 3) return LessData();
            if (d[2] != 0) {
                PclWriter(out).Page().TextLength(d[2]);
                item.used = 3;
                return item;
            }
            if (d.size() < 4) return LessData();
            return Done(4);
        case 'B': case 'D': case 'b': {
            const void* nul = d.size() > 2 ? std::memchr(d.data() + 2, 0, d.size() - 2) : nullptr;
            const auto* end = static_cast<const std::uint8_t*>(nul);
            const auto used = static_cast<std::uint32_t>(end != nullptr ? end - d.data() + 1 : d.size());
            if (k == 'D') SetEpsonTabStops(d.subspan(2, used - 2 - (end != nullptr ? 1 : 0)));
            return Done(used);
        }
        case 'K': case 'L': case 'Y': case 'Z': case '*': case '^': return BitImage(d);
        case '(': return Parenthesis(d);
        case '&': case ')':
            if (d.size() < 3) return LessData();
            return PclPassThrough(d, capacity);
        default: break;
    }
    // The commands of one parameter byte.
    static constexpr std::string_view kOneParameter = "3\x03+AJjQlI-SWwkprRt!x\x19 /NUais{";
    if (k == 0 || kOneParameter.find(static_cast<char>(k)) == std::string_view::npos)
        return DropOut("  Epson = False -> Wrong ESC 1");
    if (d.size() < 3) return LessData();
    item.used = 3;
    if (k == '{' && d[2] == 2) {
        EmulationsParse().EPSONEMULATION = 0;
        DebugInLogFile("  OKI Sequence for Proprinter Emulation detected, END of EPSON Emulation.", 100);
        item.kind = EpsonItemKind::kPassBehind;
        return item;
    }
    OneParameter(k, d[2], item);
    return item;
}

}  // namespace qor
