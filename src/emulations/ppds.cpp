// IBM PPDS: the reader, its settings, the control codes, text runs and wide
// printing (HP-GL/2 labels). The escape commands are in ppds_escapes.cpp, the
// graphics, page-break marker and barcodes in ppds_graphics.cpp.
#include <string_view>
#include <utility>
#include <cstring>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "emulations/emulation_member_call.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "emulations/ppds_state.h"
#include "emulations/emulation_readers.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"

namespace qor {

EmulationStateOwner<PPDSState> PPDSStateOwner;

namespace ppds {

namespace {

constexpr const char* kSection = "PPDS";

std::uint8_t& Switch() { return EmulationsParse().PPDS_ENABLE; }

// Bytes that must go on unconverted are given back to the search stage, in
// front of the unread input, so that they pass the searches and the filter
// as any input.
void Requeue(const std::uint8_t* bytes, std::uint32_t length) {
    if (length == 0) return;
    if (!JobInputRoad().search.Unread({bytes, length})) LogF(10, "PPDS: %u bytes could not be handed on", length);
}

// The wide label of a text run followed by CR or LF ends with the line.
void CloseOneLineLabel(PassOut& out, std::uint32_t runChars) {
    CloseLabel(out);
    PPDS().WideMode = 0;
    if (PPDS().Underline == 0) return;
    out.Pcl().PopCursor();
    out.Put(PPDS().LabelStart.c_str());
    for (std::uint32_t i = 0; i < runChars; ++i) out.Byte('_');
    CloseLabel(out);
}

std::uint32_t TextRun(std::span<const std::uint8_t> data, PassOut& out) {
    std::uint32_t i = 0, chars = 0;
    while (i < data.size() && chars < 253) {
        const std::uint8_t c = data[i];
        if (c >= 32) {
            out.Byte(c);
            ++chars;
        } else if (c != 0) {
            break;
        }
        ++i;
    }
    if (PPDS().WideMode == 1) {
        // Whether CR or LF follows decides the label's end: wait for that byte.
        if (i == data.size() && chars < 253 && data.size() < Call().capacity) return kCut;
        if (i < data.size() && (data[i] == '\r' || data[i] == '\n')) CloseOneLineLabel(out, chars);
    }
    return i;
}

// MaybeInGL2_LB_Mode: inside a wide label a control is executed in PCL
// between the label's end and a new label.
void MaybeInGL2_LB_Mode(PassOut& out, std::uint32_t from) {
    if (PPDS().WideMode == 0 || out.Size() - from >= 1024) return;
    std::uint8_t text[1024];
    const std::uint32_t n = out.Size() - from;
    std::memcpy(text, out.Data() + from, n);
    out.Truncate(from);
    out.Pcl().Byte(kEtx).EnterPcl();
    out.Bytes(std::span<const std::uint8_t>(text, n));
    out.Pcl().EnterHpgl2().Raw("LB");
}

std::uint32_t OtherControl(std::uint8_t c, PassOut& out) {
    if (PPDS().OnErrorExit == 1) return RequestExit();
    out.Byte(c);
    return 1;
}

}  // namespace

std::uint32_t RequestExit() {
    Call().exitRequested = true;
    return 0;
}

void PassOut::Bytes(std::span<const std::uint8_t> bytes) {
    if (bytes.size() > Room()) {
        LogF(10, "PPDS: output of a command cut (%zu bytes)", bytes.size());
        bytes = bytes.first(Room());
    }
    if (!bytes.empty()) std::memcpy(data_ + length_, bytes.data(), bytes.size());
    length_ += static_cast<std::uint32_t>(bytes.size());
}

void PassOut::Put(const char* text) {
    Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text), std::strlen(text)));
}

void MakeCPIFontSequence(PassOut& out) {
    double pitch = PPDS().Pitch;
    if (PPDS().XScale != 100.0f && PPDS().XScale != 0.0f) pitch = PPDS().Pitch * 100.0 / PPDS().XScale;
    if (pitch == 0.0) pitch = PPDS().Pitch;
    out.Pcl().Font().Pitch(num::Fixed(pitch, 1));
}

