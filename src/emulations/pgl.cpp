// The PGL reader: passes text through, takes one command line (or one line
// of a form or logo being stored or replayed) per call and converts it.
#include "emulations/pgl.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/io_state.h"

namespace qor {

namespace {

constexpr std::uint32_t kCommandSize = 16384;
constexpr std::uint8_t kFormFeed = 0x0C;
// A guard against a step that makes no progress; every step consumes input,
// a form line or a logo line, so it is never reached by sound data.
constexpr std::uint32_t kMaxStepsPerCall = 1u << 20;

std::uint8_t* PglSwitch() { return &EmulationsParse().PRINTRONIXEMULATION_PGL; }

// A list of decimal character codes ("94,126") into chars: up to four, ending
// at the first item that is not a positive number that fits a byte.
void ReadCharList(const char* value, char* chars) {
    std::uint32_t n = 0;
    const char* p = value;
    while (n < 4) {
        const std::int32_t code = ts_atoi(p);
        if (code <= 0 || code > 255) break;
        chars[n++] = static_cast<char>(code);
        p = std::strchr(p, ',');
        if (p == nullptr) break;
        ++p;
    }
    chars[n] = '\0';
}

void ReadPglSettings() {
    Printronix_PGLState& p = Printronix_PGL();
    p.InitText.clear();
    if (Command_FileName.empty()) return;
    char v[255];
    const auto get = [&v](const char* key) {
        GetIniSetting(1, Command_FileName.c_str(), "PRINTRONIX", key, v, sizeof v);
        return v[0] != '\0';
    };
    if (get("PR_CC_CHAR")) ReadCharList(v, p.CommandChars);
    if (get("PR_INIT")) {
        ConvertFromHexToAscii(1, v);
        p.InitText = v;  // a zero byte ends the text
    }
    if (get("PR_PAGEYSIZE") && ts_atof(v) > 0.0f) p.PageYSize = ts_atof(v);
    if (get("PR_HORSCALE") && p.HorScale == 100.0f) p.HorScale = ts_atof(v);
    if (get("PR_VERSCALE") && p.VerScale == 100.0f) p.VerScale = ts_atof(v);
    if (get("PR_HORMOVE") && p.HorMove == 0) p.HorMove = ts_atoi(v);
    if (get("PR_VERMOVE") && p.VerMove == 0) p.VerMove = ts_atoi(v);
    GetKeyOnOff(&p.EachFormOnOnePage, "PRINTRONIX", "PR_EACHFORMONONEPAGE");
    GetKeyOnOff(&p.FormFeedMode, "PRINTRONIX", "PR_FORMFEED_MODE");
    if (get("PR_BARCODESCALEFACTOR") && ts_atof(v) > 0.0f) p.BarcodeScaleFactor = ts_atof(v);
    if (get("PR_CC_TEXTCHAR")) ReadCharList(v, p.TextChars);
    if (get("PR_SCALEMODE") && (v[0] == '1' || v[0] == '0')) p.ScaleMode = v[0] == '1' ? 1 : 0;
    if (get("PR_SYMBOLSET") && std::strlen(v) <= 4 && std::strcmp(p.SymbolSet, "12U") == 0) {
        std::memcpy(p.SymbolSet, v, std::strlen(v) + 1);
    }
}

// The reader has given up: the data pass unconverted and the emulation goes
// off. What its rest buffer still holds is kept through the Exit, which frees
// it, so that the frame hands it on behind the data and nothing of the job is
// lost.
std::uint32_t GiveUp(std::span<const std::uint8_t> data, EmulationOutput& out) {
    EmulationUnread kept;
    kept.Swap(MemberUnread(kPglSlot));
    ExitPrintronix_PGL();
    MemberUnread(kPglSlot).Swap(kept);
    *PglSwitch() = 0;
    out.Append(data);
    return static_cast<std::uint32_t>(data.size());
}

// A text run from start: passed over up to a command character, a PCL reset
// or a UEL, or the end of the data; counts the lines it passes.
std::uint32_t TextRun(std::span<const std::uint8_t> data, std::uint32_t start) {
    Printronix_PGLState& p = Printronix_PGL();
    const float line = p.VerScale * 720.0f / 600.0f;
    std::uint32_t i = start;
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    while (i < n && !IsCommandChar(data[i])) {
        const std::uint8_t c = data[i];
        if (c == '\n') {
            p.ActVerPos += line;
            if (p.PendingReposition < 0.0f) p.PendingReposition = 0.0f;
        } else if (c == kEsc && i + 1 < n && data[i + 1] == 'E') {
            p.FirstCallState = 1;
            return i + 2;
        } else if (i + kUel.size() <= n && std::memcmp(&data[i], kUel.data(), kUel.size()) == 0) {
            p.FirstCallState = 1;
            return i + 9;
        }
        if (p.FirstCallState == 3 && c > ' ') p.FirstCallState = 0;
        ++i;
    }
    return i;
}

// The next step of the call reads the job's data (not a stored form or logo).
bool StepReadsJobData() {
    const Printronix_PGLState& p = Printronix_PGL();
    if (p.FormToCreate != nullptr || p.LogoToCreate != nullptr) return true;
    if (p.ElementMode == kPglLogoRows) return false;
    return p.FormStack == nullptr || p.FormStack->state == 0;
}

struct CallResult {
    bool raw = false;  // the output is the first pos bytes of the data, unchanged
    bool giveUp = false;
};

// One step of the call at pos. Ends the call by returning true.
bool Step(std::span<const std::uint8_t> data, std::uint32_t& pos, PglOut& o, std::string& rows, char* line,
          CallResult& r) {
    Printronix_PGLState& p = Printronix_PGL();
    const std::uint32_t n = static_cast<std::uint32_t>(data.size());
    if (p.FormToCreate != nullptr || p.LogoToCreate != nullptr) {
        std::uint32_t used = 0;
        if (PglCollectLine(data.subspan(pos), used, line) == PglStep::kGiveUp) {
            r.giveUp = true;
            return true;
        }
        pos += used;
        return false;
    }
    if (p.ElementMode == kPglLogoRows) {
        return PglLogoRow(rows);
    }
    const bool waiting = p.FormStack != nullptr && p.FormStack->state == 0;
    if ((p.FormStack == nullptr || waiting) && pos < n && data[pos] == kFormFeed) {
        PglFormFeed(data, pos, o);
        return true;
    }
    if (p.FormStack == nullptr) {
        if (!IsCommandChar(data[pos])) {
            if (!o.Empty()) return true;  // the run waits for the next call
            pos = TextRun(data, pos);
            r.raw = true;
            return true;
        }
        const std::uint32_t start = pos + 1;
        pos = start;
        GetPGLCommandLine(&pos, n, line, data.data());
        bool unknown = false;
        const PglStep step = ConvertPGLLine(line, o, unknown);
        if (unknown) {
            if (std::strlen(line) == pos - start && start == 1) {
                // Read again as text: the command character passes as text,
                // so that the run cannot stop on it again.
                o.Clear();
                pos = TextRun(data, 1);
                r.raw = true;
                return true;
            }
            LogF(50, "PGL unknown command %.230s", line);
            r.giveUp = true;
            return true;
        }
        if (step == PglStep::kGiveUp) {
            r.giveUp = true;
            return true;
        }
        if (step == PglStep::kEndSkipLine) {
            while (pos < n && data[pos] != '\n') ++pos;
            if (pos < n) ++pos;
            return true;
        }
        if (p.FormStack != nullptr) return !o.Empty();
        while (pos < n && (data[pos] == '\r' || data[pos] == '\n' || data[pos] == ' ')) ++pos;
        return true;
    }
    if (waiting) {
        bool needMore = false;
        const PglStep step = PglDynamicData(data, pos, o, needMore);
        if (step == PglStep::kGiveUp) {
            r.giveUp = true;
            return true;
        }
        return step == PglStep::kEnd || needMore;
    }
    // Replay: the next line of the head's form.
    bool unknown = false;
    PglStep step = PglStep::kGoOn;
    if (PglNextFormLine(line, kCommandSize)) {
        step = ConvertPGLLine(line, o, unknown);
    } else {
        // A form whose data end without END ends there, and so does an
        // element it left open: it would take the job's lines as its own.
        if (p.ElementMode == kPglBarcode) PglBarcodeStop(o);
        if (p.ElementMode != kPglLogoRows) p.ElementMode = kPglNone;
        step = PglEnd(o);
    }
    if (unknown) {
        LogF(50, "PGL unknown command %.230s", line);
        r.giveUp = true;
        return true;
    }
    if (step == PglStep::kGiveUp) {
        r.giveUp = true;
        return true;
    }
    if (p.FormStack != nullptr && p.FormStack->state == 2) o.Clear();
    return !o.Empty() || p.ElementMode == kPglLogoRows;
}

}  // namespace

std::uint32_t ConvertPrintronix_PGLData(std::span<const std::uint8_t> data, EmulationOutput& out) {
    Printronix_PGLState& p = Printronix_PGL();
    // The command line of the call lives on the stack but weighs on the heap
    // as the block of its own it would be: a fresh 16 KB block a call cost
    // more than the steps of most calls.
    std::array<char, kCommandSize> lineRoom;
    if (!ts_count_new(kCommandSize)) {
        DebugInLogFile("Interner Malloc Error pgl PGLCommand", 10);
        out.Append(data);
        return static_cast<std::uint32_t>(data.size());
    }
    char* line = lineRoom.data();
    line[0] = '\0';
    PglOut o;
    std::string rows;
    CallResult r;
    std::uint32_t pos = 0;
    if (p.FirstCallState == 1) {
        p.FirstCallState = 3;
        ReadPglSettings();
        if (!p.InitText.empty()) o.Set(p.InitText);
    }
    if (o.Empty()) {
        for (std::uint32_t steps = 0; steps < kMaxStepsPerCall; ++steps) {
            if (StepReadsJobData() && (pos > 0 || pos >= data.size())) break;
            if (Step(data, pos, o, rows, line, r)) break;
        }
    }
    ts_count_free(kCommandSize);
    if (r.giveUp) return GiveUp(data, out);
    if (r.raw) {
        out.Append(data.first(pos));
        return pos;
    }
    if (!rows.empty()) {
        out.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(rows.data()), rows.size()));
        return pos;
    }
    if (p.FormStack != nullptr && p.FormStack->state == 2) o.Clear();
    if (p.FirstCallState == 3 && (!o.Empty() || pos == 0)) {
        p.FirstCallState = 0;
        if (!p.InitText.empty() && o.text != p.InitText.c_str()) o.text.insert(0, p.InitText.c_str());
    }
    const std::uint32_t room = out.Room();
    out.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(o.text.data()),
                                             o.text.size() < room ? o.text.size() : room));
    return pos;
}

