// The Philips emulation. Text passes unchanged; a pass ends behind the first
// control sequence that produces text, so a call returns one text run and one
// command. Unknown bytes switch the emulation off; what it leaves unconverted
// is handed on unconverted by the frame.
#include "emulations/philips.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

#include "barcode/symbology_table.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "config/config_sections.h"
#include "emulations/emulation_state.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

constexpr std::uint8_t kCsi = 0x9B;
constexpr std::string_view kFinals = "`abdeghlmnqrsvwxyzBDFGX/{";
constexpr std::uint32_t kMaxBarcodeData = 255;
constexpr std::uint32_t kBarcodeInterleaved = barcode_code::kInterleaved2of5;  // 2 of 5 interleaved
constexpr std::uint32_t kBarcodeCode39 = barcode_code::kCode39;

std::uint8_t* PhilipsSwitch() { return &EmulationsParse().PHILIPSEMULATION; }

// The attributes, pitch and barcode parameters go back to their start; the
// rest buffer stays (ESC E and the universal exit in the data).
void ResetAttributes() {
    PhilipsStateOwner.Reset([](const PhilipsState& old, PhilipsState& fresh) { fresh.frame = old.frame; });
}

// The parameters of a control sequence: decimal numbers separated by ';'
// (a missing one counts as 0).
struct Parameters {
    std::uint32_t n = 0;
    std::uint32_t m = 0;
    bool second = false;  // a ';' stands among them
};

Parameters ReadParameters(std::span<const std::uint8_t> bytes) {
    Parameters p;
    std::uint32_t index = 0;
    for (const std::uint8_t b : bytes) {
        if (b == ';') {
            if (++index == 1) p.second = true;
            continue;
        }
        if (b < '0' || b > '9' || index > 1) continue;
        std::uint32_t& v = index == 0 ? p.n : p.m;
        if (v < 1000000) v = v * 10 + (b - '0');
    }
    return p;
}

// The number behind the count-th ';' of the text (0 when there is none);
// found is false when the text has fewer ';'.
std::uint32_t NumberAfterSemicolon(const char* text, int count, bool& found) {
    const char* p = text;
    for (int i = 0; i < count; ++i) {
        p = std::strchr(p, ';');
        if (p == nullptr) {
            found = false;
            return 0;
        }
        ++p;
    }
    found = true;
    std::uint32_t v = 0;
    for (; *p >= '0' && *p <= '9'; ++p)
        if (v < 1000000) v = v * 10 + static_cast<std::uint32_t>(*p - '0');
    return v;
}

void SelectGraphicRendition(std::uint32_t n, std::string& text) {
    PhilipsState& p = Philips();
    switch (n) {
        case 0: p.Bold = p.Italic = p.Underline = p.DoubleWidth = p.DoubleUnderline = 0; break;
        case 1: p.Bold = 1; break;
        case 2: p.Italic = 1; break;
        case 4: p.Underline = 1; break;
        case 20: p.DoubleWidth = 1; break;
        case 21: p.DoubleUnderline = 1; break;
        case 22: p.Bold = 0; break;
        case 23: p.Italic = 0; break;
        case 24: p.Underline = 0; break;
        default: break;
    }
    ModifyFonts(text, true);
}

// A typeface at 10 characters an inch with its symbol set.
void Typeface(std::string& text, const char* symbolSet, const PclNum& style, unsigned typeface) {
    PclWriter w(text);
    w.SymbolSet(symbolSet);
    w.Font().Spacing(kNoValue).Pitch(10).Style(style).Weight(kNoValue).Typeface(typeface);
}

// Letter Gothic at 4 characters an inch, around a barcode.
void LetterGothic(std::string& text) {
    PclWriter w(text);
    w.SymbolSet("10U");
    w.Font().Spacing(kNoValue).Pitch(4).Style(kNoValue).Weight(kNoValue).Typeface(4102);
}

void TypefaceAndPitch(const Parameters& par, std::string& text) {
    switch (par.n) {
        case 2: Typeface(text, "10U", kNoValue, 4102); break;
        case 3: Typeface(text, "10U", 1, 4102); break;
        case 11: Typeface(text, "0O", kNoValue, 104); break;
        case 12: Typeface(text, "0O", kNoValue, 110); break;
        default:
            if (par.n <= 14) Typeface(text, "10U", kNoValue, 4099);
            break;
    }
    if (!par.second) return;
    // A pitch (its decimals as written), or a proportional typeface at 11
    // points; none for the first two.
    struct Pitch {
        double pitch;
        int decimals;
        unsigned typeface;
        std::int32_t state;  // what the emulation keeps as its pitch
    };
    static constexpr Pitch kPitches[] = {
        {0, 0, 0, 10},  {0, 0, 0, 10},  {12, 0, 0, 12}, {15, 0, 0, 15}, {0, 0, 4148, -1},
        {0, 0, 4101, -1}, {14.4, 1, 0, 14}, {18, 0, 0, 18}, {17, 0, 0, 17}, {20, 0, 0, 20},
    };
    const Pitch& p = par.m < std::size(kPitches) ? kPitches[par.m] : kPitches[0];
    if (p.typeface != 0) PclWriter(text).Font().Spacing(1).PointSize(11).Typeface(p.typeface);
    else if (p.pitch > 0) PclWriter(text).Font().Pitch(num::Fixed(p.pitch, p.decimals));
    Philips().Pitch = p.state;
    ModifyFonts(text, false);
}

}  // namespace