void MakeLineSpacing(PassOut& out) {
    if (PPDS().Typeface != 4099 && PPDS().Typeface != 4102) return;
    if (PPDS().LinesPerInch <= 0.0f) return;
    out.Pcl().Page().LineHeight(num::Fixed(PPDS().YScale * 48.0 / 100.0 / PPDS().LinesPerInch, 3));
}

void EndSubscribing(PassOut& out) {
    const std::uint8_t mode = PPDS().ScriptMode;
    PPDS().ScriptMode = 0;
    if (mode == 1) out.Pcl().MoveUp(25);
    else if (mode == 2) out.Pcl().MoveDown(50);
    else return;
    PPDS().Proportional = 0;
    PPDS().Pitch = PPDS().Pitch == 15 ? 12 : 10;
    PPDS().Typeface = 4099;
    MakeCPIFontSequence(out);
    out.Pcl().Font().Typeface(4099);
}

void SwapXY_Values() {
    std::swap(PPDS().XScale, PPDS().YScale);
    std::swap(PPDS().XMove, PPDS().YMove);
}

void CloseLabel(PassOut& out) { out.Pcl().Byte(kEtx).EnterPcl(); }

void WideLabelStart(PassOut& out, std::uint8_t mode, bool soTest) {
    if (soTest && PPDS().Typeface != 4099 && PPDS().Typeface != 4102) {
        DebugInLogFile("PPDS Wide printing proporional fonts not supported", 10);
        return;
    }
    PPDS().WideMode = mode;
    // A pitch of 0 (a proportional font by name) counts as ten.
    const double pitch = PPDS().Pitch != 0 ? PPDS().Pitch : 10.0;
    const double width = PPDS().XScale * 4.22 / pitch / 100.0;
    const double height = 121.0 / pitch * 2.54 * PPDS().YScale / 7200.0;
    const std::uint32_t from = out.Size();
    auto w = out.Pcl();
    if (PPDS().Underline == 1) w.PushCursor();
    if (PPDS().HPGL2SetupPending == 1) {
        // Plotter units of a tenth of a millimetre, pens in millimetres,
        // round line ends.
        w.PageWidePictureFrame().EnterHpgl2().Raw("SP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;").EnterPcl();
        PPDS().HPGL2SetupPending = 0;
    }
    w.EnterHpgl2().Raw("SP1;SD1,341,2,0,3,12,5,").Number(static_cast<int>(PPDS().Style)).Raw(",6,");
    w.Number(static_cast<int>(PPDS().StrokeWeight)).Raw(",7,").Number(PPDS().Typeface).Byte(';');
    w.Raw("SI").Number(num::Fixed(width, 3)).Byte(',').Number(num::Fixed(height, 3)).Raw(";DT").Byte(kEtx).Raw(";LB");
    if (PPDS().Underline == 1) {
        PPDS().LabelStart.assign(
            std::string_view(reinterpret_cast<const char*>(out.Data()) + from, out.Size() - from));
    }
}

void CloseLabelBeforeChange(PassOut& out) {
    if (PPDS().WideMode == 2) CloseLabel(out);
}

void ReopenLabelAfterChange(PassOut& out) {
    if (PPDS().WideMode == 2) WideLabelStart(out, 2, false);
}

void ShiftIn(PassOut& out) {
    CloseLabelBeforeChange(out);
    PPDS().Pitch = 17;
    PPDS().HMIFactor = 0.0f;
    MakeCPIFontSequence(out);
    if (PPDS().StrokeWeight != 0) {
        out.Pcl().Font().Weight(kNoValue);
        PPDS().StrokeWeight = 0;
    }
    ReopenLabelAfterChange(out);
}

std::uint32_t SkipBytes(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t count) {
    const std::uint32_t have = data.size() > offset ? static_cast<std::uint32_t>(data.size()) - offset : 0;
    if (count <= have) return offset + count;
    PPDS().RasterRowBytes = 0;
    PPDS().PendingDataBytes = count - have;
    return offset + have;
}