namespace {

// At the end of the input: Exit only once the reader has run.
void PglExitAtEnd() {
    if (Printronix_PGL().FirstCallState == 0) ExitPrintronix_PGL();
}

}  // namespace

void PglOut::Append(std::string_view s) {
    const std::size_t room = EmulationOutput::kCapacity - 1 - text.size();
    text.append(s.substr(0, s.size() < room ? s.size() : room));
}

void PglOut::AppendPiece(std::string_view piece, bool cut) {
    if (cut) LogF(10, "PGL: a piece of output cut to %zu bytes", piece.size());
    Append(piece);
}

bool IsCommandChar(std::uint8_t c) {
    return c != 0 && std::memchr(Printronix_PGL().CommandChars, c, std::strlen(Printronix_PGL().CommandChars)) != nullptr;
}

bool IsTextChar(std::uint8_t c) {
    return c != 0 && std::memchr(Printronix_PGL().TextChars, c, std::strlen(Printronix_PGL().TextChars)) != nullptr;
}

float PglLine() { return Printronix_PGL().VerScale * 120.0f / 100.0f; }

Printronix_PGL_Font& PglFontInUse() {
    Printronix_PGLState& p = Printronix_PGL();
    if (p.FormStack != nullptr && p.FormStack->state != 0) return p.FormStack->font;
    return p.ActFont;
}

