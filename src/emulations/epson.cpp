// The Epson ESC/P emulation's state and what its conversion asks of it: Init
// and Exit, the settings of its section and its keys, the kinds of bytes that
// end a text run, the font selection and condensed printing. Its member of
// the frame and its commands are emulations/epson_commands.cpp.
#include "emulations/epson.h"

#include <array>
#include <bit>
#include <cstring>

#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// Configuration keys and the job's commands meet in one EpsonState, which the functions here fill,
// read and set back. InitEpson has to run before the keys are read, since it clears both the
// settings and the switch. ReadEpsonKeys then takes the switch and scales from a given section,
// and ReadEpsonSettings takes the emulation's own section and builds the init string. During
// conversion, text is split into runs by a byte table, and the font selection is derived from the
// pitch, style, weight, scales and line spacing in the state.
constexpr char kSection[] = "EPSON";

// What a byte is to the reader: one that starts a command, HT (which does
// once the job has set its stops), another control byte.
enum : std::uint8_t { kStartsCommand = 1, kTab = 2, kControl = 4 };
constexpr std::array<std::uint8_t, 256> kByteKinds = [] {
    std::array<std::uint8_t, 256> kinds{};
    for (int b = 0; b < 0x20; ++b) kinds[b] = kControl;
    // Overwrites kControl, so a byte that starts a command is never counted as a control byte
    // inside a run.
    for (const int b : {10, 12, 13, 14, 15, 18, 20, 27}) kinds[b] = kStartsCommand;
    kinds[9] = kTab | kControl;
    return kinds;
}();

// The mask is built on each call because HT changes its role when TabStopsSet does: without stops
// it stays in the run as a control byte.
std::uint8_t CommandStarts() { return Epson().TabStopsSet ? kStartsCommand | kTab : kStartsCommand; }

}  // namespace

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
        // The selection carries the configured text as written, while Pitch takes its numeric
        // value for later calculations.
        PclWriter(init).Font().Spacing(kNoValue).Raw(value).Letter('H');
        e.Pitch = keys::Float(value);
    }
    const std::size_t room = sizeof e.InitString - 1;
    // An init string longer than the room is cut; InitLength carries the size, so zero bytes
    // inside it count.
    e.InitLength = static_cast<std::uint32_t>(init.size() < room ? init.size() : room);
    std::memcpy(e.InitString, init.data(), e.InitLength);
}

// Moves the queued output back to the start of PendingOut. With PendingOutFront 100 and
// PendingOutLen 40, bytes 100 to 139 move to 0 to 39; the ranges may overlap, hence memmove.
void SettleEpsonQueue() {
    EpsonState& e = Epson();
    if (e.PendingOutFront == 0) return;
    if (e.frame.PendingOutLen > 0)
        std::memmove(e.frame.PendingOut, e.frame.PendingOut + e.PendingOutFront, e.frame.PendingOutLen);
    e.PendingOutFront = 0;
}

bool EpsonStartsCommand(std::uint8_t b) { return (kByteKinds[b] & CommandStarts()) != 0; }

// Needs at least one byte of data. The first is taken untested, so the run is never empty and the
// caller always advances. For A, 7, B, 10 it returns 3 with plain false, as 7 is a control byte
// and 10 starts a command.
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

// Appends the selection for the current state, rebuilt only when one of the six values changes; a
// further value used in the text must join the array too. With both scales 100, Pitch 10 and
// LineSpacing 6, it writes pitch 10.00, HMI 12.00 and line height 8.0.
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

// A pitch of 15 becomes 25.725. The literals 17.15 and 20 must match those in
// CancelCondensedPrinting, which finds them by exact comparison.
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
    // SavedPitch counts as well: with Pitch 5 and SavedPitch 17.15, Pitch becomes 10, SavedPitch 0
    // and the saved weight returns.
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

// Unlike ReadEpsonSettings, this replaces no variables and adds no startup pitch. It is empty
// without a Command_FileName or the key.
std::string EpsonInitStringAgain() {
    char value[keys::kValueSize];
    if (Command_FileName.empty() || !keys::ReadValue(kSection, "EPSON_INIT", value, 255)) return {};
    const std::uint32_t n = keys::ReplaceHexIn(value);
    return std::string(value, n < 255 ? n : 255);
}

EmulationStateOwner<EpsonState> EpsonStateOwner;

void InitEpson() {
    // Freed before the reset, which would otherwise forget the pointers.
    FreeEpsonBitImage();
    FreeEmulationFrameState(Epson().frame, MemberUnread(kEpsonSlot));
    // The tables of slots 2 and 3 are kept.
    EpsonStateOwner.Reset([](const EpsonState& old, EpsonState& fresh) {
        fresh.CharacterTables[2] = old.CharacterTables[2];
        fresh.CharacterTables[3] = old.CharacterTables[3];
    });
    // Init can run while no parse record is attached, so the pointer is tested first.
    if (StateSlice<EmulationsParseFields>::fields != nullptr) EmulationsParse().EPSONEMULATION = 0;
}

void ExitEpson() {
    DebugInLogFile("ExitEpson", 100);
    FreeEpsonBitImage();
    FreeEmulationFrameState(Epson().frame, MemberUnread(kEpsonSlot));
    InitEpson();
}

void ReadEpsonKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().EPSONEMULATION, section, "EPSONEMULATION");
    // With the switch at anything but 1, the section's scales are left unread.
    if (EmulationsParse().EPSONEMULATION != 1) return;
    keys::ReadScale(section, "EPSON_XSCALE", Epson().EPSON_XSCALE, 0.0f);
    keys::ReadScale(section, "EPSON_YSCALE", Epson().EPSON_YSCALE, 0.0f);
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "EPSONEMULATION", "EPSON_XSCALE", "EPSON_YSCALE",
};
// Must name the keys ReadEpsonSettings reads, as the list above does for ReadEpsonKeys.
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