std::uint32_t ControlOrText(std::span<const std::uint8_t> data, PassOut& out) {
    const std::uint8_t c = data[0];
    if (c == 0 || c >= 32) return TextRun(data, out);
    const std::uint32_t from = out.Size();
    switch (c) {
    case 8: case 21: case 24:
        out.Byte(c);
        return 1;
    case 10: case 11:
        out.Byte('\n');
        if (PPDS().LineFeedCount == 2) out.Byte('\n');
        MaybeInGL2_LB_Mode(out, from);
        return 1;
    case 12:
        if (PPDS().FormFeedMode == 0) out.Pcl().Page().Tray(0);
        else out.Byte('\f');
        MakeLineSpacing(out);
        MaybeInGL2_LB_Mode(out, from);
        return 1;
    case 13:
        out.Byte('\r');
        MaybeInGL2_LB_Mode(out, from);
        return 1;
    case 14:
        WideLabelStart(out, 1, true);
        return 1;
    case 15:
        ShiftIn(out);
        return 1;
    case 17:
        PPDS().Deselected = 0;
        return 1;
    case 18:
        CloseLabelBeforeChange(out);
        if (PPDS().Typeface != 4099) {
            PPDS().Typeface = 4099;
            out.Pcl().Page().Tray(0);
            out.Pcl().Font().Typeface(4099);
        }
        PPDS().Proportional = 0;
        PPDS().Pitch = 10;
        MakeCPIFontSequence(out);
        ReopenLabelAfterChange(out);
        return 1;
    case 19:
        PPDS().Deselected = 1;
        return 1;
    case 20:
        if (PPDS().WideMode != 0) {
            CloseLabel(out);
            if (PPDS().Underline == 1) out.Pcl().PopCursor();
            PPDS().WideMode = 0;
        } else if (PPDS().StrokeWeight == 0) {
            out.Pcl().Font().Weight(3);
            PPDS().StrokeWeight = 3;
        }
        return 1;
    case 27:
        if (PPDS().WideMode == 1) {
            // The label ends; the ESC comes again in the next pass.
            CloseLabel(out);
            if (PPDS().Underline == 1) out.Pcl().PopCursor();
            PPDS().WideMode = 0;
            return 0;
        }
        return EscapeCommand(data, out);
    case 1: case 2: case 3: case 4: case 5: case 6: case 7: case 9: case 22:
        return 1;
    default:
        return OtherControl(c, out);
    }
}

namespace {

// The first buffer of a conversion must look like PPDS.
bool FirstBufferIsPPDS(std::span<const std::uint8_t> data) {
    static constexpr std::string_view kList = "!-:ACDEFGHIJMNOPRSTUWX[]0123456789@<adegkltw^";
    for (std::size_t i = 0; i < data.size(); ++i) {
        if (data[i] != kEsc) continue;
        // An ESC that the buffer ends with tells nothing yet.
        if (i + 1 >= data.size()) return true;
        const std::uint8_t b = data[i + 1];
        if (b == 0 || b == 21 || b == 15 || b == 17 || b == 19 || b == 25 || b == 16) return true;
        if (kList.find(static_cast<char>(b)) != std::string_view::npos) return true;
        if (i + 2 >= data.size()) return b == '&' || b == ')';
        const std::uint8_t b2 = data[i + 2];
        if ((b == '&' && (b2 == 'f' || b2 == 'a')) || (b == ')' && b2 == 's')) {
            i += 2;
            continue;
        }
        return false;
    }
    return true;
}

// The font attributes that an ESC ( s in the init text selects.
void TakeInitFont(std::string_view text) {
    const std::size_t at = text.find("\033(s");
    if (at == std::string_view::npos) return;
    std::size_t i = at + 3;
    auto peek = [&](std::size_t k) -> char { return k < text.size() ? text[k] : '\0'; };
    if (peek(i) == 'p') {
        PPDS().Proportional = 0;
        ++i;
    } else if (peek(i) == '0' && peek(i + 1) == 'p') {
        PPDS().Proportional = 0;
        i += 2;
    } else if (peek(i) == '1' && peek(i + 1) == 'p') {
        PPDS().Proportional = 1;
        i += 2;
    }
    while (i < text.size()) {
        std::uint32_t number = 0;
        bool any = false;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
            if (number < 100000) number = number * 10 + static_cast<std::uint32_t>(text[i] - '0');
            ++i;
            any = true;
        }
        while (i < text.size() && ((text[i] >= '0' && text[i] <= '9') || text[i] == ' ' || text[i] == '.')) ++i;
        if (i >= text.size()) return;
        const char letter = text[i++];
        switch (letter) {
        case 'H': case 'h':
            if (PPDS().Proportional == 0 && any && number > 0) PPDS().Pitch = number;
            break;
        case 'V': case 'v':
            if (PPDS().Proportional == 1) PPDS().Pitch = number;
            break;
        case 'S': case 's': PPDS().Style = number; break;
        case 'B': case 'b': PPDS().StrokeWeight = number; break;
        case 'T': case 't': PPDS().Typeface = number; break;
        default: break;
        }
        if (!(letter >= 'a' && letter <= 'z')) return;
    }
}

