// The font selection commands: fonts by number (FONT), by the id of a font
// the job defined (ALTF), by PCL attributes (FSET), by symbol set (CSET,
// INTL), the font and symbol-set stacks (SCF, RPF, SCCS, RPCS), the font mode
// (FTMD) and the spacing (SCPI, SCS).
#include <algorithm>
#include <bit>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "emulations/emulation_frame.h"
#include "io/pjl_job_header.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_recent.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

constexpr std::uint32_t kSelectionSize = sizeof(KYO::cActualFont_FSET_String);

// The command's parameters: after its name up to its ';', which stays for
// KyoConsumeCommand.
std::string Parameters(KyoCall& call, std::uint32_t nameLength) {
    call.pos += std::min(nameLength, call.Left());
    std::string_view rest = call.Rest();
    rest = rest.substr(0, std::min<std::size_t>(rest.find(';'), 255));
    rest.remove_prefix(SkipBlank(rest));
    return std::string(rest);
}

std::int32_t Integer(const std::string& text) { return ts_atoi(text.c_str()); }

std::string SymbolSetSelection(std::int32_t code) {
    std::string text;
    PclWriter(text).SymbolSet(static_cast<unsigned>(code / 32), static_cast<char>(code % 32 + 64));
    return text;
}

// A symbol-set selection's code: its number * 32 + its letter - 64. A number
// too large for a code stops at the ends of the range instead of overflowing.
std::int32_t SymbolSetCode(std::string_view selection) {
    const std::string number(selection.substr(2));
    return SaturatingInt(static_cast<double>(ts_atoi(number.c_str())) * 32.0 +
                         static_cast<unsigned char>(selection.back()) - 64);
}

KyoFontRecord* FindFontRecord(std::int32_t id) {
    for (KyoFontRecord* r = Kyo().pFontList; r != nullptr; r = r->next)
        if (r->fontNumber == id) return r;
    return nullptr;
}

std::string_view Field(const char* text, std::size_t size) { return {text, strnlen(text, size)}; }

// ALTF, and FONT for an id that no font number has: the defined font's
// selection, with its direction text when it turns the page.
std::string SelectDefinedFont(std::int32_t id, bool takeSymbolSet) {
    KYO& k = Kyo();
    std::string out;
    if (const KyoFontRecord* r = FindFontRecord(id)) {
        const std::string_view selection = Field(r->selection, sizeof r->selection);
        const std::string_view direction = Field(r->direction, sizeof r->direction);
        if (k.iPrintDirection == 90 && r->directionFlag == 0) {
            k.iPrintDirection = 0;
            out.append(direction);
        } else if (k.iPrintDirection == 0 && r->directionFlag == 1) {
            k.iPrintDirection = 90;
            out.append(direction);
        }
        out.append(selection);
        k.iActualFontNumber = id;
        k.fActualFontPitch = r->pitch;
        // A font made without a symbol set (-1) leaves the current one in force.
        if (takeSymbolSet && r->symbolSet >= 0) k.iActualSymbolSet = r->symbolSet;
    }
    k.cStoredHMI_String[0] = '\0';
    return out;
}

// A resident font by number made current: its selection, behind its
// direction text when the font turns the page from the direction in force
// before the lookup. Empty when the number has no font. The text is kept
// until the next call: its storage is reused.
const std::string& SelectFontNumber(std::int32_t number) {
    KYO& k = Kyo();
    char selection[255];
    char direction[255];
    std::uint32_t orientation = 0;
    const std::uint32_t before = k.iPrintDirection;
    const float pitch = GetBitMapFontSelectionSeq(kKyoFontTexts, static_cast<std::uint32_t>(number), selection,
                                                  sizeof selection, direction, sizeof direction, &orientation, 1,
                                                  KyoDirectionRead::WhenTurning);
    std::string& out = KyoWorkspace().fontNumber;
    out.clear();
    if (selection[0] == '\0') return out;
    if (direction[0] != '\0' && ((before == 0 && orientation == 3) || (before == 90 && orientation == 0)))
        out = direction;
    out += selection;
    k.fActualFontPitch = pitch;
    return out;
}

