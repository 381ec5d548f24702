// Font selection: the job's font sequences followed in the three
// FontSelection records (secondary, primary, and a copy of the primary's
// spacing, pitch and height), pitch and height rescaled, the pitch mode
// written out as explicit selections, and the barcode typefaces handed to
// the barcode text mode.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "barcode/barcode_services.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "io/pcl_lexer.h"
#include "pcl/escape_handlers.h"
#include "pcl/handler_support.h"
#include "pcl/escape_helpers.h"
#include "pcl/page_format.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_edit.h"

namespace qor {

namespace {

constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';
constexpr std::int32_t kNoFontId = -999999;
constexpr std::uint32_t kNoGlyphFile = 0xFFFFFFFFu;
constexpr std::int32_t kUtf8Method = 83;
constexpr std::size_t kSelectionText = sizeof(FontSelection::SymbolSet) - 1;  // 29

// Analysis mask bits of one attribute.
constexpr std::uint32_t kPitchBit = 0x1;
constexpr std::uint32_t kHeightBit = 0x2;
constexpr std::uint32_t kStyleBit = 0x4;
constexpr std::uint32_t kWeightBit = 0x8;
constexpr std::uint32_t kSpacingBit = 0x10;
constexpr std::uint32_t kTypefaceBit = 0x20;
constexpr std::uint32_t kSymbolSetOnly = 0x40;

// The barcode-font analysis: the attribute this selection sets, unless the
// slot's font has been recorded already. A selection the barcode engine wrote
// itself is no change of the job's: none of its parameters counts, and its
// last one ends that.
void NoteAttribute(int slot, std::uint32_t bit, bool lastOfSequence) {
    PclParseFields& p = PclParse();
    if (p.SelectionRewritten[slot] != 0) {
        if (lastOfSequence) p.SelectionRewritten[slot] = 0;
        return;
    }
    if (p.BarcodeAnalyzeFontRecord[slot] == nullptr) {
        p.BarcodeAnalyzeMask[slot] &= ~kSymbolSetOnly;
        p.BarcodeAnalyzeMask[slot] |= bit;
    }
    p.BarcodeAnalyzeSelectionMade = 1;
}

// The collected sequence as it is written: its first byte is ESC even when
// the free escape character began it.
std::string SelectionText() {
    std::string text(CollectedSequence());
    if (!text.empty()) text[0] = kEsc;
    return text;
}

void SetText(Text<30>& field, std::string_view text) { field = text.substr(0, kSelectionText); }

EscEnd Attribute(int slot, char final, bool last) {
    PclParseFields& p = PclParse();
    FontSelection& font = p.Fonts[slot];
    FontSelection& copy = p.Fonts[2];
    const bool primary = slot == 1;
    p.Hmi = 0.0f;
    switch (final) {
        case 'P':
            font.Spacing = static_cast<std::uint32_t>(LastValueLong());
            if (primary && font.Spacing <= 1) copy.Spacing = font.Spacing;
            NoteAttribute(slot, kSpacingBit, last);
            break;
        case 'H':
            PCL_Scaling(0, 1, 0.0);  // more characters per inch on a narrower page
            font.Pitch = static_cast<float>(LastValueDouble());
            if (primary && font.Spacing <= 1) copy.Pitch = font.Pitch;
            NoteAttribute(slot, kPitchBit, last);
            break;
        case 'V':
            PCL_Scaling(0, 0, 0.0);
            font.Height = static_cast<float>(LastValueDouble());
            if (primary && font.Spacing <= 1) copy.Height = font.Height;
            NoteAttribute(slot, kHeightBit, last);
            break;
        case 'S':
            SetText(font.Style, LastValueText(kEscTextValueChars));
            NoteAttribute(slot, kStyleBit, last);
            break;
        case 'B':
            SetText(font.StrokeWeight, LastValueText(kEscTextValueChars));
            NoteAttribute(slot, kWeightBit, last);
            break;
        default:
            break;
    }
    return EscEnd::Tail;
}

// The attributes a barcode typeface selection does not carry itself are
// cleared, so that the barcode takes only what the job gave.
void ClearAttributesNotCarried(FontSelection& font) {
    const std::string_view params = CollectedSequence().substr(3);
    auto carries = [&](char letter) { return params.find(letter) != std::string_view::npos; };
    if (!carries('p')) font.Spacing = 0;
    if (!carries('h')) font.Pitch = 0.0f;
    if (!carries('v')) font.Height = 0.0f;
    if (!carries('s')) font.Style.clear();
    if (!carries('b')) font.StrokeWeight.clear();
}

EscEnd Typeface(int slot, std::uint8_t c) {
    PclParseFields& p = PclParse();
    PclCommandsFields& pBc = PclCommands();
    FontSelection& font = p.Fonts[slot];
    p.Hmi = 0.0f;
    if (p.TextMethodResend == 0) p.TextMethodResend = 1;
    font.Typeface = static_cast<std::uint32_t>(LastValueLong());
    const bool last = c == 'T';
    p.SelectedFontId = kNoFontId;
    p.UnicodeSelFile = kNoGlyphFile;
    // The attribute note, cut to what is left of it once the slot's font is
    // known to be unrecorded: this handler is inlined into the escape
    // dispatcher, whose loop pays for every instruction it carries.
    if (p.BarcodeAnalyzeFontRecord[slot] != nullptr) {
        p.BarcodeAnalyzeFontRecord[slot] = nullptr;
        p.BarcodeAnalyzeSelectionMade = 1;
    } else if (p.SelectionRewritten[slot] == 0) {
        p.BarcodeAnalyzeMask[slot] = (p.BarcodeAnalyzeMask[slot] & ~kSymbolSetOnly) | kTypefaceBit;
        p.BarcodeAnalyzeSelectionMade = 1;
    }
    if (last) p.SelectionRewritten[slot] = 0;
    if (pBc.BARCODES == 0) return EscEnd::Tail;

    const std::int32_t result = TestBarcodeType(ParseStruct, slot);
    p.BarcodeSlotByte = 0;
    if (p.BarcodeLastChar != 0) {
        // The end of the sequence starts the barcode text mode of this slot.
        p.BarcodeSlotByte = slot == 1 ? 35 : 34;
        ClearAttributesNotCarried(font);
        return EscEnd::Tail;
    }
    // The barcode engine sent a font and put the whole selection back behind it.
    if (result == 1) return DropWholeSequence();
    if (result == 10 && slot == 1 && c == 't') {
        // The typeface ends this sequence; the parameters after it continue
        // in a new one.
        std::string text = SelectionText();
        text.back() = 'T';
        WriteSequenceBytes(text);
        ClearCollection();
        const char prefix[] = {kEsc, '(', 's'};
        AddStringToReFeed(prefix, sizeof prefix, nullptr, 0, 1);
        return EscEnd::Done;
    }
    return EscEnd::Tail;
}

// The selection sequence as it is written, kept in a field: its first byte is
// ESC even when the free escape character began it. Every symbol-set
// selection is kept so: the sequence goes into the field without a copy.
void SetSelectionText(Text<30>& field, std::string_view seq) {
    field = seq;
    if (!seq.empty()) field[0] = kEsc;
}

// The slot's symbol set (or font number) is the whole selection sequence.
void RecordSymbolSet(int slot, bool forUnicode) {
    PclParseFields& p = PclParse();
    const std::string_view seq = CollectedSequence();
    const bool fits = seq.size() <= kSelectionText;
    p.Hmi = 0.0f;
    if (forUnicode) {
        p.UnicodeSelFile = kNoGlyphFile;
        if (fits) {
            SetSelectionText(p.UnicodeLastFontSel, seq);
        } else {
            p.UnicodeLastFontSel.clear();
        }
    }
    if (fits) {
        SetSelectionText(p.Fonts[slot].SymbolSet, seq);
    } else {
        p.Fonts[slot].SymbolSet = slot == 1 ? "xx" : "yy";
    }
    p.BarcodeAnalyzeMask[slot] |= kSymbolSetOnly;
    p.BarcodeAnalyzeSelectionMade = 1;
}

// ESC(#X, ESC)#X and ESC*c#D: a font by number. On a form of the command
// language the number moves out of the job's range.
void FontNumberOnForm(char letter) {
    if (!FormActive()) return;
    char* seq = reinterpret_cast<char*>(PclParse().EscSEQ);
    TestFontIdForMacroWriting(seq, sizeof PclParse().EscSEQ, letter);
    PclParse().EscSEQCount = static_cast<std::uint32_t>(strnlen(seq, sizeof PclParse().EscSEQ - 1));
}

void DefaultFont(int slot) {
    PclParseFields& p = PclParse();
    FontSelection& font = p.Fonts[slot];
    font.Spacing = 0;
    font.Height = 0.0f;
    font.Pitch = 10.0f;
    font.Style = "0";
    font.StrokeWeight = "0";
    font.Typeface = 4099;
    p.PrimaryFontActive = slot == 1 ? 1 : 0;
    if (slot == 0 && PclCommands().BARCODES != 0) {
        // The barcode text mode ends.
        p.BarcodeSlotByte = 0;
        p.BarcodeLastChar = 0;
    }
}

EscEnd SymbolSetOrFont(int slot, char final) {
    PclParseFields& p = PclParse();
    switch (final) {
        case 'O':
            LoadOcrFontBitmapped();
            break;
        case 'Y':
            Load39EANFontBitmapped();
            break;
        case 'X': {
            // The secondary font's id is kept negated: the lowest value has no negative.
            const std::int32_t id = std::max(LastValueLong(), -INT32_MAX);
            p.SelectedFontId = slot == 1 ? id : -id;
            p.TextMethodResend = 1;
            FontNumberOnForm('x');
            RecordSymbolSet(slot, false);
            return EscEnd::Tail;
        }
        case 'Z':
            if (slot == 0 && LastValueLong() == 599) {
                // The job's UTF-8 switch: the printer gets symbol set 18N and
                // the filter decodes the text itself.
                const char text[] = {kEsc, ')', '1', '8', 'N'};
                SetCollectedSequence(std::string_view(text, sizeof text));
                p.SavedTextParsingMethod = p.TextParsingMethod;
                p.TextParsingMethod = kUtf8Method;
            }
            break;
        case '@':
            DefaultFont(slot);
            return EscEnd::Tail;
        default:
            break;
    }
    RecordSymbolSet(slot, true);
    return EscEnd::Tail;
}

// ESC&k#S: the pitch mode, written as explicit pitch selections of both fonts.
EscEnd PitchMode(std::uint8_t c) {
    PclParseFields& p = PclParse();
    const std::int32_t mode = LastValueLong();
    double pitch = mode == 2 ? 16.7 : mode == 4 ? 12.0 : 10.0;
    const double factor = PclCommands().PCL_X_SCALING;
    if (factor > 0.0) pitch = pitch * 100.0 / factor;
    p.Hmi = 0.0f;
    std::string prefix;
    if (p.BarcodeSlotByte != 0) {
        p.BarcodeSlotByte = 0;
        prefix = "4099t";  // the selections also leave the barcode typeface
    }
    const std::string value = FormatTwoDecimals(pitch);
    std::string text;
    text += kEsc;
    text += "(s" + prefix + value + "H";
    text += kShiftOut;
    text += kEsc;
    text += ")s" + prefix + value + "H";
    text += kShiftIn;
    p.Fonts[1].Pitch = static_cast<float>(pitch);

    // Parameters before the pitch mode have been handled: they end a
    // sequence of their own, written before the selections.
    const std::string_view seq = CollectedSequence();
    const std::uint32_t start = LastValueStart();
    if (start > 3) {
        std::string before(seq.substr(0, start));
        before[0] = kEsc;
        char& last = before.back();
        last = static_cast<char>(EscKeyLetter(last));
        WriteSequenceBytes(before);
    }
    WriteSequenceBytes(text);
    if (c == 's') {
        // The parameters that follow continue an ESC & k sequence.
        const char rest[] = {kEsc, '&', 'k'};
        SetCollectedSequence(std::string_view(rest, sizeof rest));
        return EscEnd::Done;
    }
    ClearCollection();
    return EscEnd::Done;
}

// Font headers, character downloads and symbol-set definitions: their data
// bytes follow the sequence unchanged.
EscEnd FontData() {
    const std::int32_t value = LastValueLong();
    PclParse().DataByteCount = (value > 0 ? static_cast<std::uint32_t>(value) : 0u) + 1;
    return EscEnd::Tail;
}

}  // namespace

EscEnd HandleFontSequence(std::uint32_t, std::uint8_t c) {
    const std::string_view seq = CollectedSequence();
    if (seq.size() < 3) return EscEnd::Tail;
    const char group = seq[1];
    const char parameter = seq[2];
    const char final = static_cast<char>(EscKeyLetter(static_cast<char>(c)));

    if (group == '(' || group == ')') {
        const int slot = group == '(' ? 1 : 0;
        // After "(" or ")" any byte but a parameter letter begins a symbol-set value.
        if (!kEscParameterLetters(parameter)) return SymbolSetOrFont(slot, final);
        if (seq.size() < 4) return EscEnd::Tail;
        if (parameter == 'f') return final == 'W' && slot == 1 ? FontData() : EscEnd::Tail;
        if (parameter != 's') return EscEnd::Tail;
        switch (final) {
            case 'P':
            case 'H':
            case 'V':
            case 'S':
            case 'B':
                return Attribute(slot, final, c >= 'A' && c <= 'Z');
            case 'T':
                return Typeface(slot, c);
            case 'W':
                return FontData();
            default:
                return EscEnd::Tail;
        }
    }
    if (seq.size() < 4) return EscEnd::Tail;
    if (group == '*' && parameter == 'c' && final == 'D') {
        PclParseFields& p = PclParse();
        p.Hmi = 0.0f;
        p.SelectedFontId = LastValueLong();
        FontNumberOnForm('d');
        return EscEnd::Tail;
    }
    if (group == '&' && parameter == 'k' && final == 'S') return PitchMode(c);
    return EscEnd::Tail;  // the other reading of a shared key
}

void HandleFontAttribute(std::uint8_t c) {
    const int slot = PclParse().EscSEQ[1] == '(' ? 1 : 0;
    Attribute(slot, static_cast<char>(EscKeyLetter(static_cast<char>(c))), false);
}

}  // namespace qor