char* TrimString(char* text) {
    std::size_t n = std::strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = '\0';
    std::size_t lead = 0;
    while (text[lead] == ' ') ++lead;
    if (lead > 0) std::memmove(text, text + lead, n - lead + 1);
    return text;
}

std::int32_t GetOnOff(const char* text) {
    const std::int32_t n = ts_atoi(text);
    if (n != 0) return n;
    return std::strncmp(text, "ON", 2) == 0 ? 1 : 0;
}

std::uint32_t LineCommandFound(const char* text, std::uint8_t emit, PglOut& out) {
    const char* t = IsCommandChar(static_cast<std::uint8_t>(text[0])) ? text + 1 : text;
    char byte = 0;
    if (PglStartsWith(t, "LF")) byte = '\n';
    else if (PglStartsWith(t, "CR")) byte = '\r';
    else if (PglStartsWith(t, "FF")) byte = '\f';
    if (byte != 0) {
        if (emit == 1) out.Set(std::string_view(&byte, 1));
        return 3;
    }
    if (PglStartsWith(t, "SFON")) {
        Printronix_PGL().LineCommandsOn = 1;
        return 5;
    }
    if (PglStartsWith(t, "SFOFF")) {
        Printronix_PGL().LineCommandsOn = 0;
        return 6;
    }
    return 0;
}

