/*
 * Measures a barcode's human-readable line, fits it to the symbol and writes it as PCL, an HP-GL/2
 * label or PostScript. CalculateTextPosSize picks a height and calls GetTextSpace, which turns
 * that height into a width and a font command; a change of height calls for another GetTextSpace,
 * or the two go stale. AusgabeText then emits the line from those results, so sizing has to come
 * first. The steps share one BCDefStruct, and its workspace keeps a small memo of font commands
 * and a reusable text buffer.
 */
#include "barcode/readable_text.h"

#include "barcode/barcode_workspace.h"

#include <bit>
#include <cstring>
#include <iterator>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_output.h"
#include "barcode/element_runs.h"

namespace qor {

namespace {

constexpr char kShiftOut = '\x0E';
constexpr char kShiftIn = '\x0F';
constexpr const char* kCrLf = "\r\n";
constexpr double kDecipointsPerMm = 28.34645449;

PclNum Dp(double mm) { return Decimals(mm * kDecipointsPerMm); }
std::string Ps(double units) { return FormatFixed(units); }

// The two ranges rely on the order of the Kind enumerators: a kind inserted between their ends
// joins the group and is then measured with one bar and one space width.
bool SameWidthElements(Kind t) {
    return (t >= Kind::kZip11 && t <= Kind::kZip5) || (t >= Kind::kKix && t <= Kind::kFcc67Man) || t == Kind::kSingapore4State || t == Kind::kRoyalMail;
}

// For these kinds an element character stands for one module, so equal neighbours are measured
// together as a run and not one by one.
bool ModuleText(Kind t) { return t == Kind::kEan8 || t == Kind::kEan13 || t == Kind::kUpcA || t == Kind::kUpcE || t == Kind::kUpcEAddOn2 || t == Kind::kUpcEAddOn5; }

// Job data never become PostScript code: '(' ')' and '\' are escaped.
std::string PsString(std::string_view text) {
    // A backslash goes in front of each special character, so "a(b" becomes "a\(b" and the
    // parenthesis cannot close or nest the PostScript string early.
    std::string out;
    for (char ch : text) {
        if (ch == '(' || ch == ')' || ch == '\\') out += '\\';
        out += ch;
    }
    return out;
}

struct LineFont {
    PclNum spacing;          // of the secondary font, after its symbol set "10U"
    unsigned typeface;
    const char* postScript;  // the font name
};
// Indexed by font number 0 to 5. The order must match the switch in GetTextSpace, which picks the
// width table for the same number.
constexpr LineFont kLineFonts[] = {
    {PclNum::None(), 4099, "Courier"},        {PclNum::None(), 4102, "LetterGothic"},
    {1, 4148, "Univers-Medium"},              {1, 4148, "Univers-Condensed-Medium"},
    {1, 4101, "Times-Roman"},                 {1, 23590, "OCR-B"},
};

// Slant and weight of the line by its size code (0 to 4).
template <class Out>
void WeightSuffix(BasicPclWriter<Out>& w, std::uint8_t size, std::uint8_t font) {
    struct Look {
        PclNum style;
        PclNum weight;
    };
    static constexpr PclNum kNone = PclNum::None();
    static constexpr Look kPlain[] = {{kNone, 3}, {kNone, kNone}, {1, kNone}, {kNone, 3}, {1, 3}};
    static constexpr Look kCondensed[] = {{4, 3}, {4, kNone}, {5, kNone}, {4, 3}, {5, 3}};
    // Both tables have five entries and there is no range check here, so the caller must keep size
    // at 4 or less.
    const Look& look = font == 3 ? kCondensed[size] : kPlain[size];
    w.Font(true).Style(look.style).Weight(look.weight);
}

}  // namespace

float CalculateSpaceForLineDef(const BCDefStruct& c, Kind barcodeType, std::string_view elements) {
    if (elements.empty()) return 0.0f;
    float width = 0.0f;
    if (SameWidthElements(barcodeType)) {
        const auto n = static_cast<float>(elements.size());
        // Spaces lie between bars, hence one fewer. With 65 elements, bars of 0.5 and spaces of
        // 0.6 the width is 32.5 + 38.4 = 70.9. The empty case has returned already, so n - 1 is
        // not negative.
        return n * c.BarWidths[0] + (n - 1) * c.SpaceWidths[0];
    }
    // Maps a run length to one of four width slots: 1 gives 0, 2 gives 1, 4 gives 3, and longer
    // runs share slot 3. The test for 0 keeps k - 1 from wrapping round.
    auto index = [](std::size_t k) { return k == 0 ? 0 : (k > 4 ? 3 : k - 1); };
    if (ModuleText(barcodeType)) {
        // Steps a whole run at a time. "1101" adds BarWidths[1], SpaceWidths[0] and BarWidths[0].
        // A blank adds no width and moves on by one.
        std::size_t i = 0;
        while (i < elements.size() && c.ErrorCode == 0) {
            std::size_t k = 1;
            if (elements[i] == '1') {
                k = RunFrom(elements, i, '1');
                width += c.BarWidths[index(k)];
            } else if (elements[i] != ' ') {
                k = RunFrom(elements, i, '0');
                width += c.SpaceWidths[index(k)];
            }
            i += k;
        }
        return width;
    }
    // The widths by element, a bar and a space at each step; any other byte
    // adds nothing. Adding 0 to a sum that began at +0 leaves it as it was, so
    // the sum is the one an element at a time made, with no test of an
    // element's byte (a symbol has thousands).
    if (c.ErrorCode != 0) return width;
    const ElementWidths bar(c.BarWidths);
    const ElementWidths space(c.SpaceWidths);
    const std::size_t n = elements.size();
    std::size_t i = 0;
    for (; i + 1 < n; i += 2) {
        width += bar[elements[i]];
        width += space[elements[i + 1]];
    }
    // An odd count ends on a bar, which has no space after it.
    if (i < n) width += bar[elements[i]];
    return width;
}

namespace {

// The line's font as PostScript: the font scaled by its matrix, from the
// point size (proportional) or the pitch (fixed, when there is a line).
void PostScriptFontCommand(BCDefStruct& c, std::uint8_t font, bool hasPitch, float pitch) {
    // The matrix text is put in front of this, so it is on the stack before the font. The exch
    // swaps the two, because makefont expects the font below the matrix.
    const std::string psFont = std::string("/") + kLineFonts[font].postScript + " findfont exch makefont setfont" + kCrLf;
    // The sizes below are divided by this, so they grow in proportion to PostScriptScale.
    const float psUnit = 23.7f / c.PostScriptScale;
    auto matrix = [&](double a) {
        const std::string v = Ps(a);
        // The negative vertical entry mirrors the glyphs top to bottom, which suits a page whose y
        // axis runs downwards.
        return "[" + v + " 0 0 -" + v + " " + c.PostScriptNegate.c_str() + "0 0]" + psFont;
    };
    std::string command = psFont;
    if (c.FixedPitchText == 0) {
        command = matrix(c.TextHeight * c.TextWidthFactor * 8.2996f / psUnit);
    } else if (hasPitch) {
        command = matrix(1000.0f / pitch / psUnit);
    }
    if (command.size() > kFontCommandChars) command.resize(kFontCommandChars);
    c.TextFontCommand = command;
}

}  // namespace

// Reads TextHeight, TextFont, TextSize and ReadableText, and sets TextWidth and TextFontCommand.
// The pitch flag, width table and factor are set afresh at each call, so nothing carries over from
// an earlier font.
void GetTextSpace(BCDefStruct& c) {
    c.FixedPitchText = 0;
    c.TextWidthTable = nullptr;
    c.TextWidthFactor = 3.0f;
    const std::uint8_t font = c.TextFont > 5 ? 0 : c.TextFont;
    switch (font) {
        case 0: c.FixedPitchText = 1; c.TextWidthFactor = 0.82f; break;
        case 1:
            c.FixedPitchText = 1;
            c.TextWidthFactor = 0.65f;
            // Size 4 (slant and weight) falls back to the plain look of size 1. The change is made
            // in the structure itself, so it stays for later calls.
            if (c.TextSize == 4) c.TextSize = 1;
            break;
        case 2: c.TextWidthTable = SpacingUnivers(); break;
        case 3: c.TextWidthTable = c.TextSize <= 2 ? SpacingUniversCD() : SpacingUniversCDFett(); break;
        case 4: c.TextWidthTable = SpacingTimes(); break;
        default:
            c.TextWidthTable = SpacingOcrB();
            c.TextSize = 1;
            break;
    }
    const std::size_t n = std::strlen(c.ReadableText);
    const float factor = c.TextWidthFactor;
    bool hasPitch = false;
    float pitch = 0.0f;
    if (c.FixedPitchText == 0) {
        long sum = 0;
        // Entry 0 belongs to code 1, hence the - 1: 'A' (65) reads entry 64. The cast keeps bytes
        // from 0x80 up from giving a negative index, and code 0 cannot occur before the end of the
        // string.
        for (std::size_t i = 0; i < n; ++i) sum += c.TextWidthTable[static_cast<unsigned char>(c.ReadableText[i]) - 1];
        // A sum of 3000 at height 4 and factor 3 gives 3000 * 4 * 3 * 25.4 / 15000 = 60.96. The
        // width is linear in the height, which CalculateTextPosSize relies on when it shrinks the
        // line.
        c.TextWidth = static_cast<float>(sum) * c.TextHeight * factor * 25.4f / 15000.0f;
    } else {
        c.TextWidth = static_cast<float>(n) * c.TextHeight * factor;
        // An empty line or a zero height has no pitch; the test also keeps the division below from
        // having a zero divisor.
        hasPitch = n != 0 && c.TextWidth != 0.0f;
        // Characters per inch. Ten characters at height 3 and factor 0.82 are 24.6 mm wide, so the
        // pitch is 254 / 24.6, about 10.33. The count cancels out: the pitch follows from height
        // and factor.
        if (hasPitch) pitch = static_cast<float>(n) * 25.4f / c.TextWidth;
    }
    // PostScript leaves before the memo, because its command also depends on PostScriptScale and
    // PostScriptNegate, which are not part of the key.
    if (c.OutputMode == kBarcodePostScript) return PostScriptFontCommand(c, font, hasPitch, pitch);
    // The command depends on these values alone; this runs two or three
    // times a symbol, and the symbols of a job mostly repeat their sizes.
    const float size = c.FixedPitchText == 0 ? c.TextHeight * factor : pitch;
    const std::uint8_t kind = c.FixedPitchText == 0 ? 0 : (hasPitch ? 1 : 2);
    // The exact bits of the size fill the upper half; font, TextSize and kind share the lower.
    // Font 3, size 1, kind 0 give 0x00030100 there. TextSize must stay below 256 or it would run
    // into the font's bits. The key is built after the switch, so it holds the corrected TextSize.
    // Anything new that changes the command must go in here too, or a wrong command is reused.
    const std::uint64_t key = (static_cast<std::uint64_t>(std::bit_cast<std::uint32_t>(size)) << 32) |
                              (static_cast<std::uint64_t>(font) << 16) | (static_cast<std::uint64_t>(c.TextSize) << 8) |
                              kind;
    FontCommandMemo& memo = c.Work->fontCommands;
    for (const FontCommandMemo::Entry& e : memo.entries) {
        // The used flag keeps a slot that was not filled yet from matching by its key.
        if (e.used && e.key == key) {
            c.TextFontCommand = e.command;
            return;
        }
    }
    PclShortText<2 * kFontCommandChars> command;
    PclFixedWriter& w = command.writer();
    w.SymbolSet("10U", true);
    w.Font(true).Spacing(kLineFonts[font].spacing).Typeface(kLineFonts[font].typeface);
    if (kind == 0) {
        w.Font(true).PointSize(Decimals(size));
    } else if (kind == 1) {
        w.Font(true).Pitch(Decimals(size));
    }
    // Larger size codes have no entry in the look tables and get no style or weight.
    if (c.TextSize <= 4) WeightSuffix(w, c.TextSize, font);
    c.TextFontCommand = command.view().substr(0, kFontCommandChars);
    // Slots are refilled in turn, so the oldest entry is replaced first. The command is stored
    // after it was cut to length, so a hit gives the same text as a fresh build.
    FontCommandMemo::Entry& e = memo.entries[memo.next];
    memo.next = (memo.next + 1) % std::size(memo.entries);
    e.used = true;
    e.key = key;
    e.command = c.TextFontCommand;
}

// Settles the height first and the offset last, since the offset is derived from the final height.
// With a TextSplitMode other than 0 the height already in the structure is kept, and the fit to
// the symbol is left out.
void CalculateTextPosSize(BCDefStruct& c) {
    if (c.PresetWidths == 1) c.SymbolWidth = CalculateSpaceForLineDef(c, c.DrawnType, c.ElementString);
    if (c.TextSplitMode == 0) {
        // These kinds take the full bar height as text height and return early, without the fit,
        // the size correction or the TextMode placement.
        if (SameWidthElements(c.DrawnType)) {
            c.TextHeight = c.BarHeight;
            c.TextOffset = c.BarHeight;
            GetTextSpace(c);
            return;
        }
        c.TextHeight = c.BarHeight * 0.2f;
        const Kind t = c.DrawnType;
        // For a bar height of 10 the line is 2 high, or 4 when doubled here. A positive
        // TextPointSize then replaces either value.
        if (c.TextMode <= 19 || t == Kind::kEan8 || t == Kind::kEan13 || t == Kind::kUpcA || t == Kind::kUpcE) c.TextHeight *= 2.0f;
        if (c.TextPointSize > 0.0f) c.TextHeight = c.TextPointSize;
    }
    GetTextSpace(c);
    if (c.TextSplitMode == 0) {
        // The line may fill 97.5 percent of what lies between the start and stop patterns, less
        // the margin.
        const float room = (c.SymbolWidth - CalculateSpaceForLineDef(c, c.DrawnType, c.StartPattern) -
                            CalculateSpaceForLineDef(c, c.DrawnType, c.StopPattern) - c.ReadableTextMargin) *
                           0.975f;
        if (c.TextWidth > room) {
            // One step is enough because the width is proportional to the height: height 4 with
            // width 50 and room 40 becomes 3.2.
            c.TextHeight = c.TextHeight * room / c.TextWidth;
            GetTextSpace(c);
        }
    }
    // Added after the fit, so the correction is not scaled down with the line. The width and font
    // command are then built again for the new height.
    if (c.TextSizeCorrection != 0.0f) {
        c.TextHeight += c.TextSizeCorrection;
        GetTextSpace(c);
    }
    // The units digit of TextMode chooses the side, 1 for a positive offset (down) and 2 for a
    // negative one (up). The tens digit chooses how far the line moves into the bars. Other units
    // digits leave TextOffset alone, and AusgabeText writes no ordinary line for them.
    const std::uint32_t units = c.TextMode % 10;
    const std::uint32_t tens = c.TextMode / 10;
    if (units == 1) {
        if (tens == 0) {
            c.TextOffset = c.TextPointSize > 0.0f ? c.TextPointSize : c.TextHeight * 1.25f;
        } else if (tens == 1) {
            c.TextOffset = c.TextHeight * 0.5f;
        } else {
            c.TextOffset = 0.0f;
        }
        if (c.TextFont == 0) c.TextOffset -= c.TextHeight * 0.1f;
    } else if (units == 2) {
        float offset = 0.0f;
        if (tens == 0) {
            offset = c.BarHeight + c.TextHeight * 0.25f;
        } else {
            // Mode 12 with bars of 10 and text of 2.1 gives 10 - 1 = 9, stored below as -9. Font 0
            // adds another 0.42.
            offset = tens == 1 ? c.BarHeight - c.TextHeight / 2.1f : c.BarHeight - c.TextHeight;
            if (c.TextFont == 0) offset += c.TextHeight * 0.2f;
        }
        c.TextOffset = -offset;
    }
}

namespace {

// The line as an HP-GL/2 label kept in the readable-text macro.
void WriteLabel(BCDefStruct& c) {
    std::string line = c.ReadableText;
    bool present[256] = {};
    // A label ends at its first terminator byte, so the codes used in the line are noted to find
    // one that does not occur in it.
    for (unsigned char ch : line) present[ch] = true;
    std::uint8_t t = c.LabelTerminator != 0 ? c.LabelTerminator : 3;
    if (present[t]) {
        // Starts at 1, so a zero byte is not chosen as terminator.
        std::uint32_t free = 1;
        while (free < 256 && present[free]) ++free;
        if (free < 256) {
            t = static_cast<std::uint8_t>(free);
        } else {
            // With the codes 1 to 255 all in use, the line is cut before its first code 3, which
            // frees that code as terminator. The find succeeds because code 3 is among them.
            line.resize(line.find('\x03'));
            t = 3;
        }
    }
    std::string piece;
    PclWriter w(piece);
    w.Macro().MacroId(kReadableTextMacroId).DefineMacro();
    w.EnterHpgl2().Raw("DT").Byte(static_cast<char>(t)).Raw(";LB");
    if (!c.TextLeadDigit.empty()) w.Raw(c.TextLeadDigit).Byte(' ');
    w.Raw(line);
    if (!c.TextTrailDigit.empty()) w.Byte(' ').Raw(c.TextTrailDigit);
    // The digits are now part of the label; clearing them keeps them from being written a second
    // time.
    c.TextLeadDigit.clear();
    c.TextTrailDigit.clear();
    w.Byte(static_cast<char>(t));
    // If another byte had to stand in, a second DT sets the configured terminator again for later
    // labels.
    if (c.LabelTerminator != 0 && c.LabelTerminator != t) w.Raw(";DT").Byte(static_cast<char>(c.LabelTerminator));
    w.Byte(';').EnterPcl();
    // The macro is made permanent and not called here, unlike the temporary one in AusgabeText,
    // which is called and deleted at once.
    w.Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
    AddToHeap(c, piece);
}

// The line twice in the font of selection slot 2: half size in white in the
// back direction, then full size in black.
void WriteInSlotFont(BCDefStruct& c, std::uint32_t dir, std::uint32_t back) {
    const std::string line = c.ReadableText;
    const bool proportional = c.SlotFontSpacing != 0;
    // A fixed font has no height of its own here, so it is derived from the pitch: pitch 10 gives
    // 12, and the drop below is then 12 * 0.2 + 2 = 4.4 mm.
    const float size = proportional ? c.SlotFontHeight : 120.0f / c.SlotFontPitch;
    const float drop = size * 0.2f + 2.0f;
    // AusgabeText has already sent a shift out. For slot 0 this goes back to the primary font, and
    // the shift out at the end restores the state that AusgabeText closes with its own shift in.
    if (c.FontSlot == 0) AddToHeap(c, std::string(1, kShiftIn));
    std::string piece;
    PclWriter w(piece);
    // In white, turned back, half size.
    w.PushCursor();
    w.Cursor().Letter('p').Direction(dir).Down(Dp(drop)).Left(Dp(c.SymbolWidth * 0.5f));
    w.Cursor().Letter('p').Direction(back);
    w.Colour().Letter('o').Letter('n').Pattern(1);
    if (proportional) w.Font().Spacing(1).PointSize(Decimals(c.SlotFontHeight * 0.5f));
    else w.Font().Letter('p').Pitch(Decimals(c.SlotFontPitch * 2.0f));
    w.TransparentData(line);
    // In black, full size.
    w.Cursor().Letter('p').Direction(dir);
    w.Colour().Letter('t');
    if (proportional) w.Font().PointSize(Decimals(c.SlotFontHeight));
    else w.Font().Pitch(Decimals(c.SlotFontPitch));
    w.TransparentData(line).PopCursor();
    AddToHeap(c, piece);
    if (c.FontSlot == 0) AddToHeap(c, std::string(1, kShiftOut));
}

// The lead and trail digits left and right of the bar field.
void WriteLeadTrail(BCDefStruct& c, bool postScript) {
    const std::size_t n = std::strlen(c.ReadableText);
    // One average character width with 20 percent spare, beyond the symbol: a 20 mm line of 10
    // characters and a 50 mm symbol give 2.4 + 50 = 52.4. The line must not be empty, which
    // AusgabeText has checked.
    const float w = c.TextWidth / static_cast<float>(n) * 1.2f + c.SymbolWidth;
    // Centres the digits on the bar height: bars of 10 and text of 4 give (10 - 3) / 2 = 3.5.
    const float h = (c.BarHeight - c.TextHeight * 0.75f) * 0.5f;
    const bool middle = c.ShowStartStop != 0;
    if (!postScript) {
        std::string piece;
        PclWriter out(piece);
        if (middle) {
            out.Macro().CursorStack(1).Letter('s');
            out.Cursor().Left(Dp(w)).Up(Dp(h));
        } else {
            out.MoveLeft(Dp(w));
        }
        out.Text(c.TextLeadDigit.c_str());
        // The cursor stands behind the lead digits by now, so the way to the right spans the
        // symbol plus a gap of 0.7 mm.
        if (!c.TextTrailDigit.empty()) out.MoveRight(Dp(c.SymbolWidth + 0.7f)).Text(c.TextTrailDigit.c_str());
        AddToHeap(c, piece);
    } else {
        const float y = middle ? -h * c.PostScriptScale : c.TextOffset * c.PostScriptScale;
        // The currentpoint leaves x and y on the stack, and the closing moveto takes them back.
        // Both calls therefore measure from the same point, unlike the PCL form, where the trail
        // follows the lead.
        auto show = [&](const char* text, float x) {
            AddToHeap(c, std::string("currentpoint") + kCrLf + "(" + PsString(text) + ") " + Ps(x) + " " + Ps(y) +
                      " rmoveto show moveto" + kCrLf);
        };
        if (!c.TextLeadDigit.empty()) show(c.TextLeadDigit.c_str(), -w * c.PostScriptScale);
        if (!c.TextTrailDigit.empty()) show(c.TextTrailDigit.c_str(), 0.7f * c.PostScriptScale);
    }
    c.TextLeadDigit.clear();
    c.TextTrailDigit.clear();
}

}  // namespace

namespace {

// The readable line's PCL is spelled in the workspace's room: a text of its
// own for each piece, made and freed at every symbol, was a fifth of the
// line's cost.
PclWriter LineWriter(BCDefStruct& c) {
    // There is one buffer for the line, and a new writer empties it. Pass the text to AddToHeap
    // before asking for the next writer, as the callers here do.
    std::string& room = c.Work->lineText;
    room.clear();
    return PclWriter(room);
}

void AddByte(BCDefStruct& c, const char& byte) { AddToHeap(c, std::string_view(&byte, 1)); }

}  // namespace

void AusgabeText(BCDefStruct& c) {
    // The test for an empty line also protects WriteLeadTrail, which divides by the number of
    // characters.
    if (c.ErrorCode != 0 || c.ReadableText[0] == '\0') return;
    const bool postScript = c.OutputMode == kBarcodePostScript;
    // An odd direction is taken down to the even one below it, so 91 becomes 90.
    const std::uint32_t dir = (c.Direction % 2 == 1) ? c.Direction - 1 : c.Direction;
    // The opposite direction, within the four that PCL defines.
    const std::uint32_t back = (dir + 180) % 360;
    // Comes before the TextMode test, so a label is written whatever the mode.
    if (c.LabelText == 1 && c.OutputMode == kBarcodePcl) return WriteLabel(c);
    const std::uint32_t units = c.TextMode % 10;
    if (units != 1 && units != 2) return;
    // The line is recorded in a macro, which is called and deleted at the end of this function.
    const bool temporaryMacro = c.TextMacroFlag == 1 && c.Direction < 90;
    if (!postScript) {
        if (temporaryMacro) {
            PclWriter w = LineWriter(c);
            w.Macro().MacroId(kReadableTextMacroId).DefineMacro();
            AddToHeap(c, w.out());
        }
        AddByte(c, kShiftOut);
    }
    // The slot font's form is PCL: a PostScript job gets the line in its own font.
    if (c.TextInSlotFont != 0 && !postScript) {
        WriteInSlotFont(c, dir, back);
    } else {
        AddToHeap(c, c.TextFontCommand.c_str());
        if (c.ErrorCode != 0) return;
        const std::string_view line = c.ReadableText;
        // Distance from the symbol's right edge to the start of a centred line. A symbol of 50 and
        // a line of 20 give 35, so 15 stay free on either side.
        const float centre = (c.SymbolWidth + c.TextWidth) * 0.5f;
        if (!postScript) {
            PclWriter w = LineWriter(c);
            w.PushCursor();
            if (c.Direction != 0) w.PrintDirection(c.Direction);
            // A line below moves down; its sign is written once, whichever it is.
            w.Cursor().ByY(Dp(c.TextOffset));
            // The inner push and pop bring the cursor back to the right edge at the line's height,
            // where WriteLeadTrail starts measuring.
            w.PushCursor().MoveLeft(Dp(centre)).TransparentData(line).PopCursor();
            AddToHeap(c, w.out());
        } else {
            AddToHeap(c, std::string("currentpoint") + kCrLf + "(" + PsString(line) + ") " +
                      Ps(-centre * c.PostScriptScale) + " " + Ps(c.TextOffset * c.PostScriptScale) + " " +
                      c.PostScriptNegate.c_str() + "rmoveto show moveto" + kCrLf);
        }
        if (!c.TextLeadDigit.empty() || !c.TextTrailDigit.empty()) WriteLeadTrail(c, postScript);
        if (c.OutputMode == kBarcodePcl) {
            PclWriter w = LineWriter(c);
            if (dir > 1) w.PrintDirection(dir);
            AddToHeap(c, w.PopCursor().out());
        }
    }
    if (!postScript) {
        // Ends the shift out sent before the line. It comes before the macro is closed, so both
        // shifts are recorded inside it.
        AddByte(c, kShiftIn);
        if (temporaryMacro) {
            PclWriter w = LineWriter(c);
            // The order matters: the definition must be closed before the macro can be called, and
            // the call must come before the id is deleted.
            w.Macro().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakeTemporary);
            w.Macro().MacroControl(pcl_macro::kCall).MacroControl(pcl_macro::kDeleteId);
            AddToHeap(c, w.out());
        }
    }
}

}  // namespace qor
