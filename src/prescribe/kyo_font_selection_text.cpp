// The current PCL font selection text, which the emulation keeps in step
// with the font sequences of the PCL data, the init texts and the PRESCRIBE
// font commands: one symbol-set selection and one merged attribute sequence.
#include <algorithm>
#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "emulations/emulation_frame.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_recent.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

constexpr std::size_t kSelectionMax = 59;  // characters of cActualFont_FSET_String
// The starts of the sequences a selection text holds: a font, the page's
// line spacing and the HMI.
constexpr char kFontGroup[] = {kEsc, '(', '\0'};
constexpr char kPageGroup[] = {kEsc, '&', 'l', '\0'};
constexpr char kHmiGroup[] = {kEsc, '&', 'k', '\0'};
constexpr double kUnset = -9999.0;

// The current selection text as a string; stored back cut to its field.
std::string CurrentSelection() {
    const KYO& k = Kyo();
    return std::string(k.cActualFont_FSET_String, strnlen(k.cActualFont_FSET_String, sizeof k.cActualFont_FSET_String));
}

void StoreSelection(const std::string& text) {
    char* to = Kyo().cActualFont_FSET_String;
    const std::size_t n = std::min(text.size(), kSelectionMax);
    std::memcpy(to, text.data(), n);
    to[n] = '\0';
}

bool Capital(char c) { return c >= 'A' && c <= 'Z'; }

// The end of the sequence that starts at the ESC at from: the next ESC, or the end.
std::size_t SequenceEnd(std::string_view text, std::size_t from) {
    const std::size_t next = text.find(kEsc, from + 1);
    return next == std::string_view::npos ? text.size() : next;
}

// Removes from the selection the sequence whose introducer is at at: from the
// ESC in front of it through the first capital letter after it (or to the
// next ESC when none comes first).
void RemoveThroughCapital(std::string& text, std::size_t at) {
    const std::size_t start = at > 0 && text[at - 1] == kEsc ? at - 1 : at;
    std::size_t end = at + 1;
    while (end < text.size() && !Capital(text[end]) && text[end] != kEsc) ++end;
    if (end < text.size() && Capital(text[end])) ++end;
    text.erase(start, end - start);
}

// False (logged) when the sequence does not fit.
bool AppendBounded(std::string& text, std::string_view sequence, const char* where) {
    if (text.size() + sequence.size() > kSelectionMax) {
        LogF(10, "ParseStruct->stKyo->cActualFont_FSET_String too long, %s", where);
        return false;
    }
    text.append(sequence);
    return true;
}

// Whole numbers are held as double, which holds every 32-bit value exactly.
struct Attributes {
    double spacing = kUnset, size = kUnset, style = kUnset, weight = kUnset, typeface = kUnset;
};

bool Known(double v) { return v != kUnset; }

// Reads the parameters of an attribute sequence (after its "(s") into the
// values, up to a NUL or ESC. The new sequence sets a pitch only when the
// spacing known by then is not proportional, a height only when it is not
// fixed; the old one sets both.
void ReadAttributes(std::string_view text, Attributes& a, bool guarded) {
    std::size_t i = 0;
    while (i < text.size() && text[i] != '\0' && text[i] != kEsc) {
        const std::size_t start = i;
        while (i < text.size() && static_cast<unsigned char>(text[i]) <= 64 && text[i] != '\0' && text[i] != kEsc) ++i;
        if (i >= text.size() || text[i] == '\0' || text[i] == kEsc) break;
        const char letter = text[i++];
        char number[32] = {};
        std::memcpy(number, text.data() + start, std::min<std::size_t>(i - 1 - start, sizeof number - 1));
        const double whole = ts_atoi(number);
        switch (letter) {
            case 'p': case 'P': a.spacing = whole; break;
            case 'h': case 'H':
                if (!guarded || a.spacing != 1.0) a.size = ts_atof(number);
                break;
            case 'v': case 'V':
                if (!guarded || a.spacing != 0.0) a.size = ts_atof(number);
                break;
            case 's': case 'S': a.style = whole; break;
            case 'b': case 'B': a.weight = whole; break;
            case 't': case 'T': a.typeface = whole; break;
            default: break;
        }
    }
}

// Style and weight as the printer's typefaces take them.
void Normalise(Attributes& a) {
    if (a.typeface == 16602.0 && Known(a.style) && a.style > 3.0) a.typeface = 4148.0;
    if (!Known(a.typeface)) return;
    const int t = static_cast<int>(a.typeface);
    auto twoStyles = [&] {
        if (Known(a.style)) a.style = a.style > 0.0 ? 1.0 : 0.0;
    };
    switch (t) {
        case 4099: case 4101: case 4102: case 4113: case 4197: case 16602:
        case 16901: case 24579: case 24591: case 24703: case 25093:
            twoStyles();
            if (Known(a.weight)) a.weight = a.weight > 1.0 ? 3.0 : 0.0;
            break;
        case 4148: case 24580:
            if (Known(a.style)) {
                if (a.style == 2.0 || a.style < 0.0) a.style = 1.0;
                else if (a.style == 3.0) a.style = 4.0;
                else if (a.style > 5.0) a.style = 5.0;
            }
            if (Known(a.weight)) a.weight = a.weight > 1.0 ? 3.0 : 0.0;
            break;
        case 24623:
            twoStyles();
            if (Known(a.weight)) a.weight = a.weight >= 0.0 ? 2.0 : -3.0;
            break;
        case 24670:
            twoStyles();
            if (Known(a.weight)) a.weight = a.weight > 1.0 ? 2.0 : 0.0;
            break;
        default: break;
    }
}