float BarcodeScaleKey(const char* key) {
    char value[255];
    keys::ReadValue(kSection, key, value, sizeof value);
    const float f = ts_atof(value);
    return f > 0.0f ? f : 1.0f;
}

// The settings of the first call; false when the data are not PPDS.
bool FirstCallSettings(std::span<const std::uint8_t> data, PassOut& out) {
    PPDS().FirstCall = 0;
    const float xScale = PPDS().XScale, yScale = PPDS().YScale;
    const bool file = !Command_FileName.empty();
    if (file) {
        GetKeyOnOff(&PPDS().OnErrorExit, kSection, "PPDS_ONERROREXIT");
        GetKeyOnOff(&PPDS().FormFeedMode, kSection, "PPDS_FORMFEEDMODE");
        GetKeyOnOff(&PPDS().DefaultBarcodeTextPos, kSection, "PPDS_DEFAULTBARCODETEXTPOS");
        GetKeyOnOff(&PPDS().AutoCR, kSection, "PPDS_AUTO_CR");
        PPDS().DefaultBarcodeXScale = BarcodeScaleKey("PPDS_DEFAULTBARCODEXSCALE");
        char value[255];
        if (keys::ReadValue(kSection, "PPDS_BARCODEREMOVESTARTSTOP", value, sizeof value)) {
            const std::int32_t n = ts_atoi(value);
            if (n >= 0 && n <= 3) PPDS().BarcodeRemoveStartStop = static_cast<std::uint32_t>(n);
        }
        PPDS().DefaultBarcodeYScale = BarcodeScaleKey("PPDS_DEFAULTBARCODEYSCALE");
    }
    if (PPDS().OnErrorExit == 1 && !FirstBufferIsPPDS(data)) return false;
    if (file) {
        char init[256];
        if (keys::ReadValue(kSection, "PPDS_INIT", init, sizeof init)) {
            std::uint32_t length = ConvertFromHexToAscii(1, init);
            if (length == std::strlen(init)) {
                ReplaceVariablesInString(init, 0, 255);
                length = static_cast<std::uint32_t>(std::strlen(init));
            }
            out.Bytes(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(init), length));
            TakeInitFont(std::string_view(init, length));
        }
        ReadKeysFromINIFile(kSection, 0);
    }
    // A scale given before the first call wins over the section's.
    if (xScale != -1.0f) PPDS().XScale = xScale;
    if (yScale != -1.0f) PPDS().YScale = yScale;
    if (PPDS().XScale == -1.0f) PPDS().XScale = 100.0f;
    if (PPDS().YScale == -1.0f) PPDS().YScale = 100.0f;
    if (PPDS().XScale != 100.0f) MakeCPIFontSequence(out);
    if (PPDS().YScale != 100.0f) MakeLineSpacing(out);
    return true;
}

// The suspension of ESC [ K: data pass unchanged up to the next ESC, until a
// buffer begins with the resume header.
std::uint32_t Suspended(std::span<const std::uint8_t> data, PassOut& out) {
    static constexpr std::uint8_t kResume[] = {kEsc, '[', 'K', 3, 0, 6, '1', 1};
    const std::uint32_t head = data.size() < 8 ? static_cast<std::uint32_t>(data.size()) : 8;
    bool matches = true;
    for (std::uint32_t i = 0; i < head; ++i)
        if (i != 4 && data[i] != kResume[i]) matches = false;
    if (matches && head == 8) {
        PPDS().PPDSModeActive = 1;
        return 8;
    }
    if (matches && data.size() < Call().capacity) return kCut;
    std::uint32_t end = 1;
    while (end < data.size() && data[end] != kEsc) ++end;
    if (end > out.Room()) end = out.Room();
    out.Bytes(data.first(end));
    return end;
}

