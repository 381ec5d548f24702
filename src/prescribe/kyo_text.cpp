// Text: TEXT, CTXT and RTXT print a quoted text at the cursor (left-aligned,
// centred, ending there) as PCL text, or as an HP-GL/2 label when the font
// has a width factor; RTTX prints a label turned by an angle. Labels print in
// the current font made temporary font 28.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <string>

#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "io/pcl_writer.h"
#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_layout.h"
#include "prescribe/kyo_recent.h"
#include "prescribe/kyo_text_paths.h"
#include "prescribe/kyo_work.h"

namespace qor {

namespace {

constexpr char kEtx = '\x03';

// The first of the letter, else the first of its upper-case form, from start.
std::size_t FindEitherCase(std::string_view text, char lower, std::size_t start = 0) {
    const std::size_t at = text.find(lower, start);
    return at != std::string_view::npos ? at : text.find(static_cast<char>(lower - 32), start);
}

// The start of the number in front of the letter at index: the run of
// characters of the set that ends there, started one later when the byte that
// stops it is above '9'.
std::size_t NumberStart(std::string_view text, std::size_t letter, std::string_view set) {
    std::size_t i = letter;
    while (i > 0 && set.find(text[i - 1]) != std::string_view::npos) --i;
    if (i == 0) return 0;
    return text[i - 1] > '9' ? i : i - 1;
}

float FloatBefore(std::string_view text, std::size_t letter) {
    const std::size_t start = NumberStart(text, letter, " .1234567890");
    return ts_atof_kyo(text.substr(start, letter - start));
}

std::int32_t IntBefore(std::string_view text, std::size_t letter) {
    const std::size_t start = NumberStart(text, letter, "-1234567890 ");
    return KyoLeadingInt(text.substr(start, letter - start));
}

// The value written behind "ADn," in a font definition; false without one.
bool DefinitionValue(std::string_view definition, std::string_view item, float& value) {
    const std::size_t at = definition.find(item);
    if (at == std::string_view::npos) return false;
    value = ts_atof_kyo(definition.substr(at + item.size()));
    return true;
}

// The national symbol-set selection of the current symbol set, empty for none.
std::string NationalSelection() {
    const std::int32_t set = Kyo().iActualSymbolSet;
    std::string text;
    if (set != 0)
        PclWriter(text).Esc("(").Number(static_cast<unsigned>(set) / 32).Byte(
            static_cast<char>(static_cast<unsigned>(set) % 32 + 64));
    return text;
}

bool SevenBitSet(std::int32_t set) {
    for (const std::int32_t s : {4, 9, 19, 21, 37, 38, 39, 83})
        if (set == s) return true;
    return false;
}

// The first count characters of the collected text; an escape sequence
// inside counts as one character.
std::string_view FirstCharacters(std::string_view text, std::uint32_t count) {
    std::size_t i = 0;
    for (std::uint32_t n = 0; n < count && i < text.size(); ++n) {
        if (text[i] == kEsc) {
            std::size_t j = i + 1;
            while (j < text.size() && !(text[j] >= 'A' && text[j] <= 'Z')) ++j;
            i = j < text.size() ? j + 1 : j;
        } else {
            ++i;
        }
    }
    return text.substr(0, i);
}

// One item of an HP-GL/2 font definition: "AD<kind>,<value>;".
void Definition(std::string& out, int kind, const PclNum& value) {
    PclWriter(out).Raw("AD").Number(kind).Byte(',').Number(value).Byte(';');
}

std::string LabelPrologue(const std::string& definition) {
    // Font 28 becomes the current font, the label's font in HP-GL/2.
    std::string text;
    PclWriter w(text);
    w.Sequence("*c").Param(28, 'd').Param(6, 'F');
    w.EnterHpgl2().Raw("SP1;DT").Byte(kEtx).Raw(",1;SA;FN28;");
    return text + definition;
}

// The bytes of a few small sequences, kept by the numbers they are made of:
// every text command writes the same few again.
template <std::size_t N>
using KeptPcl = kyo_work::KeptPcl<N>;

template <std::size_t N, class Write>
const std::string& KeptText(KyoRecent<KeptPcl<N>, 4>& kept, const std::array<std::int64_t, N>& key, Write write) {
    if (const KeptPcl<N>* e = kept.Find([&](const KeptPcl<N>& p) { return p.key == key; })) return e->text;
    KeptPcl<N>& e = kept.Next();
    e.key = key;
    e.text.clear();
    PclWriter w(e.text);
    write(w);
    return e.text;
}

// TEXT (mode 0), CTXT (1), RTXT (2).
void TextCommand(KyoCall& call, int mode) {
    KYO& k = Kyo();
    const std::uint32_t word = call.pos;
    call.pos += 4;
    if (k.fBottomMargin != 0.0f && k.fCursorY > k.fBottomMargin && k.cIgnoreBottomMargin != 1)
        return KyoConsumeCommand(call);
    call.pos += SkipBlank(call.Rest());
    const char quote = KyoAt(call);
    if (call.Left() == 0 || (quote != '\'' && quote != '"' && quote != ',')) return KyoConsumeCommand(call);
    const std::string national = NationalSelection();
    const bool sevenBit = k.cUpperSymbolSet[0] != '\0' && SevenBitSet(k.iActualSymbolSet);
    // Both texts are kept from call to call: their storage is reused.
    KyoWork& work = KyoWorkspace();
    std::string& text = work.text;
    text.clear();
    std::uint32_t count = 0;
    if (quote != ',') {
        ++call.pos;
        const std::size_t limit = 1023 - national.size();
        bool upper = false;
        while (call.Left() > 0 && KyoAt(call) != quote && text.size() < limit) {
            // A run of printing bytes that needs no change of symbol set goes
            // in at once.
            const std::uint32_t stop =
                call.pos + static_cast<std::uint32_t>(std::min<std::size_t>(call.Left(), limit - text.size()));
            std::uint32_t end = call.pos;
            // Eight bytes at a time up to the word that holds a stop; with a
            // 7-bit set a byte on the other side of 128 stops too.
            const auto q = static_cast<std::uint8_t>(quote);
            const std::uint64_t sides = sevenBit ? kKyoOnes * 0x80 : 0;  // the top bits tested
            const std::uint64_t flip = upper ? sides : 0;                  // set where a byte below 128 stops
            while (stop - end >= 8) {
                const std::uint64_t bytes = KyoWord(call.data + end);
                if ((KyoAnyBelow(bytes, 27) | KyoAnyEqual(bytes, q) | ((bytes ^ flip) & sides)) != 0) break;
                end += 8;
            }
            for (; end < stop; ++end) {
                const std::uint8_t c = call.data[end];
                if (c <= 26 || c == static_cast<std::uint8_t>(quote) || (sevenBit && (c >= 128) != upper)) break;
            }
            if (end > call.pos) {
                text.append(reinterpret_cast<const char*>(call.data) + call.pos, end - call.pos);
                count += end - call.pos;
                call.pos = end;
                continue;
            }
            const auto b = static_cast<std::uint8_t>(call.data[call.pos++]);
            if (b <= 26) continue;
            if (sevenBit && b >= 128 && !upper) {
                text += k.cUpperSymbolSet;
                upper = true;
            } else if (sevenBit && b < 128 && upper) {
                text += national;
                upper = false;
            }
            text += static_cast<char>(b);
            ++count;
        }
        if (upper) text += national;
        if (call.Left() == 0 && KyoComesAgain(call, word)) return;
        // No closing quote, or a text too long: the command goes unprinted.
        if (call.Left() == 0 || KyoAt(call) != quote) {
            call.pos = word + 4;
            return KyoConsumeCommand(call);
        }
        ++call.pos;
    }
    // The options: U underlines, B E L N say where the cursor stands after.
    auto isStop = [](char c) {
        return c == ',' || c == ';' || c == '\n' || std::string_view("BELNUbelnu").find(c) != std::string_view::npos;
    };
    auto passToStop = [&] {
        while (call.Left() > 0 && !isStop(KyoAt(call))) ++call.pos;
    };
    bool underline = false;
    char cursor = 'B';
    passToStop();
    while (call.Left() > 0) {
        char c = KyoAt(call);
        if (c == ',') {
            if (underline) break;
            ++call.pos;
            call.pos += SkipBlank(call.Rest());
            if (call.Left() == 0) break;
            c = KyoAt(call);
        }
        if (c == ';' || c == '\n') break;
        const char up = UpperForNoCase(c);
        if (up == 'U') underline = true;
        else if (up == 'B' || up == 'E' || up == 'L' || up == 'N') cursor = up;
        ++call.pos;
        passToStop();
    }

    std::string& out = work.textOut;
    out.clear();
    PclWriter w(out);
    bool pushed = false;
    if (cursor == 'B' || cursor == 'L') {
        w.PushCursor();
        pushed = true;
    }
    std::string& definition = work.textDefinition;
    const KyoFontRecord* record = nullptr;
    GetGLFontSelection(definition, &record);
    const float widthFactor = record != nullptr ? record->widthFactor : 0.0f;
    if (record != nullptr && (mode != 0 || underline || k.cTransparencyMode <= 2) && widthFactor > 0.0f &&
        widthFactor <= 0.9f &&
        (definition.find("4148") != std::string::npos || definition.find("16602") != std::string::npos ||
         definition.find("24580") != std::string::npos))
        w.Font().Style(4);
    if (mode != 0) {
        // Back by the text's own width: printed invisibly the other way.
        if (k.fLeftMarginValue != 0.0f) w.Cursor().LeftMargin(kNoValue);
        out += KeptText(work.backwards, {k.iPrintDirection}, [&](PclWriter& t) {
            t.Cursor().Direction(kNoValue).Direction((k.iPrintDirection + 180) % 360);
            t.Colour().PatternTransparency(kNoValue).SourceTransparency(kNoValue).Pattern(1);
        });
        if (mode == 2) {
            out += text;
        } else {
            const std::uint32_t half = count / 2;
            const float f = k.iActualFontNumber != 0
                                ? GetBitMapFontSelectionSeq(1, static_cast<std::uint32_t>(k.iActualFontNumber), nullptr,
                                                            0, nullptr, 0, nullptr, 0)
                                : 0.0f;
            if (f > 0.0f) {
                w.Font().PointSize(num::Fixed(f * 0.5, 2));
                out += text;
                w.Font().PointSize(num::Fixed(f, 2));
            } else if (f < 0.0f) {
                w.Font().Pitch(num::Fixed(-2 * f, 2));
                out += text;
                w.Font().Pitch(num::Fixed(-f, 2));
            } else if (half == 0) {
                w.MoveRight(50);
            } else {
                out += FirstCharacters(text, half);
                if (count % 2 == 1) {
                    if (k.fActualFontPitch > 0.0f) w.MoveRight(num::Fixed(720 / k.fActualFontPitch * 0.5, 6));
                    else out += '.';
                }
            }
        }
        out += KeptText(work.forwards, {k.iPrintDirection},
                        [&](PclWriter& t) { t.Cursor().Direction(kNoValue).Direction(k.iPrintDirection); });
        if (mode == 2 && cursor == 'E') {
            w.PushCursor();
            pushed = true;
            k.fCursorX -= 100.0f;
        }
    }
    std::uint32_t pattern = 0;
    if (k.cTransparencyMode > 2) {
        if (k.iGreyPattern == 400) {
            pattern = 1;
        } else if (k.iGreyPattern >= 401 && k.iGreyPattern <= 499) {
            KyoAddFillSelection(out, 1);
            pattern = 2;
        }
    }
    std::int32_t source = k.iSourceTransparency, patternTransparency = k.iPatternTransparency;
    if (k.cInvertText == 1) {
        source = 0;
        patternTransparency = 1;
        pattern = 1;
    }
    out += KeptText(work.transparencies, {source, patternTransparency, pattern}, [&](PclWriter& t) {
        t.Colour()
            .SourceTransparency(static_cast<unsigned>(source))
            .PatternTransparency(static_cast<unsigned>(patternTransparency))
            .Pattern(pattern);
    });
    if (underline) w.Underline(3);
    if (count != 0) {
        auto plain = [&text] {
            return std::all_of(text.begin(), text.end(), [](char c) {
                return static_cast<std::uint8_t>(c) >= 32 && static_cast<std::uint8_t>(c) <= 127;
            });
        };
        float typeface = 0.0f;
        std::string size;
        // The label form; its character size is made only for a text that takes it.
        if (mode == 0 && !underline && k.cTransparencyMode <= 2 && !definition.empty() && record != nullptr &&
            widthFactor != 0.0f && widthFactor != 1.0f && plain() && DefinitionValue(definition, "AD7,", typeface) &&
            typeface > 4000.0f && !(size = KyoLabelCharacterSize(definition, widthFactor)).empty()) {
            const char* direction = k.iPrintDirection == 180  ? "DI-1,0"
                                    : k.iPrintDirection == 90 ? "DI0,1"
                                    : k.iPrintDirection == 270 ? "DI0,-1"
                                                               : "DI1,0";
            out += LabelPrologue(definition);
            out += direction;
            out.append(";SI").append(size).append(";LB").append(text);
            w.Byte(kEtx).Raw("SI;DI1,0;").EnterPcl();
        } else {
            out += text;
            if (k.fLeftMarginValue != 0.0f) {
                std::string margin;
                SetLeftMargin(margin, k.fLeftMarginValue);
                out += margin;
            }
        }
    }
    KyoPageMark();
    if (underline) w.UnderlineOff();
    if (pushed) {
        w.PopCursor();
    } else if (count > 0 && k.fActualFontPitch > 0.0f && cursor == 'E') {
        if (mode == 0) k.fCursorX += 720.0f * static_cast<float>(count) / k.fActualFontPitch;
        else if (mode == 1) k.fCursorX += 360.0f * static_cast<float>(count) / k.fActualFontPitch;
    }
    if (cursor == 'L' || cursor == 'N') {
        const float down = MyZoom(k.fLineSpacing, 1);
        w.MoveDown(num::Fixed(down, 2));
        k.fCursorY += down;
        if (cursor == 'N') {
            w.Cursor().ToX(num::Fixed(k.fLeftMargin, 2));
            k.fCursorX = k.fLeftMargin;
        }
    }
    call.Put(out);
    KyoConsumeCommand(call);
}

}  // namespace

std::string KyoGLFontDefinition(std::string_view selection) {
    std::string copy(selection);
    std::string out;
    // AD1: the symbol set, of the first '(' that selects one.
    for (std::size_t at = copy.find('('); at != std::string::npos; at = copy.find('(', at + 1)) {
        if (at + 1 < copy.size() && copy[at + 1] == 's') continue;
        const std::int32_t number = KyoLeadingInt(std::string_view(copy).substr(at + 1));
        std::size_t i = at + 1;
        while (i < copy.size() && (copy[i] == ' ' || (copy[i] >= '0' && copy[i] <= '9'))) ++i;
        if (i < copy.size()) {
            copy[i] = UpperForNoCase(copy[i]);
            if (copy[i] >= 'A' && copy[i] <= 'Z')
                Definition(out, 1, static_cast<std::int32_t>(SaturatingInt(number * 32.0 + copy[i] - 64)));
            copy[i] = '$';  // later searches do not see it
        }
        break;
    }
    // AD2: the spacing; it says whether the pitch or the height counts.
    bool height = true;
    if (const std::size_t p = FindEitherCase(copy, 'p'); p != std::string::npos) {
        std::size_t i = p;
        while (i > 0 && copy[i - 1] == ' ') --i;
        const char c = i > 0 ? copy[i - 1] : copy[p];
        const int value = c > '9' ? 0 : (c >= '0' ? c - '0' : 0);
        height = value == 1;
        Definition(out, 2, height ? 1 : 0);
    }
    // AD3 (pitch) or AD4 (height).
    if (const std::size_t at = FindEitherCase(copy, height ? 'v' : 'h'); at != std::string::npos) {
        const float value = FloatBefore(copy, at);
        if (value > 0.0f) Definition(out, height ? 4 : 3, num::Fixed(value, 2));
    }
    // AD5: the style; the 's' of "(s" is not one.
    std::size_t s = copy.find('s');
    if (s != std::string::npos && s > 0 && copy[s - 1] == '(') s = FindEitherCase(copy, 's', s + 1);
    else if (s == std::string::npos) s = copy.find('S');
    if (s != std::string::npos && s > 0) Definition(out, 5, IntBefore(copy, s));
    // AD6: the stroke weight; AD7: the typeface.
    if (const std::size_t b = FindEitherCase(copy, 'b'); b != std::string::npos && b > 0)
        Definition(out, 6, IntBefore(copy, b));
    if (const std::size_t t = copy.find('T'); t != std::string::npos && t > 0) Definition(out, 7, IntBefore(copy, t));
    return out;
}

void GetGLFontSelection(std::string& output, const KyoFontRecord** record) {
    KYO& k = Kyo();
    output.clear();
    if (record != nullptr) *record = nullptr;
    KyoWork& work = KyoWorkspace();
    std::string& selection = work.glSelection;
    selection.clear();
    if (k.iActualFontNumber != 0) {
        // The lookup writes both (empty first).
        char text[300];
        char direction[300];
        std::uint32_t orientation = 0;
        GetBitMapFontSelectionSeq(0, static_cast<std::uint32_t>(k.iActualFontNumber), text, sizeof text, direction,
                                  sizeof direction, &orientation, 1, KyoDirectionRead::Never);
        text[sizeof text - 1] = '\0';
        selection = text;
        if (selection.empty()) {
            for (const KyoFontRecord* r = k.pFontList; r != nullptr; r = r->next) {
                if (r->fontNumber != k.iActualFontNumber) continue;
                selection = r->selection;
                if (record != nullptr) *record = r;
                break;
            }
        }
    } else if (k.cActualFont_FSET_String[0] != '\0') {
        selection.assign(1, kEsc).append("(s");
        selection.append(k.cActualFont_FSET_String, strnlen(k.cActualFont_FSET_String, sizeof k.cActualFont_FSET_String));
    }
    if (selection.empty()) return;
    // The definitions of the last selections: a text command asks for the
    // same font's again and again.
    using kyo_work::KeptDefinition;
    KyoRecent<KeptDefinition, 32>& kept = work.definitions;
    if (const KeptDefinition* e = kept.Find([&](const KeptDefinition& d) { return d.selection == selection; })) {
        output = e->definition;
        return;
    }
    output = KyoGLFontDefinition(selection);
    KeptDefinition& e = kept.Next();
    e.selection = selection;
    e.definition = output;
}

std::string KyoLabelCharacterSize(std::string_view definition, float widthFactor) {
    std::string size;
    float value = 0.0f;
    if (definition.find("AD2,1") != std::string_view::npos) {
        if (DefinitionValue(definition, "AD4,", value) && value > 0.0f)
            KyoPair(size, value * 0.9 / 50 * widthFactor, value * 1.7 / 70);
    } else if (definition.find("AD2,0") != std::string_view::npos) {
        if (DefinitionValue(definition, "AD3,", value) && value > 0.0f)
            KyoPair(size, 2.1 / value * widthFactor, 3.0 / value);
    }
    return size;
}

void KyoText(KyoCall& call) { TextCommand(call, 0); }
void KyoCtxt(KyoCall& call) { TextCommand(call, 1); }
void KyoRtxt(KyoCall& call) { TextCommand(call, 2); }

void KyoRttx(KyoCall& call) {
    KYO& k = Kyo();
    const std::uint32_t word = call.pos;
    call.pos += 4;
    const float angle = ts_atof_kyo(call.Rest());
    if (!(angle >= 0.0f && angle <= 360.0f)) return KyoConsumeCommand(call);
    call.pos += SkipToKommaOrSemiKol(call.Rest());
    if (KyoAt(call) != ',') return KyoConsumeCommand(call);
    ++call.pos;
    call.pos += SkipBlank(call.Rest());
    const char quote = KyoAt(call);
    if (call.Left() == 0 || (quote != '\'' && quote != '"')) return KyoConsumeCommand(call);
    ++call.pos;
    const std::string_view rest = call.Rest();
    std::size_t end = 0;
    while (end < rest.size() && end < 299 && rest[end] != quote && static_cast<std::uint8_t>(rest[end]) > 31) ++end;
    if (end == rest.size() && KyoComesAgain(call, word)) return;
    const std::string_view text = rest.substr(0, end);
    call.pos += static_cast<std::uint32_t>(end);
    std::string definition;
    GetGLFontSelection(definition, nullptr);
    const double a = angle * 6.283185306 / 360;
    std::string out = LabelPrologue(definition);
    out += k.iGreyPattern == 500 ? "CF0,0" : "CF1,1";
    PclWriter w(out);
    w.Raw(";DI").Number(num::Fixed(std::cos(a), 2)).Byte(',').Number(num::Fixed(std::sin(a), 2)).Raw(";LB");
    w.Raw(text).Byte(kEtx).Raw(";DI0,0;").EnterPcl();
    KyoPageMark();
    call.Put(out);
    KyoConsumeCommand(call);
}

}  // namespace qor