// SortEscapeSeq with the last results kept: FSET and CSET sort the same few
// selection texts again and again. A text the sort leaves as it is stays
// untouched, as the sort leaves it.
void SortSelection(char* text, std::uint32_t size) {
    using kyo_work::KeptSort;
    KyoRecent<KeptSort, 16>& kept = KyoWorkspace().sorts;
    const std::string_view in(text, strnlen(text, size));
    if (const KeptSort* e = kept.Find([&](const KeptSort& s) { return s.size == size && s.in == in; })) {
        if (e->changed) std::memcpy(text, e->out.c_str(), e->out.size() + 1);
        return;
    }
    KeptSort& e = kept.Next();
    e.size = size;
    e.in.assign(in);
    SortEscapeSeq(text, size);
    const std::string_view out(text, strnlen(text, size));
    e.changed = out != in;
    e.out.assign(out);
}

// The HMI text of a spacing, the last few kept: a job sets the same few
// spacings again and again.
const std::string& HmiText(float hmi) {
    using kyo_work::KeptHmi;
    KyoRecent<KeptHmi, 8>& kept = KyoWorkspace().hmis;
    const auto bits = std::bit_cast<std::uint32_t>(hmi);
    if (const KeptHmi* e = kept.Find([&](const KeptHmi& h) { return h.bits == bits; })) return e->text;
    KeptHmi& e = kept.Next();
    e.bits = bits;
    e.text.clear();
    PclWriter(e.text).Hmi(num::Fixed(hmi, 2));
    return e.text;
}

void Finish(KyoCall& call, const std::string& out) {
    if (!out.empty()) call.Put(out);
    KyoConsumeCommand(call);
}

}  // namespace

void KyoFont(KyoCall& call) {
    KYO& k = Kyo();
    const std::int32_t n = Integer(Parameters(call, 4));
    if ((k.iFontModeFlags & 1) != 0) k.fFixedHMI = 0.0f;
    if ((k.iFontModeFlags & 2) != 0) k.fFixedVMI = 0.0f;
    for (const KyoFontSpacing* s = k.pFontSpacingList; s != nullptr; s = s->next) {
        if (static_cast<std::int32_t>(s->fontNumber) == n) {
            k.fFixedHMI = s->hmi;
            k.fFixedVMI = s->vmi;
            break;
        }
    }
    if (const std::string& selected = SelectFontNumber(n); !selected.empty()) Finish(call, selected);
    else Finish(call, SelectDefinedFont(n, false));
}

void KyoAltf(KyoCall& call) { Finish(call, SelectDefinedFont(Integer(Parameters(call, 4)), true)); }