void ModifyFonts(std::string& d, bool reset) {
    const PhilipsState& p = Philips();
    PclWriter w(d);
    if (p.Bold) w.Font().Weight(3);
    else if (reset) w.Font().Weight(kNoValue);
    if (p.Italic) w.Font().Style(1);
    else if (reset) w.Font().Style(kNoValue);
    if (p.Underline || p.DoubleUnderline) w.Underline(3);
    else if (reset) w.UnderlineOff();
    if (p.DoubleWidth) {
        if (p.Pitch < 0) w.Font().PointSize(22);
        else w.Font().Pitch(static_cast<unsigned>(p.Pitch / 2));
    }
}

std::uint32_t ConvertPhilipsData(std::span<const std::uint8_t> data, EmulationOutput& out) {
    std::string text;
    const std::size_t n = data.size();
    std::size_t i = 0;
    // The pass ends: what was converted goes out, the data from used on stay.
    auto end = [&](std::size_t used) {
        if (!out.Append(std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(text.data()), text.size())))
            return std::uint32_t{0};
        return static_cast<std::uint32_t>(used);
    };
    // An unknown item at position at: the emulation switches off; near the
    // start of the data they go on unconverted as a whole.
    auto unknown = [&](std::size_t at, std::size_t used) {
        *PhilipsSwitch() = 0;
        DebugInLogFile("unknown Philips command ", 50);
        if (at <= 1) return std::uint32_t{0};
        return end(used);
    };
    while (i < n) {
        // Room for the longest item behind the text.
        if (text.size() + 1024 > EmulationOutput::kCapacity) return end(i);
        const std::uint8_t raw = data[i];
        const std::uint8_t c = raw >= 0x80 && raw <= 0x9F && raw != kCsi ? static_cast<std::uint8_t>(raw - 0x80) : raw;
        if ((c >= 0x20 && c <= 0x7F) || c == '\r' || c == '\n') {
            text += static_cast<char>(c);
            ++i;
            continue;
        }
        if (c == '\f') {
            if (Philips().FirstFormFeed) Philips().FirstFormFeed = 0;
            else text += '\f';
            ++i;
            continue;
        }
        if (c == 0x19) {
            ++i;
            continue;
        }
        if (c == kEsc) {
            if (i + 1 >= n) return end(i);
            const std::uint8_t b = data[i + 1];
            if (b == 'E' || b == '%') {
                if (b == '%') {
                    const std::size_t have = n - i - 1 < kUelTail.size() ? n - i - 1 : kUelTail.size();
                    if (std::memcmp(&data[i + 1], kUelTail.data(), have) != 0) return unknown(i, i);
                    if (have < kUelTail.size()) return end(i);
                }
                // The state starts again; the rest buffer, still to be read, stays.
                DebugInLogFile("InitPhilips", 100);
                ResetAttributes();
                text += static_cast<char>(kEsc);
                ++i;
                continue;
            }
            if (b == ':' || b == ';') {
                i += 2;
                continue;
            }
            if (b == '=') {
                PclWriter(text).Cursor().ToX(kNoValue).ToY(kNoValue);
                return end(i + 2);
            }
            if (b != '$') return unknown(i, i);
            if (i + 2 >= n) return end(i);
            const std::uint8_t k = data[i + 2];
            if (k == '=') {
                LetterGothic(text);
                return end(i + 3);
            }
            if (k != ';') return end(i + 3);
            bool found = false;
            const std::uint32_t kind = NumberAfterSemicolon(Philips().BarcodeParameters, 1, found);
            if (!found) {
                i += 3;
                continue;
            }
            const std::uint32_t heightValue = NumberAfterSemicolon(Philips().BarcodeParameters, 2, found);
            const std::uint32_t height = found && heightValue != 0 ? 5 * heightValue : 20;
            const std::uint32_t type = kind == 7 ? kBarcodeInterleaved : kBarcodeCode39;
            std::size_t j = i + 3;
            while (j < n && data[j] != kEsc) ++j;
            if (j + 2 >= n) return end(i);  // the data or their end are still to come
            PclWriter(text).Font().Spacing(1).PointSize(height).Typeface(type);
            std::uint32_t written = 0;
            for (std::size_t d = i + 3; d < j && written < kMaxBarcodeData; ++d) {
                const char ch = static_cast<char>(data[d]);
                if (type == kBarcodeCode39 && ch == '*') continue;
                if (type == kBarcodeInterleaved && (ch == ':' || ch == ';')) continue;
                text += ch;
                ++written;
            }
            LetterGothic(text);
            return end(j + 3);
        }
        if (raw == kCsi) {
            std::size_t f = i + 1;
            while (f < n && kFinals.find(static_cast<char>(data[f])) == std::string_view::npos) ++f;
            if (f >= n) return end(i);
            const Parameters par = ReadParameters(data.subspan(i + 1, f - i - 1));
            const std::size_t before = text.size();
            switch (static_cast<char>(data[f])) {
                case '`': PclWriter(text).Cursor().ToX(72 * par.n); break;
                case 'd':
                    if (par.n == 0) PclWriter(text).Cursor().ToY(kNoValue).ToX(kNoValue);
                    else if (par.n == 1) PclWriter(text).Cursor().ToY(kNoValue);
                    else PclWriter(text).Cursor().ToY(120 * par.n);
                    break;
                case 'e':
                    if (par.n == 0) return unknown(f, i);
                    text.append(par.n < 255 ? par.n : 255, '\r');
                    break;
                case 'g':
                    if (par.n == 3) PclWriter(text).Page().Letter('m').PerforationSkip(kNoValue);
                    else if (par.n == 4) PclWriter(text).Page().TopMargin(kNoValue);
                    else return unknown(f, i);
                    break;
                case 'm': SelectGraphicRendition(par.n, text); break;
                case 'x': TypefaceAndPitch(par, text); break;
                case 'z': {
                    const std::size_t len = f - i + 1 < sizeof Philips().BarcodeParameters
                                                ? f - i + 1
                                                : sizeof Philips().BarcodeParameters - 1;
                    std::memcpy(Philips().BarcodeParameters, &data[i], len);
                    Philips().BarcodeParameters[len] = '\0';
                    break;
                }
                case '{': {
                    // A spacing of 0 (or none) would divide by zero: it is left out.
                    char number[16] = {};
                    const std::size_t len = f - i - 1 < sizeof number - 1 ? f - i - 1 : sizeof number - 1;
                    std::memcpy(number, &data[i + 1], len);
                    const double v = std::strtod(number, nullptr);
                    if (v > 0) PclWriter(text).Page().LineHeight(num::Fixed(48.0 / v, 2));
                    break;
                }
                case 'X': case 'h': case 'l': case 'v': case 'y': break;
                default: return unknown(f, i);
            }
            i = f + 1;
            if (text.size() > before) return end(i);
            continue;
        }
        return unknown(i, i);
    }
    return end(i);
}