std::uint32_t PglLineEnd(const std::uint8_t* data, std::uint32_t from, std::uint32_t length) {
    // Searched a window at a time, for LF and for CR in one call each: two
    // tests a byte cost more (lines are read again each time a form runs),
    // and a search of the whole block for the ending a line lacks would cost
    // more than the line.
    constexpr std::uint32_t kWindow = 64;
    for (std::uint32_t at = from, n = 0; at < length; at += n) {
        n = std::min(kWindow, length - at);
        const auto* lf = static_cast<const std::uint8_t*>(std::memchr(data + at, '\n', n));
        const std::uint32_t before = lf != nullptr ? static_cast<std::uint32_t>(lf - (data + at)) : n;
        if (const void* cr = std::memchr(data + at, '\r', before))
            return static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(cr) - data);
        if (lf != nullptr) return static_cast<std::uint32_t>(lf - data);
    }
    return std::max(from, length);
}

void GetPGLCommandLine(std::uint32_t* position, std::uint32_t length, char* line, const std::uint8_t* data) {
    const std::uint32_t start = *position;
    // A line longer than the room is cut there, and read on from there.
    const std::uint32_t k = std::min(PglLineEnd(data, start, length) - start, kCommandSize - 1);
    std::memcpy(line, data + start, k);
    line[k] = '\0';
    *position = start + k;
    std::uint32_t lead = 0;
    while (lead < k && line[lead] == ' ') ++lead;
    TrimString(line);
    const std::size_t len = std::strlen(line);
    if (len <= 1) return;
    // Split at a further command: the last occurrence of the first command
    // character (in configured order) found after the first character.
    std::size_t split = 0;
    char cc = 0;
    for (const char* c = Printronix_PGL().CommandChars; *c != '\0'; ++c) {
        if (std::memchr(line + 1, *c, len - 1) != nullptr) {
            cc = *c;
            break;
        }
    }
    if (cc == 0) return;
    for (std::size_t i = len - 1; i >= 1; --i) {
        if (line[i] == cc) {
            split = i;
            break;
        }
    }
    // A delimited text at the end of the line may hold the command character.
    if (IsTextChar(static_cast<std::uint8_t>(line[len - 1])) && len >= 3) {
        std::size_t open = 0;
        for (std::size_t i = len - 2; i >= 1; --i) {
            if (line[i] == line[len - 1]) {
                open = i;
                break;
            }
        }
        if (open > 0 && open < split) {
            split = 0;
            for (std::size_t i = open; i-- > 1;) {
                if (line[i] == cc) {
                    split = i;
                    break;
                }
            }
        }
    }
    if (split == 0) return;
    // The read position goes back onto the split command character in the data.
    *position = start + lead + static_cast<std::uint32_t>(split);
    line[split] = '\0';
    TrimString(line);
}