namespace {

// The number that ends at the letter at (the run of digits, '.' and blanks
// in front of it), and where it starts.
std::size_t NumberStart(const std::string& text, std::size_t at) {
    std::size_t from = at;
    while (from > 0 && std::string_view("0123456789. ").find(text[from - 1]) != std::string_view::npos) --from;
    return from;
}

std::size_t FindEither(const std::string& text, char small) {
    const std::size_t at = text.find(small);
    return at != std::string::npos ? at : text.find(static_cast<char>(small - 32));
}

// A pitch or height of the attribute text scaled by the horizontal scale.
void ScaleFsetSize(std::string& out) {
    const float scale = Kyo().fXScalePercent / 100.0f;
    const std::size_t p = FindEither(out, 'p');
    if (p == std::string::npos || p == 0 || scale <= 0.0f) return;
    const bool pitch = out[p - 1] == '0';
    if (!pitch && out[p - 1] != '1') return;
    const std::size_t letter = FindEither(out, pitch ? 'h' : 'v');
    if (letter == std::string::npos) return;
    const std::size_t from = NumberStart(out, letter);
    float value = ts_atof(out.substr(from, letter - from).c_str());
    if (!(value > 0.0f)) return;
    value = pitch ? value / scale : value * scale;
    std::string scaled;
    PclWriter(scaled).Number(num::Fixed(value, 2));
    out.replace(from, letter - from, scaled);
}

// The line spacing that the size of the selection gives, in 1/720 inch; 0 none.
float FsetLineSpacing(const std::string& out) {
    const std::size_t p = out.find('p');
    if (p == std::string::npos) return 0.0f;
    const bool proportional = p > 0 && out[p - 1] == '1';
    const std::size_t letter = out.find(proportional ? 'v' : 'h');
    if (letter == std::string::npos) return 0.0f;
    std::size_t from = letter;
    while (from > 0 && !((out[from - 1] >= 'a' && out[from - 1] <= 'z') || (out[from - 1] >= 'A' && out[from - 1] <= 'Z')))
        --from;
    const std::int32_t size = ts_atoi(out.substr(from, letter - from).c_str());
    if (proportional) {
        switch (size) {
            case 6: return 60.0f;
            case 8: return 80.0f;
            case 10: return 100.0f;
            case 11: return 110.0f;
            case 12: return 120.0f;
            case 14: return 140.0f;
            default: return 0.0f;
        }
    }
    switch (size) {
        case 10: case 12: return 120.0f;
        case 16: return 90.0f;
        case 21: return 80.0f;
        default: return 0.0f;
    }
}

// The attribute sequence of FSET's attributes, the last few kept: a job
// sets the same few fonts again and again.
const std::string& FsetSequence(std::string_view attributes) {
    using kyo_work::KeptFset;
    KyoRecent<KeptFset, 8>& kept = KyoWorkspace().fsets;
    if (const KeptFset* e = kept.Find([&](const KeptFset& f) { return f.attributes == attributes; }))
        return e->sequence;
    KeptFset& e = kept.Next();
    e.attributes.assign(attributes);
    std::string& out = e.sequence;
    out.clear();
    PclWriter(out).Esc("(s").Raw(attributes);
    for (std::size_t i = 0; i + 1 < out.size(); ++i)
        if (out[i] >= 'A' && out[i] <= 'Z') out[i] = static_cast<char>(out[i] + 32);
    if (out.back() >= 'a' && out.back() <= 'z') out.back() = static_cast<char>(out.back() - 32);
    if (const std::size_t at = out.find("20484"); at != std::string::npos) out.replace(at, 5, "24580");
    // A typeface of 0 means the printer's Letter Gothic.
    for (std::size_t at = out.find("0T"); at != std::string::npos; at = out.find("0T", at + 1)) {
        if (at > 0 && out[at - 1] > 'a' && out[at - 1] <= 'z') {
            out.replace(at, 2, "4102T");
            break;
        }
    }
    return out;
}

}  // namespace

void KyoFset(KyoCall& call) {
    KYO& k = Kyo();
    const std::string p = Parameters(call, 4);
    const std::string_view attributes = std::string_view(p).substr(0, p.find_first_of("; "));
    if (attributes.empty()) {
        // ESC ( S alone would read as a symbol set and replace the current one.
        DebugInLogFile("KYO FSET without attributes", 10);
        KyoConsumeCommand(call);
        return;
    }
    std::string& out = KyoWorkspace().fset;
    out = FsetSequence(attributes);
    if (k.fXScalePercent != 100.0f) ScaleFsetSize(out);
    if (k.iActualFontNumber != 0) {
        // The current font as selection text, which the attributes then change.
        char direction[255];
        std::uint32_t orientation = 0;
        GetBitMapFontSelectionSeq(kKyoFontTexts, static_cast<std::uint32_t>(k.iActualFontNumber), k.cActualFont_FSET_String,
                                  kSelectionSize, direction, sizeof direction, &orientation, 0);
        if (k.cActualFont_FSET_String[0] == '\0') {
            if (const KyoFontRecord* r = FindFontRecord(k.iActualFontNumber)) {
                const std::string_view selection = Field(r->selection, sizeof r->selection);
                if (selection.size() < kSelectionSize) std::memcpy(k.cActualFont_FSET_String, selection.data(), selection.size() + 1);
                else DebugInLogFile("ParseStruct->stKyo->cActualFont_FSET_String too long, FSET", 10);
            }
        }
        k.iActualFontNumber = 0;
    }
    if (k.cActualFont_FSET_String[0] != '\0') SortSelection(k.cActualFont_FSET_String, kSelectionSize);
    ExchangeFontSetSequence(out);
    out.assign(Field(k.cActualFont_FSET_String, kSelectionSize));
    if ((k.iFontModeFlags & 2) != 0) {
        if (const float spacing = FsetLineSpacing(out); spacing > 0.0f) {
            k.fLineSpacing = MyZoom(spacing, 1);
            PclWriter(out).Page().LineHeight(num::Fixed(k.fLineSpacing * 48.0f / 720.0f, 2));
        }
    }
    Finish(call, out);
}