void InitPhilips() {
    DebugInLogFile("InitPhilips", 100);
    ResetAttributes();
}

void ExitPhilips() {
    DebugInLogFile("Exit Philips", 100);
    FreeEmulationFrameState(Philips().frame, MemberUnread(kPhilipsSlot));
    InitPhilips();
}

EmulationStateOwner<PhilipsState> PhilipsStateOwner;

bool PhilipsHoldsData() { return EmulationFrameHoldsData(Philips().frame, MemberUnread(kPhilipsSlot)); }

namespace {

void ExitAtEnd() {
    if (MemberUnread(kPhilipsSlot).Length() > 0) ExitPhilips();
}

EmulationFrameState& Frame() { return Philips().frame; }

// Compares #PRINTERLANGUAGE# exactly.
const EmulationMember kPhilips = {.firstLogLine = "Analyse Philips data stream",
                                  .internalError = "Interner Error GetNextPhilips_DataFromInput",
                                  .outbufferError = "Interner Malloc Error philips Outbuffer",
                                  .exactPcl = true, .switchByte = &PhilipsSwitch, .exitAtEnd = &ExitAtEnd,
                                  .keepsSwitchAtEnd = false, .readSettings = nullptr,
                                  .convert = &ConvertPhilipsData, .state = &Frame, .slot = kPhilipsSlot};

}  // namespace

const EmulationMember* PhilipsMember() { return &kPhilips; }

std::uint32_t GetNextPhilips_DataFromInput(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                           std::uint32_t length) {
    // Off and holding nothing: the data pass as they are (the stage calls
    // the member only while its row counts it as on).
    if (*PhilipsSwitch() != 1 && !PhilipsHoldsData()) return length;
    return RunEmulationMember(kPhilips, source, buffer, capacity, length);
}

void ReadPhilipsKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().PHILIPSEMULATION, section, "PHILIPSEMULATION");
}


namespace {
constexpr std::string_view kKeysOfEverySection[] = {
    "PHILIPSEMULATION",
};
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
};
}  // namespace

std::span<const SectionKeyNames> PhilipsKeyNames() { return kKeyNames; }

}  // namespace qor