void SetPrintronix_PGL_Normal() {
    Printronix_PGLState& p = Printronix_PGL();
    p.LineCommandsOn = 0;
    p.DotHorDPI = 60;
    p.DotVerDPI = 72;
    p.CharLPI = 6;
    p.CharCPI = 10;
    p.ActFont = Printronix_PGL_Font{};
    FreePglDynData();
}

PglStep ConvertPGLLine(char* line, PglOut& o, bool& unknown) {
    Printronix_PGLState& p = Printronix_PGL();
    unknown = false;
    const std::uint8_t mode = p.ElementMode;
    if (mode != kPglNone && mode != kPglLogoRows) {
        if (PglStartsWith(line, "STOP")) {
            if (mode == kPglBarcode) PglBarcodeStop(o);
            p.ElementMode = kPglNone;
            return PglStep::kGoOn;
        }
        if (mode != kPglLogo && LineCommandFound(line, p.LineCommandsOn, o) > 0) return PglStep::kGoOn;
        switch (mode) {
            case kPglAlpha: PglAlphaLine(line, o); break;
            case kPglBarcode: PglBarcodeLine(line); break;
            case kPglLogo: PglLogoElementLine(line, o); break;
            default: PglLineElement(line, o); break;
        }
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "EXECUTE;")) return PglExecute(line, o);
    if (PglStartsWith(line, "DELETE FORM;")) return PglDeleteForm(line);
    if (PglStartsWith(line, "DELETE LOGO;")) return PglDeleteLogo(line);
    if (PglStartsWith(line, "CREATE;")) return PglCreate(line);
    if (PglStartsWith(line, "DENSITY;")) {
        PglDensity(line, o);
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "NORMAL")) {
        PglNormal(o);
        return PglStep::kEndSkipLine;
    }
    if (PglStartsWith(line, "PAPER")) {
        PglPaper(line, o);
        return PglStep::kGoOn;
    }
    if (LineCommandFound(line, p.LineCommandsOn, o) > 0) return PglStep::kGoOn;
    if (PglStartsWith(line, "SCALE;")) {
        PglScale(line);
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "FONT;")) {
        PglFont(line);
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "BARCODE")) {
        PglBarcodeKeyword();
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "ISET")) {
        PglIset(line, o);
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "ALPHA")) {
        PglAlphaKeyword(o);
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "LOGO;")) return PglLogoDefine(line);
    if (PglStartsWith(line, "LOGO")) {
        p.ElementMode = kPglLogo;
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "HORZ")) {
        p.ElementMode = kPglHorz;
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "VERT")) {
        p.ElementMode = kPglVert;
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "BOX")) {
        p.ElementMode = kPglBox;
        return PglStep::kGoOn;
    }
    if (PglStartsWith(line, "END")) return PglEnd(o);
    if (line[0] == '/') return PglStep::kGoOn;
    unknown = true;
    return PglStep::kGoOn;
}

EmulationStateOwner<Printronix_PGLState> Printronix_PGLStateOwner;

void InitPrintronix_PGL() {
    DebugInLogFile("InitPrintronix_PGL", 100);
    // Init leaves the barcode element, the greatest position of the form
    // being measured and the count of name comparisons as they were. The
    // records of the lists, the form stack and the rest buffer went with
    // Exit.
    Printronix_PGLStateOwner.Reset([](const Printronix_PGLState& old, Printronix_PGLState& fresh) {
        fresh.MaxVerPos = old.MaxVerPos;
        fresh.NameComparisons = old.NameComparisons;
        fresh.BarRotation = old.BarRotation;
        fresh.BarHeight = old.BarHeight;
        fresh.BarWidths = old.BarWidths;
        fresh.SpaceWidths = old.SpaceWidths;
        fresh.BarTypeface = old.BarTypeface;
        fresh.BarData = old.BarData;
        fresh.BarHValue = old.BarHValue;
        fresh.BarPValue = old.BarPValue;
        fresh.BarHorPos = old.BarHorPos;
        fresh.BarVerPos = old.BarVerPos;
    });
    *PglSwitch() = 0;
}