// False when the merged sequence did not fit (logged).
bool MergeAttributes(std::string& current, std::string_view sequence) {
    Attributes a;
    if (const std::size_t at = current.find("(s"); at != std::string::npos) {
        ReadAttributes(std::string_view(current).substr(at + 2), a, false);
        const std::size_t start = at > 0 && current[at - 1] == kEsc ? at - 1 : at;
        current.erase(start, SequenceEnd(current, at) - start);
    }
    ReadAttributes(sequence.substr(3), a, true);
    Normalise(a);
    std::string made;
    PclWriter w(made);
    w.Esc("(s");
    auto put = [&](double v, char letter) {
        if (Known(v)) w.Number(static_cast<int>(v)).Byte(letter);
    };
    put(a.spacing, 'p');
    if (Known(a.size)) w.Number(num::Fixed(a.size, 2)).Byte(a.spacing == 1.0 ? 'v' : 'h');
    put(a.style, 's');
    put(a.weight, 'b');
    put(a.typeface, 't');
    if (made.size() == 3) return true;
    char& last = made.back();
    if (last >= 'a' && last <= 'z') last = static_cast<char>(last - 32);
    return AppendBounded(current, made, "Pos 1");
}

// The selection texts that the last exchanges made, by the text and the
// selection they started from; one that logged is not kept.
using kyo_work::KeptExchange;

std::uint64_t Sizes(std::string_view text, std::string_view from) {
    return static_cast<std::uint64_t>(text.size()) << 32 | from.size();
}

KyoRecent<KeptExchange, 32>& KeptExchanges() { return KyoWorkspace().exchanges; }

}  // namespace

void ExchangeFontSetSequence(std::string_view text) {
    if (!KyoStateMade()) return;
    const std::size_t length = std::min(text.find('\0'), text.size());
    if (length >= 200) {
        DebugInLogFile("strcpy_s(InStr too long)", 10);
        return;
    }
    const std::string_view work = text.substr(0, length);
    const KYO& k = Kyo();
    const std::string_view from(k.cActualFont_FSET_String, strnlen(k.cActualFont_FSET_String, sizeof k.cActualFont_FSET_String));
    const std::uint64_t sizes = Sizes(work, from);
    if (const KeptExchange* kept = KeptExchanges().Find(
            [&](const KeptExchange& e) { return e.sizes == sizes && e.text == work && e.from == from; })) {
        StoreSelection(kept->made);
        return;
    }
    std::string current(from);
    bool fitted = true;
    for (std::size_t at = work.find(kEsc); at != std::string::npos;) {
        const std::size_t end = SequenceEnd(work, at);
        const std::string_view seq = work.substr(at, end - at);
        at = end < work.size() ? end : std::string::npos;
        if (seq.size() <= 2) continue;
        if ((seq[1] == '(' || seq[1] == ')') && seq[2] == 's') {
            fitted = MergeAttributes(current, seq) && fitted;
        } else if (seq[1] == '(' || seq[1] == ')') {
            for (std::size_t p = current.find('('); p != std::string::npos; p = current.find('(', p + 1)) {
                if (p + 1 < current.size() && current[p + 1] == 's') continue;
                RemoveThroughCapital(current, p);
                break;
            }
            fitted = AppendBounded(current, seq, "Pos 3") && fitted;
        } else if (seq.starts_with(kPageGroup) || seq.starts_with(kHmiGroup)) {
            if (const std::size_t p = current.find(seq.substr(0, 3)); p != std::string::npos)
                RemoveThroughCapital(current, p + 1);
            fitted = AppendBounded(current, seq, "Pos 3") && fitted;
        }
    }
    if (fitted) {
        // Kept before the store, which overwrites what from shows.
        KeptExchange& e = KeptExchanges().Next();
        e.sizes = sizes;
        e.text.assign(work);
        e.from.assign(from);
        e.made = std::move(current);
        StoreSelection(e.made);
    } else {
        StoreSelection(current);
    }
}

void GetFontDetailsOutOfString(std::string_view text) {
    if (!KyoStateMade() || text.empty()) return;
    KYO& k = Kyo();
    std::string current = CurrentSelection();
    bool found = false;
    for (std::size_t at = text.find(kFontGroup); at != std::string_view::npos; at = text.find(kFontGroup, at)) {
        std::size_t end = at + 3;
        while (end < text.size()) {
            const auto c = static_cast<unsigned char>(text[end]);
            if (Capital(static_cast<char>(c)) || c < 32 || c > 127) break;
            ++end;
        }
        end = std::min(end + 1, text.size());
        if (!found) {
            current.clear();
            k.iActualFontNumber = 0;
            found = true;
        }
        AppendBounded(current, text.substr(at, end - at), "Pos 2");
        at = end;
    }
    if (!found) return;
    StoreSelection(current);
    std::size_t h = current.find('h');
    if (h == std::string::npos) h = current.find('H');
    if (h == std::string::npos) return;
    std::size_t from = h;
    while (from > 0 && std::string_view("0123456789 -+.").find(current[from - 1]) != std::string_view::npos) --from;
    k.fActualFontPitch = ts_atof_kyo(std::string_view(current).substr(from));
}

}  // namespace qor