std::uint32_t RunPass(std::span<const std::uint8_t> data, PassOut& out) {
    if (PPDS().BitImageCount > 0) return BitImageContinuation(data, out);
    if (PPDS().PendingDataBytes != 0) return RasterContinuation(data, out);
    if (PPDS().PPDSModeActive == 0) return Suspended(data, out);
    return ControlOrText(data, out);
}

// The switching off at data that are not PPDS: what is left of the data,
// behind it the rest buffer, goes back to the search stage unconverted.
std::uint32_t SwitchOff(std::span<const std::uint8_t> data, std::uint32_t pos) {
    EmulationUnread& rest = MemberUnread(kPpdsSlot);
    Requeue(rest.Data(), rest.Length());
    rest.Drop();
    Requeue(data.data() + pos, static_cast<std::uint32_t>(data.size()) - pos);
    // Off at once, so that the frame does not read on into the data handed back.
    Switch() = 0;
    DebugInLogFile("PPDS: the data are not PPDS, the emulation is switched off", 50);
    return static_cast<std::uint32_t>(data.size());
}

std::uint32_t Convert(std::span<const std::uint8_t> data, EmulationOutput& out) {
    std::uint32_t pos = 0;
    PassOut pass, settingsOut;
    // Room for one more pass and the first call's settings.
    while (pos < data.size() && out.Room() >= PassOut::kCapacity * 2) {
        const std::span<const std::uint8_t> rest = data.subspan(pos);
        if (PPDS().FirstCall == 1) {
            settingsOut.Truncate(0);
            if (!FirstCallSettings(rest, settingsOut)) {
                RequestExit();
                return SwitchOff(data, pos);
            }
            out.Append(std::span<const std::uint8_t>(settingsOut.Data(), settingsOut.Size()));
        }
        pass.Truncate(0);
        const std::uint32_t used = RunPass(rest, pass);
        if (Call().exitRequested) return SwitchOff(data, pos);
        if (used == kCut || (used == 0 && pass.Size() == 0)) break;
        pos += used < rest.size() ? used : static_cast<std::uint32_t>(rest.size());
        if (PPDS().Deselected == 1) {
            // Dropped, and so is a bit image the pass made.
            ts_free(PPDS().PendingOutput);
            PPDS().PendingOutput = nullptr;
        } else {
            out.Append(std::span<const std::uint8_t>(pass.Data(), pass.Size()));
        }
        if (PPDS().PendingOutput != nullptr) break;
    }
    return pos;
}

// A converted bit image goes out before anything else, once the output the
// frame kept back has gone; the data handed in wait behind the rest buffer.
bool BitImageHeld() { return PPDS().RestBuffer.PendingOutLen == 0 && PPDS().PendingOutput != nullptr; }

std::uint32_t HandOutBitImage(std::uint8_t* buffer, std::uint32_t capacity) {
    DataBuffer* d = PPDS().PendingOutput;
    const std::uint32_t left = d->HeapLen - d->HeapAktLen;
    const std::uint32_t n = left < capacity ? left : capacity;
    std::memcpy(buffer, d->Data + d->HeapAktLen, n);
    d->HeapAktLen += n;
    if (d->HeapAktLen >= d->HeapLen) {
        ts_free(d);
        PPDS().PendingOutput = nullptr;
    }
    return n;
}

// The data were not PPDS (SwitchOff has handed back the rest and the data):
// the output kept back goes back in front of them, and the emulation ends.
[[gnu::cold]] void Leave() {
    Call().exitRequested = false;
    EmulationFrameState& s = PPDS().RestBuffer;
    Requeue(s.PendingOut, s.PendingOutLen);
    ts_free(s.PendingOut);
    s.PendingOut = nullptr;
    s.PendingOutLen = 0;
    ExitPPDS();
    Switch() = 0;
}

bool LeftInCall() {
    if (!Call().exitRequested) [[likely]]
        return false;
    Leave();
    return true;
}

EmulationFrameState& Frame() { return PPDS().RestBuffer; }

void BeginCall(std::uint32_t capacity, bool) {
    Call().capacity = capacity;
    Call().exitRequested = false;
}