void ExitPrintronix_PGL() {
    DebugInLogFile("Exit Printronix_PGL", 100);
    Printronix_PGLState& p = Printronix_PGL();
    FreePglFormsAndLogos();
    FreePglFormStack();
    FreePglDynData();
    FreeEmulationFrameState(p.Frame, MemberUnread(kPglSlot));
    InitPrintronix_PGL();
}

namespace {

EmulationFrameState& Frame() { return Printronix_PGL().Frame; }

// Its first log line carries the length handed in.
const EmulationMember kPgl = {.firstLogLine = "Analyse Printronix PGL data stream",
                              .internalError = "Interner Error GetNext_PGL_DataFromInput",
                              .outbufferError = "Interner Malloc Error pgl Outbuffer", .exactPcl = false,
                              .switchByte = &PglSwitch, .exitAtEnd = &PglExitAtEnd, .keepsSwitchAtEnd = false,
                              .readSettings = nullptr, .convert = &ConvertPrintronix_PGLData, .state = &Frame,
                              .logsLength = true, .slot = kPglSlot};

}  // namespace

const EmulationMember* PglMember() { return &kPgl; }

std::uint32_t GetNext_PGL_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                        std::uint32_t length) {
    return RunEmulationMember(kPgl, source, buffer, capacity, length);
}

void ReadPrintronix_PGLKeys(const char* section) {
    using namespace keys;
    GetKeyOnOff(PglSwitch(), section, "PRINTRONIXEMULATION_PGL");
    if (*PglSwitch() != 1) return;
    Printronix_PGLState& pgl = Printronix_PGL();
    float f = 0.0f;
    std::int32_t n = 0;
    char value[kValueSize];
    if (ReadFloat(section, "PR_PAGEYSIZE", &f) && f > 0.0f) pgl.PageYSize = f;
    if (ReadFloat(section, "PR_HORSCALE", &f)) pgl.HorScale = f + 0.0001f;
    if (ReadFloat(section, "PR_VERSCALE", &f)) pgl.VerScale = f + 0.0001f;
    if (ReadValue(section, "PR_SYMBOLSET", value, sizeof value) && std::strlen(value) <= 4) {
        std::memcpy(pgl.SymbolSet, value, std::strlen(value) + 1);
    }
    if (ReadNumber(section, "PR_HORMOVE", &n)) pgl.HorMove = n;
    if (ReadNumber(section, "PR_VERMOVE", &n)) pgl.VerMove = n;
    GetKeyOnOff(&pgl.EachFormOnOnePage, section, "PR_EACHFORMONONEPAGE");
}

namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "PRINTRONIXEMULATION_PGL", "PR_PAGEYSIZE", "PR_HORSCALE", "PR_VERSCALE", "PR_SYMBOLSET", "PR_HORMOVE",
    "PR_VERMOVE", "PR_EACHFORMONONEPAGE",
};
// PGLFONT and a font number: the typeface of that font.
constexpr std::string_view kOwnSectionKeys[] = {
    "PR_CC_CHAR", "PR_INIT", "PR_PAGEYSIZE", "PR_HORSCALE", "PR_VERSCALE", "PR_HORMOVE", "PR_VERMOVE",
    "PR_EACHFORMONONEPAGE", "PR_FORMFEED_MODE", "PR_BARCODESCALEFACTOR", "PR_CC_TEXTCHAR", "PR_SCALEMODE",
    "PR_SYMBOLSET", "PGLFONT*",
};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {"PRINTRONIX", kOwnSectionKeys},
};
}  // namespace

std::span<const SectionKeyNames> Printronix_PGLKeyNames() { return kKeyNames; }

}  // namespace qor
