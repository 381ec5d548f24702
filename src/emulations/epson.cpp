// The Epson ESC/P emulation's member of the frame, which converts one item per
// call (emulations/emulation_frame.h): its output queue, handed out first;
// its settings and init text on the first call; the test of the data read;
// one command or one text run converted. The frame keeps what is behind the
// item as the rest, and passes over commands without output within the call.
#include "emulations/epson.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "emulations/emulation_member_call.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr char kSection[] = "EPSON";

// What a byte is to the reader: one that starts a command, HT (which does
// once the job has set its stops), another control byte.
enum : std::uint8_t { kStartsCommand = 1, kTab = 2, kControl = 4 };
constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (int b = 0; b < 0x20; ++b) kinds[b] = kControl;
    for (const int b : {10, 12, 13, 14, 15, 18, 20, 27}) kinds[b] = kStartsCommand;
    kinds[9] = kTab | kControl;
    return kinds;
}();

std::uint8_t CommandStarts() { return Epson().TabStopsSet ? kStartsCommand | kTab : kStartsCommand; }

std::uint8_t& EpsonSwitch() { return EmulationsParse().EPSONEMULATION; }

// The settings of the EPSON section, on the first call after Init.
void ReadEpsonSettings() {
    EpsonState& e = Epson();
    keys::ReadScale(kSection, "EPSON_XSCALE", e.EPSON_XSCALE, 0.0f);
    keys::ReadScale(kSection, "EPSON_YSCALE", e.EPSON_YSCALE, 0.0f);
    GetKeyOnOff(&e.FullFontSelection, kSection, "EPSON_FULLFONTSELECTIONMODE");
    char value[keys::kValueSize];
    std::string init;
    if (keys::ReadValue(kSection, "EPSON_INIT", value, 255)) {
        const std::uint32_t n = keys::ReplaceHexIn(value);
        // Variables are replaced in the text the escapes became, unless it
        // holds a zero byte, which would end that text early.
        if (std::memchr(value, 0, n) == nullptr) {
            keys::ReplaceVariablesIn(value, 255);
            init.assign(value);
        } else {
            init.assign(value, n);
        }
    }
    std::int32_t number = 0;
    if (keys::ReadNumber(kSection, "EPSON_SETUNIT", &number) && number > 0) e.Unit = static_cast<std::uint32_t>(number);
    if (keys::ReadNumber(kSection, "EPSON_BASIC_Y_DISTANCE", &number) && number > 0)
        e.LineFeedBase = static_cast<std::uint32_t>(number);
    if (keys::ReadValue(kSection, "EPSON_STARTUP_CPI", value, 255) && keys::Float(value) > 0) {
        PclWriter(init).Font().Spacing(kNoValue).Raw(value).Letter('H');
        e.Pitch = keys::Float(value);
    }
    const std::size_t room = sizeof e.InitString - 1;
    e.InitLength = static_cast<std::uint32_t>(init.size() < room ? init.size() : room);
    std::memcpy(e.InitString, init.data(), e.InitLength);
}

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
    if (!item.output.empty()) out.Put(Bytes(item.output));
    if (!item.putBack.empty()) {
        // Kept until the frame has put them in front of the rest.
        e.PutBack.swap(item.putBack);
        out.PutBack(Bytes(e.PutBack));
    }
    return {item.used, false};
}

}  // namespace

void SettleEpsonQueue() {
    EpsonState& e = Epson();
    if (e.PendingOutFront == 0) return;
    if (e.frame.PendingOutLen > 0)
        std::memmove(e.frame.PendingOut, e.frame.PendingOut + e.PendingOutFront, e.frame.PendingOutLen);
    e.PendingOutFront = 0;
}

bool EpsonStartsCommand(std::uint8_t b) { return (kByteKinds[b] & CommandStarts()) != 0; }

std::uint32_t EpsonTextRun(std::span<const std::uint8_t> data, bool& plain) {
    const std::uint8_t starts = CommandStarts();
    std::uint8_t seen = kByteKinds[data[0]];
    std::uint32_t n = 1;
    for (; n < data.size(); ++n) {
        const std::uint8_t kind = kByteKinds[data[n]];
        if ((kind & starts) != 0) break;
        seen |= kind;
    }
    plain = (seen & kControl) == 0;
    return n;
}