void KyoFtmd(KyoCall& call) {
    Kyo().iFontModeFlags = Integer(Parameters(call, 4));
    KyoConsumeCommand(call);
}

void KyoCset(KyoCall& call) {
    KYO& k = Kyo();
    const std::string p = Parameters(call, 4);
    std::string selection;
    PclWriter(selection).Esc("(");
    bool ended = false;
    for (const char c : p) {
        if (c == ';' || c == ' ') break;
        selection += c;
        if (static_cast<unsigned char>(c) > 64) {
            ended = true;
            break;
        }
    }
    if (!ended) {
        // Without its letter the selection would swallow the next escape sequence.
        LogF(10, "KYO CSET without a symbol-set letter: %s", p.c_str());
        KyoConsumeCommand(call);
        return;
    }
    if (k.cActualFont_FSET_String[0] != '\0') {
        // Sorting keeps the last symbol set only, so the old one goes.
        char work[2 * kSelectionSize] = {};
        std::string merged = std::string(Field(k.cActualFont_FSET_String, kSelectionSize)) + selection;
        std::memcpy(work, merged.data(), std::min(merged.size(), sizeof work - 1));
        SortSelection(work, sizeof work);
        if (std::strlen(work) < kSelectionSize) std::memcpy(k.cActualFont_FSET_String, work, std::strlen(work) + 1);
        else DebugInLogFile("ParseStruct->stKyo->cActualFont_FSET_String too long, CSET", 10);
    }
    k.iActualSymbolSet = SymbolSetCode(selection);
    AddCpiLineSpacing(selection);
    Finish(call, selection);
}

void KyoIntl(KyoCall& call) {
    static constexpr const char* kCountries[16] = {"0N", "1F", "8U", "1E", "0D", "0S", "0I", "2S",
                                                   "0N", "0U", "12U", "12U", "12U", "12U", "0D", "11U"};
    KYO& k = Kyo();
    const std::string p = Parameters(call, 4);
    if (k.iActualFontNumber == 0) {
        KyoConsumeCommand(call);
        return;
    }
    std::int32_t n = Integer(p);
    std::size_t i = 0;
    if (i < p.size() && (p[i] == '+' || p[i] == '-')) ++i;
    while (i < p.size() && p[i] >= '0' && p[i] <= '9') ++i;
    while (i < p.size() && p[i] == ' ') ++i;
    if (i < p.size() && p[i] == ',' && n == 2 && ts_atoi(p.c_str() + i + 1) == 4) n = 0;
    if (n < 0 || n > 15) n = 0;
    std::string selection;
    PclWriter(selection).SymbolSet(kCountries[n]);
    k.iActualSymbolSet = SymbolSetCode(selection);
    Finish(call, selection);
}