// Its bit image goes out first; a first buffer or a command that is not
// PPDS switches it off within the call. The call made for it calls these
// directly.
constexpr EmulationMember kMember = {.firstLogLine = "Analyse PPPS data stream",
                                     .internalError = "Interner Error GetNextPPDS_DataFromInput",
                                     .outbufferError = "Interner Malloc Error Kyo Outbuffer",
                                     .exactPcl = false,
                                     .switchByte = [] { return &Switch(); },
                                     .exitAtEnd =
                                         [] {
                                             if (PPDS().FirstCall == 0) ExitPPDS();
                                         },
                                     .keepsSwitchAtEnd = false,
                                     .readSettings = nullptr,
                                     .convert = &Convert,
                                     .state = &Frame,
                                     .beginCall = &BeginCall,
                                     .ownOutputHeld = &BitImageHeld,
                                     .handOutOwn = &HandOutBitImage,
                                     .leftInCall = &LeftInCall,
                                     .run = &RunMemberCall<kMember>,
                                     .slot = kPpdsSlot};

}  // namespace
}  // namespace ppds

namespace ppds {
namespace {

// Init's state: the raster row width and the label start are kept, and the
// rest buffer too when keepRest is set (a reset inside the data: the rest
// buffer holds the data behind the command); everything else held is freed.
void FreshState(bool keepRest) {
    PPDSState& s = PPDS();
    if (!keepRest) FreeEmulationFrameState(s.RestBuffer, MemberUnread(kPpdsSlot));
    ts_free(s.PendingOutput);
    ts_free(s.BitImageColumns);
    PPDSStateOwner.Reset([keepRest](const PPDSState& old, PPDSState& fresh) {
        fresh.RasterRowBytes = old.RasterRowBytes;
        fresh.LabelStart = old.LabelStart;
        fresh.Call = old.Call;
        if (keepRest) fresh.RestBuffer = old.RestBuffer;
    });
}

}  // namespace

void ResetEmulation() {
    DebugInLogFile("ExitPPDS", 100);
    DebugInLogFile("InitPPDS", 100);
    FreshState(true);
    Switch() = 1;
}

}  // namespace ppds

void InitPPDS() {
    DebugInLogFile("InitPPDS", 100);
    if (ParseStruct != nullptr) EmulationsParse().PPDS_ENABLE = 0;
    ppds::FreshState(false);
}

void ExitPPDS() {
    DebugInLogFile("ExitPPDS", 100);
    InitPPDS();
}

const EmulationMember* PPDSMember() { return &ppds::kMember; }

std::uint32_t GetNextPPDS_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                        std::uint32_t length) {
    return RunEmulationMember(ppds::kMember, source, buffer, capacity, length);
}

void ReadPPDSKeys(const char* section) {
    using namespace keys;
    GetKeyOnOff(&EmulationsParse().PPDS_ENABLE, section, "PPDS_ENABLE");
    if (EmulationsParse().PPDS_ENABLE != 1) return;
    float f = 0.0f;
    if (ReadFloat(section, "PPDS_XMOVE", &f)) PPDS().XMove = f;
    if (ReadFloat(section, "PPDS_YMOVE", &f)) PPDS().YMove = f;
    ReadScale(section, "PPDS_XSCALE", PPDS().XScale, 0.0f);
    ReadScale(section, "PPDS_YSCALE", PPDS().YScale, 0.0f);
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "PPDS_ENABLE", "PPDS_XMOVE", "PPDS_YMOVE", "PPDS_XSCALE", "PPDS_YSCALE",
};
// [PPDS] is also read as configuration; PPDS_PAPERTRAY and a tray's byte: its command.
constexpr std::string_view kOwnSectionKeys[] = {
    "PPDS_ONERROREXIT", "PPDS_FORMFEEDMODE", "PPDS_DEFAULTBARCODETEXTPOS", "PPDS_AUTO_CR",
    "PPDS_DEFAULTBARCODEXSCALE", "PPDS_BARCODEREMOVESTARTSTOP", "PPDS_DEFAULTBARCODEYSCALE", "PPDS_INIT",
    "PPDS_PAPERTRAY*",
};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"PPDS", kOwnSectionKeys},
};
}  // namespace

std::span<const SectionKeyNames> PPDSKeyNames() { return kKeyNames; }

}  // namespace qor