void MakeCPIFontSelection(std::string& out) {
    EpsonState& e = Epson();
    // Compared by their bits: equal bits print the same, where two floats
    // that compare equal (0.0 and -0.0) may not.
    const std::array<std::uint32_t, 6> of{std::bit_cast<std::uint32_t>(e.Pitch),
                                          std::bit_cast<std::uint32_t>(e.EPSON_XSCALE),
                                          e.Style,
                                          e.StrokeWeight,
                                          std::bit_cast<std::uint32_t>(e.EPSON_YSCALE),
                                          std::bit_cast<std::uint32_t>(e.LineSpacing)};
    if (e.KeptSelection.empty() || of != e.KeptSelectionOf) {
        e.KeptSelection.clear();
        PclWriter w(e.KeptSelection);
        w.Font()
            .Spacing(kNoValue)
            .Pitch(num::Fixed(e.Pitch * 100 / e.EPSON_XSCALE, 2))
            .Style(static_cast<int>(e.Style))
            .Weight(e.StrokeWeight)
            .Typeface(e.Pitch <= 15.0f ? 4099 : 4102);
        w.Hmi(num::Fixed(e.EPSON_XSCALE * 1.2 / e.Pitch, 2));
        w.Page().LineHeight(num::Fixed(e.EPSON_YSCALE * 48 / 100 / e.LineSpacing, 1));
        e.KeptSelectionOf = of;
    }
    out += e.KeptSelection;
}

void StartCondensedPrinting() {
    EpsonState& e = Epson();
    if (e.Pitch == 10.0f) e.Pitch = 17.15f;
    else if (e.Pitch == 12.0f) e.Pitch = 20.0f;
    else e.Pitch *= 1.715f;
}

void CancelCondensedPrinting() {
    EpsonState& e = Epson();
    float to = 0.0f;
    float from = 0.0f;
    if (e.Pitch == 17.15f || e.SavedPitch == 17.15f) {
        to = 10.0f;
        from = 17.15f;
    } else if (e.Pitch == 20.0f || e.SavedPitch == 20.0f) {
        to = 12.0f;
        from = 20.0f;
    } else {
        return;
    }
    e.Pitch = to;
    if (e.SavedPitch == from) {
        e.SavedPitch = 0.0f;
        e.StrokeWeight = e.SavedWeight;
    }
}

std::string EpsonInitStringAgain() {
    char value[keys::kValueSize];
    if (Command_FileName.empty() || !keys::ReadValue(kSection, "EPSON_INIT", value, 255)) return {};
    const std::uint32_t n = keys::ReplaceHexIn(value);
    return std::string(value, n < 255 ? n : 255);
}

EmulationStateOwner<EpsonState> EpsonStateOwner;

void InitEpson() {
    FreeEpsonBitImage();
    FreeEmulationFrameState(Epson().frame, MemberUnread(kEpsonSlot));
    // The tables of slots 2 and 3 are kept.
    EpsonStateOwner.Reset([](const EpsonState& old, EpsonState& fresh) {
        fresh.CharacterTables[2] = old.CharacterTables[2];
        fresh.CharacterTables[3] = old.CharacterTables[3];
    });
    if (StateSlice<EmulationsParseFields>::fields != nullptr) EpsonSwitch() = 0;
}

void ExitEpson() {
    DebugInLogFile("ExitEpson", 100);
    FreeEpsonBitImage();
    FreeEmulationFrameState(Epson().frame, MemberUnread(kEpsonSlot));
    InitEpson();
}

namespace {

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

void ReadEpsonKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().EPSONEMULATION, section, "EPSONEMULATION");
    if (EmulationsParse().EPSONEMULATION != 1) return;
    keys::ReadScale(section, "EPSON_XSCALE", Epson().EPSON_XSCALE, 0.0f);
    keys::ReadScale(section, "EPSON_YSCALE", Epson().EPSON_YSCALE, 0.0f);
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "EPSONEMULATION", "EPSON_XSCALE", "EPSON_YSCALE",
};
constexpr std::string_view kOwnSectionKeys[] = {
    "EPSON_XSCALE", "EPSON_YSCALE", "EPSON_FULLFONTSELECTIONMODE", "EPSON_INIT", "EPSON_SETUNIT",
    "EPSON_BASIC_Y_DISTANCE", "EPSON_STARTUP_CPI",
};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"EPSON", kOwnSectionKeys},
};
}  // namespace

std::span<const SectionKeyNames> EpsonKeyNames() { return kKeyNames; }

}  // namespace qor