void KyoScf(KyoCall& call) {
    KYO& k = Kyo();
    KyoConsumeCommand(call);
    if (k.iActualFontNumber == 0 && k.cActualFont_FSET_String[0] != kEsc) return;
    std::memmove(k.cSavedFontStack[1], k.cSavedFontStack[0], 7 * sizeof k.cSavedFontStack[0]);
    if (k.iActualFontNumber != 0) {
        // The text of the last number saved, kept: a job saves the same font
        // again and again.
        KyoWork& work = KyoWorkspace();
        std::int32_t& keptNumber = work.savedNumber;
        std::string& kept = work.savedNumberText;
        if (kept.empty() || keptNumber != k.iActualFontNumber) {
            kept.clear();
            PclWriter(kept).Number(k.iActualFontNumber);
            keptNumber = k.iActualFontNumber;
        }
        if (kept.size() < sizeof k.cSavedFontStack[0]) {
            std::memcpy(k.cSavedFontStack[0], kept.c_str(), kept.size() + 1);
        } else {
            PclFixedBuffer number(k.cSavedFontStack[0]);
            PclFixedWriter(number).Number(k.iActualFontNumber);
        }
    }
    else std::memcpy(k.cSavedFontStack[0], k.cActualFont_FSET_String, kSelectionSize);
}

void KyoRpf(KyoCall& call) {
    KYO& k = Kyo();
    KyoConsumeCommand(call);
    char saved[sizeof k.cSavedFontStack[0]];
    std::memcpy(saved, k.cSavedFontStack[0], sizeof saved);
    saved[sizeof saved - 1] = '\0';
    std::memmove(k.cSavedFontStack[0], k.cSavedFontStack[1], 7 * sizeof k.cSavedFontStack[0]);
    k.cSavedFontStack[7][0] = '\0';
    if (saved[0] == kEsc) {
        ExchangeFontSetSequence(saved);
        k.iActualFontNumber = 0;
        k.fActualFontPitch = 0.0f;
        call.Put(saved);
        return;
    }
    const std::int32_t n = ts_atoi(saved);
    if (n == 0) {
        // Nothing saved: the font of the init text.
        Text<510> init;
        if (!KyoConfiguredInitText(init)) init = KyoBuiltInInitText();
        const std::string kept(Field(k.cActualFont_FSET_String, kSelectionSize));
        k.cActualFont_FSET_String[0] = '\0';
        GetFontDetailsOutOfString(std::string_view(init));
        if (k.cActualFont_FSET_String[0] == '\0') std::memcpy(k.cActualFont_FSET_String, kept.c_str(), kept.size() + 1);
        call.Put(Field(k.cActualFont_FSET_String, kSelectionSize));
        return;
    }
    if (const KyoFontRecord* r = FindFontRecord(n)) {
        k.iActualFontNumber = n;
        k.fActualFontPitch = r->pitch;
        call.Put(Field(r->selection, sizeof r->selection));
        return;
    }
    // As FONT: the direction text goes with a font that turns the page from
    // the direction in force before the lookup (the lookup itself records the
    // new direction).
    call.Put(SelectFontNumber(n));
}

void KyoSccs(KyoCall& call) {
    KYO& k = Kyo();
    KyoConsumeCommand(call);
    const bool underCeiling = MaxHeap() == 0 || TotalNeededHeap + sizeof(KyoSymbolSetEntry) <= MaxHeap();
    KyoSymbolSetEntry* node = underCeiling ? ts_create<KyoSymbolSetEntry>() : nullptr;
    if (node == nullptr) {
        DebugInLogFile("MALLOC Error KYO SCCS", 10);
        return;
    }
    if (k.iActualSymbolSet == 0) DebugInLogFile("KYO SCCS SymSet == 0", 50);
    node->symbolSet = k.iActualSymbolSet;
    node->next = k.pSymbolSetStack;
    k.pSymbolSetStack = node;
}

void KyoRpcs(KyoCall& call) {
    KYO& k = Kyo();
    KyoConsumeCommand(call);
    KyoSymbolSetEntry* node = k.pSymbolSetStack;
    if (node == nullptr) return;
    k.pSymbolSetStack = node->next;
    const std::int32_t code = node->symbolSet;
    ts_destroy(node);
    if (code == 0) return;
    k.iActualSymbolSet = code;
    call.Put(SymbolSetSelection(code));
}

