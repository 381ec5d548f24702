// The Epson ESC/P emulation's member of the frame, which converts one item per
// call (emulations/emulation_frame.h): its output queue, handed out first;
// its settings and init text on the first call; the test of the data read;
// one text run or one command converted: a control byte or an ESC command
// takes its bytes from the front of the data and gives its PCL (or nothing),
// or switches the emulation off when the data are not Epson's. The frame
// keeps what is behind the item as the rest, and passes over commands without
// output within the call. The road of a block stays here, asking the state's
// file (emulations/epson.cpp) for the kinds of bytes and the font selection:
// it goes back neither into the frame nor into a file it left.
#include <cstring>
#include <string_view>

#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/tracked_memory.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "emulations/emulation_member_call.h"
#include "emulations/emulations.h"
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

namespace {

std::uint8_t& EpsonSwitch() { return EmulationsParse().EPSONEMULATION; }

// #PRINTERLANGUAGE#, asked on every pass: the kept record, or the kept
// finding that there is none, spares a walk of the list.
const char* PrinterLanguage() {
    static KeptVariable kept;
    return GetPtrToKeptVariable(kept, "#PRINTERLANGUAGE#", kKindVariable);
}

// The output queue is handed out from where the last call left it: what is
// left stays in place, not moved to the front of its block on every call.
// The block is freed once it is empty, as before.
[[gnu::always_inline]] inline std::uint32_t HandOutQueue(std::uint8_t* buffer, std::uint32_t capacity) {
    EpsonState& e = Epson();
    EmulationFrameState& f = e.frame;
    const std::uint32_t held = f.PendingOut != nullptr ? f.PendingOutLen : 0;
    if (buffer == nullptr) capacity = 0;
    if (held <= capacity) {
        if (held != 0) std::memcpy(buffer, f.PendingOut + e.PendingOutFront, held);
        ts_free(f.PendingOut);
        f.PendingOut = nullptr;
        f.PendingOutLen = 0;
        e.PendingOutFront = 0;
        return held;
    }
    if (capacity == 0) return 0;
    std::memcpy(buffer, f.PendingOut + e.PendingOutFront, capacity);
    e.PendingOutFront += capacity;
    f.PendingOutLen -= capacity;
    return capacity;
}

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// A text run in double size or a script: an HP-GL/2 label, or the plain run
// when the label would not fit the caller's buffer.
void TextRun(std::span<const std::uint8_t> run, bool plain, EmulationItemOutput& out) {
    const EpsonState& e = Epson();
    if ((e.DoubleFlags & (kDoubleHeight | kDoubleWidth)) == 0 && e.Script == 0) {
        DebugInLogFile("  return Epson regular Data", 101);
        AdvanceOverText(run, plain);
        out.Put(run);
        return;
    }
    std::size_t end = run.size();
    while (end > 0 && run[end - 1] == ' ') --end;
    double height = e.Pitch > 10.0f ? 10.0 : 12.0;
    if (e.DoubleFlags & kDoubleHeight) height *= 2;
    if (e.Script != 0) height /= 2;
    const double pitch = (e.DoubleFlags & kDoubleWidth) ? e.Pitch * 0.5 : e.Pitch;
    std::string label;
    PclWriter w(label);
    w.EnterHpgl2().Raw("SP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI");
    w.Number(num::Fixed(e.EPSON_XSCALE * 2.136 / pitch / 100, 3)).Byte(',');
    w.Number(num::Fixed(height * 1.7 * e.EPSON_YSCALE / 7200, 3)).Raw(";DT\x03;LB");
    // An ETX inside the text would end the label early.
    for (std::size_t i = 0; i < end; ++i)
        if (run[i] != 3) label += static_cast<char>(run[i]);
    w.Raw("\x03;").EnterPcl();
    if (label.size() >= out.Capacity()) {
        DebugInLogFile("  return Epson regular Data", 101);
        // A run of blanks alone stays whole: no output would read on past it.
        const std::span<const std::uint8_t> text = run.first(end > 0 ? end : run.size());
        AdvanceOverText(text, plain);
        out.Put(text);
        return;
    }
    DebugInLogFile("  return Epson Double Width/Height Data", 101);
    // The label leaves the cursor behind its text, in characters of its pitch.
    EpsonCursorAt(e.HorizontalPosition + static_cast<float>(end) * EpsonCharacterWidth() *
                                             ((e.DoubleFlags & kDoubleWidth) ? 2.0f : 1.0f));
    out.Put(Bytes(label));
}

// The data read pass unconverted when the switch went off while they were
// read, when there are none, or when the printer language is not PCL
// (compared exactly).
bool ConvertsRead(std::uint32_t length) {
    const char* language = PrinterLanguage();
    const bool pcl = language == nullptr || language[0] == '\0' || std::strcmp(language, "PCL") == 0;
    if (EpsonSwitch() == 1 && length > 0 && pcl) [[likely]]
        return true;
    LogF(101, "  return Epson  %u  <%s>  %u", EpsonSwitch(), language != nullptr ? language : "NULL", length);
    EpsonSwitch() = 0;
    return false;
}

// One item from the front of the data read: bytes of the bit image being
// collected, a text run, or a command (a control byte, or ESC with what
// follows it). A command byte alone at the end of the data, and a command
// that is not Epson's, switch the emulation off.
[[gnu::always_inline]] inline EmulationItem ConvertItem(std::span<const std::uint8_t> data, EmulationItemOutput& out) {
    if (!ConvertsRead(static_cast<std::uint32_t>(data.size()))) return {0, true};
    EpsonState& e = Epson();
    if (e.BitImageDensity != 0) return {CollectEpsonBitImage(data), false};
    if (!EpsonStartsCommand(data[0])) {
        bool plain = false;
        const std::uint32_t run = EpsonTextRun(data, plain);
        TextRun(data.first(run), plain, out);
        return {run, false};
    }
    if (data.size() == 1) {
        EpsonSwitch() = 0;
        DebugInLogFile("  return Epson = False -> less Data", 101);
        return {0, true};
    }
    EpsonItem item = ConvertEpsonCommand(data, out.Capacity());
    if (item.kind != EpsonItemKind::kDone) return {item.used, true};
    if (item.output.size() > out.Capacity()) {
        e.LargeOutput.swap(item.output);
        out.Put(Bytes(e.LargeOutput));
    } else if (!item.output.empty()) {
        out.Put(Bytes(item.output));
    }
    if (!item.putBack.empty()) {
        // Kept until the frame has put them in front of the rest.
        e.PutBack.swap(item.putBack);
        out.PutBack(Bytes(e.PutBack));
    }
    return {item.used, false};
}

// The first call reads the EPSON section of the file in use, and sends
// EPSON_INIT with the start-up pitch alone, ahead of the data.
void ReadSettingsOfFile() {
    if (!Command_FileName.empty()) ReadEpsonSettings();
}

std::span<const std::uint8_t> InitText() { return {Epson().InitString, Epson().InitLength}; }

EmulationFrameState& Frame() { return Epson().frame; }

// One item per call, the first reader only; its output queue (the frame
// state's kept output, handed out in place) goes first. Off, it never runs
// its Exit: its rest goes back to the search stage. Its reader runs for every
// command: the call made for it calls these directly.
constexpr EmulationMember kEpson = {.firstLogLine = "Analyse Epson data stream",
                                    .internalError = "Interner Error GetNextEpsonDataFromInput",
                                    .outbufferError = "MALLOC Error GetNextEpsonDataFromInput",
                                    .exactPcl = true,
                                    .switchByte = [] { return &EpsonSwitch(); },
                                    .exitAtEnd = nullptr,
                                    .keepsSwitchAtEnd = false,
                                    .readSettings = &ReadSettingsOfFile,
                                    .convert = nullptr,
                                    .state = &Frame,
                                    .handOutOwn = &HandOutQueue,
                                    .convertItem = &ConvertItem,
                                    .firstCallText = &InitText,
                                    .run = &RunMemberCall<kEpson>,
                                    .slot = kEpsonSlot};

}  // namespace

const EmulationMember* EpsonMember() { return &kEpson; }

std::uint32_t GetNextEpsonDataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                        std::uint32_t length) {
    return RunEmulationMember(kEpson, source, buffer, capacity, length);
}

}  // namespace qor