void KyoScpi(KyoCall& call) {
    struct FixedChoice {
        std::uint8_t numbers[2];
        unsigned pitch;
        PclNum style;
        PclNum weight;
        unsigned typeface;
        std::uint16_t newNumbers[2];  // 0 unchanged
    };
    // The fixed-pitch font that takes the place of a proportional one.
    static constexpr FixedChoice kChoices[] = {
        {{2, 19}, 12, kNoValue, kNoValue, 4099, {8, 26}}, {{3, 20}, 12, 1, kNoValue, 4099, {50, 27}},
        {{4, 21}, 12, kNoValue, 3, 4099, {9, 28}}, {{5, 22}, 14, kNoValue, kNoValue, 4099, {0, 0}},
        {{10, 29}, 9, kNoValue, kNoValue, 4102, {0, 0}}, {{11, 30}, 10, kNoValue, 3, 4102, {387, 67}},
        {{12, 31}, 12, kNoValue, 3, 4102, {9, 28}}, {{13, 32}, 15, kNoValue, kNoValue, 4102, {0, 0}},
        {{14, 33}, 18, kNoValue, kNoValue, 4102, {0, 0}}, {{41, 0}, 14, 1, kNoValue, 4099, {0, 0}},
        {{42, 70}, 14, kNoValue, 3, 4099, {0, 0}}, {{43, 0}, 14, 1, 3, 4099, {0, 0}},
        {{52, 0}, 9, 1, kNoValue, 4102, {0, 0}}, {{53, 0}, 10, 1, 3, 4102, {51, 0}},
        {{54, 0}, 12, 1, 3, 4102, {39, 0}}, {{55, 0}, 15, 1, kNoValue, 4102, {0, 0}},
        {{56, 74}, 15, kNoValue, 3, 4102, {0, 0}}, {{57, 0}, 15, 1, 3, 4102, {0, 0}},
        {{58, 0}, 18, 1, kNoValue, 4102, {0, 0}}, {{59, 75}, 18, kNoValue, 3, 4102, {0, 0}},
        {{60, 0}, 18, 1, 3, 4102, {0, 0}},
    };
    KYO& k = Kyo();
    const float n = ts_atof_kyo(Parameters(call, 4));
    if (!(n > 0.0f)) {
        k.cStoredHMI_String[0] = '\0';
        KyoConsumeCommand(call);
        return;
    }
    const float hmi = k.fXScalePercent * 1.2f / n;
    std::string out;
    if (k.iActualFontNumber >= 1 && k.iActualFontNumber <= 75 && k.fActualFontPitch == 0.0f) {
        for (const FixedChoice& c : kChoices) {
            const int i = c.numbers[0] == k.iActualFontNumber ? 0 : c.numbers[1] == k.iActualFontNumber ? 1 : -1;
            if (i < 0) continue;
            out.clear();
            PclWriter(out).Font().Spacing(kNoValue).Pitch(c.pitch).Style(c.style).Weight(c.weight).Typeface(c.typeface);
            if (c.newNumbers[i] != 0) k.iActualFontNumber = c.newNumbers[i];
            break;
        }
    }
    const std::string& spacing = HmiText(hmi);
    out += spacing;
    // The pitch is kept in characters per inch, as every font keeps it, so
    // that text advances the tracked cursor by the HMI just written.
    const float scale = k.fXScalePercent > 0.0f ? k.fXScalePercent / 100.0f : 1.0f;
    k.fActualFontPitch = n / scale;
    if (spacing.size() < sizeof k.cStoredHMI_String) std::memcpy(k.cStoredHMI_String, spacing.c_str(), spacing.size() + 1);
    else k.cStoredHMI_String[0] = '\0';  // a cut HMI would be a broken sequence when sent again
    Finish(call, out);
}

void KyoScs(KyoCall& call) {
    KYO& k = Kyo();
    const float n = ts_atof_kyo(Parameters(call, 3));
    if (n > 0.0f) {
        const float hmi = fConvertValueToDeziDots(MyZoom(n, 0), k.cUnitStack[0]) * 0.16666f;
        k.fFixedHMI = hmi;
        call.PutPcl([&](PclWriter& w) { w.Hmi(num::Fixed(hmi, 4)); });
    }
    KyoConsumeCommand(call);
}

}  // namespace qor
