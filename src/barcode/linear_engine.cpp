/*
 * Turns one barcode request into drawing commands on the context's output list.
 * DruckeTovarinBarcode checks the request, copies it into the BCDefStruct and looks up the
 * symbology's row; RunSymbology fills the open geometry and calls the row's operation.
 * DrawLinearSymbol takes an encoded symbol into the context and has DrawElements work out the
 * widths and send one of four walks along the element string, chosen by DrawnType. The functions
 * share the context, whose ErrorCode stops a walk once it is set. Drawing starts and ends on the
 * base line, so vertical moves must be undone, even after an error.
 */
#include "barcode/linear_engine.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "barcode/barcode_context.h"
#include "barcode/barcode_data.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_request.h"
#include "barcode/element_runs.h"
#include "barcode/readable_text.h"
#include "barcode/symbology_table.h"
#include "base/log.h"

namespace qor {

namespace {

// The kind drawn, not the one asked for, picks the alphabet of the element string: here '1' and
// '0' modules with a blank between groups.
bool EanAlphabet(Kind t) { return t == Kind::kEan8 || t == Kind::kEan13 || t == Kind::kUpcA || t == Kind::kUpcE || t == Kind::kUpcEAddOn2 || t == Kind::kUpcEAddOn5; }
bool PostnetAlphabet(Kind t) { return t >= Kind::kZip11 && t <= Kind::kZip5; }
bool FourStateAlphabet(Kind t) { return t == Kind::kKix || (t >= Kind::kFcc37 && t <= Kind::kFcc67Man) || t == Kind::kSingapore4State || t == Kind::kRoyalMail; }

}  // namespace

// Divides the symbol's width by its narrow units. With a ratio of 3 the string "0101" counts 1 + 3
// + 1 + 3 = 8 units, so a width of 80 gives 10. An empty string gives 0 instead of a division by
// zero.
float CalculateStrokeWidthTovarinMode(const BCDefStruct& c) {
    float n = 0.0f;
    for (char e : c.ElementString) {
        if (EanAlphabet(c.DrawnType)) {
            if (e != ' ') n += 1.0f;
        } else {
            n += 1.0f + static_cast<float>(e - '0') * (c.WideRatio - 1.0f);
        }
    }
    return n == 0.0f ? 0.0f : c.SymbolWidth / n;
}

namespace {

// Where a walk stands: x is the way covered so far, yShift the downward shift now in force, group
// the count of blanks passed, and guard 1 while EAN bars keep their full height.
struct Walk {
    float x = 0.0f;
    float yShift = 0.0f;
    int guard = 1;
    int group = 0;
};

bool LineInBars(std::uint32_t mode) { return mode == 11 || mode == 12 || mode == 21 || mode == 22; }

// The height of a bar, shortened under a line set into the bar field, and
// the shift that keeps shortened bars on the base line for a line above.
float BarHeightAt(BCDefStruct& c, Walk& walk, bool shorten, float eanFactor1, float eanFactor2) {
    float h = c.BarHeight;
    // With a bar height of 100, a text height of 10 and factors 0.7 and 1.2, modes 11 and 12 give
    // 93, modes 21 and 22 give 88.
    if (shorten && LineInBars(c.TextMode)) h = c.BarHeight - c.TextHeight * (c.TextMode < 20 ? eanFactor1 : eanFactor2);
    if (c.TextMode == 12 || c.TextMode == 22) {
        // The shift is written once, at the first shortened bar, and taken back at the next full
        // one. That works because a walk passes the same factors throughout, so its shortened bars
        // share one height.
        if (h != c.BarHeight && walk.yShift == 0.0f) {
            walk.yShift = c.BarHeight - h;
            MoveRelY(c, walk.yShift);
        } else if (h == c.BarHeight && walk.yShift != 0.0f) {
            MoveRelY(c, -walk.yShift);
            walk.yShift = 0.0f;
        }
    }
    return h;
}

// Group 0 is the left guard; in EAN-13 the centre guard is 7 and the right one 14. The add-on
// kinds have no case, so guard keeps what WalkEan gave it at the start.
void UpdateGuard(const BCDefStruct& c, Walk& walk) {
    const Kind t = c.DrawnType;
    const int g = walk.group;
    auto within = [g](int a, int b) { return g >= a && g <= b; };
    switch (t) {
        case Kind::kEan8: walk.guard = within(1, 4) || within(6, 9) ? 0 : 1; break;
        case Kind::kEan13: walk.guard = within(1, 6) || within(8, 13) ? 0 : 1; break;
        case Kind::kUpcA: walk.guard = within(2, 6) || within(8, 12) ? 0 : 1; break;
        case Kind::kUpcE: walk.guard = within(1, 6) ? 0 : 1; break;
        default: break;
    }
}

[[gnu::noinline]] void WalkEan(BCDefStruct& c, Walk& walk) {
    const std::string& s = c.ElementString;
    const bool font0 = c.TextFont == 0;
    if ((c.DrawnType == Kind::kUpcEAddOn2 || c.DrawnType == Kind::kUpcEAddOn5) && c.TextMode == 21) walk.guard = 0;
    std::size_t i = 0;
    while (i < s.size() && c.ErrorCode == 0) {
        std::size_t k;
        if (s[i] == '1') {
            // A run of equal modules is one element: "0001101" becomes space 3, bar 2, space 1,
            // bar 1. RunFrom stops at a blank, so a run stays inside its group; the cap of 4 keeps
            // the index inside the four widths.
            k = RunFrom(s, i, '1');
            const float w = c.BarWidths[std::min<std::size_t>(k, 4) - 1];
            const float h = BarHeightAt(c, walk, walk.guard == 0, font0 ? 0.5f : 0.7f, font0 ? 1.1f : 1.2f);
            DrawLineFunction(c, w, h);
            MoveRelX(c, w);
            walk.x += w;
        } else {
            k = RunFrom(s, i, '0');
            const float w = c.SpaceWidths[std::min<std::size_t>(k, 4) - 1];
            MoveRelX(c, w);
            walk.x += w;
        }
        i += k;
        if (i < s.size() && s[i] == ' ') {
            ++i;
            ++walk.group;
            UpdateGuard(c, walk);
        }
    }
}

void WalkPostnet(BCDefStruct& c) {
    const std::string& s = c.ElementString;
    for (std::size_t i = 0; i < s.size() && c.ErrorCode == 0; ++i) {
        if (s[i] == 'L') {
            DrawLineFunction(c, c.BarWidths[0], c.BarHeight);
        } else {
            // A short bar starts 1.9 lower and is 1.3 high, so it ends on the base line of a
            // symbol 3.2 high.
            MoveRelY(c, 1.9f);
            DrawLineFunction(c, c.BarWidths[0], 1.3f);
            MoveRelY(c, -1.9f);
        }
        // SpaceWidths[0] is here the step from bar to bar, bar included; after the last bar the
        // cursor moves by the bar alone.
        MoveRelX(c, i + 1 < s.size() ? c.SpaceWidths[0] : c.BarWidths[0]);
    }
}

void WalkFourState(BCDefStruct& c) {
    // With q the height over 2.75, '0' is the full bar, '1' the upper 1.75q, '2' the lower 1.75q
    // and '3' the middle 0.75q; the last two start q lower.
    const float q = c.BarHeight / 2.75f;
    float s = 0.0f;
    for (const char e : c.ElementString) {
        if (c.ErrorCode != 0 || static_cast<unsigned char>(e) > 127) break;
        float h = 0.0f;
        if (e == '0' || e == '1') {
            if (s != 0.0f) {
                MoveRelY(c, -s);
                s = 0.0f;
            }
            h = e == '0' ? c.BarHeight : 1.75f * q;
        } else if (e == '2' || e == '3') {
            if (s == 0.0f) {
                s = q;
                MoveRelY(c, s);
            }
            h = e == '2' ? 1.75f * q : 0.75f * q;
        } else {
            c.ErrorCode = barcode_error::kBadElement;
            DebugInLogFile("ERROR: Barcode Internal", 10);
            break;
        }
        DrawLineFunction(c, c.BarWidths[0], h);
        MoveRelX(c, c.SpaceWidths[0] + c.BarWidths[0]);
    }
    if (s != 0.0f) {
        // The way back to the top is written even after an error.
        const std::uint8_t error = c.ErrorCode;
        if (error != 1) c.ErrorCode = 0;
        MoveRelY(c, -s);
        c.ErrorCode = error;
    }
}

// The string alternates bar and space, so it is read in pairs and one move covers both. A string
// of odd length ends in a bar, which is moved past alone.
[[gnu::noinline]] void WalkGeneric(BCDefStruct& c, Walk& walk) {
    const std::string& s = c.ElementString;
    const bool font0 = c.TextFont == 0;
    const ElementWidths bars(c.BarWidths);
    const ElementWidths spaces(c.SpaceWidths);
    const float c0 = (c.SymbolWidth - c.TextWidth) / 2.0f;
    std::size_t i = 0;
    while (i < s.size() && c.ErrorCode == 0) {
        const float w = bars[s[i]];
        // A TextWidth of 40 centred in a SymbolWidth of 100 begins at 30, so bars reaching between
        // 29.5 and 70.5 are shortened.
        const bool under = walk.x + w + 0.5f > c0 && walk.x - 0.5f < c0 + c.TextWidth;
        const float h = BarHeightAt(c, walk, under, font0 ? 0.6f : 0.7f, font0 ? 1.15f : 1.25f);
        DrawLineFunction(c, w, h);
        if (i + 1 >= s.size()) {
            MoveRelX(c, w);
            walk.x += w;
            i += 1;
        } else {
            const float step = w + spaces[s[i + 1]];
            MoveRelX(c, step);
            walk.x += step;
            i += 2;
        }
    }
}

}  // namespace

namespace {

// Draws the context's element string.
void DrawElements(BCDefStruct& c) {
    if (c.ErrorCode != 0) return;
    InitBarcode(c);
    if (c.ErrorCode != 0) return;
    const float m = c.PresetWidths == 0 ? CalculateStrokeWidthTovarinMode(c) : c.BarWidths[0];
    if (c.DrawnType == Kind::kUpcEAddOn2) MoveRelX(c, c.SymbolWidth * 0.5f);
    if (c.DrawnType == Kind::kUpcEAddOn5) MoveRelX(c, c.SymbolWidth / 5.0f);
    if (c.ErrorCode != 0) return;
    if (c.PresetWidths == 0) {
        const float r = c.WideRatio;
        // A ratio of 2 gives 1, 2, 3 and 4 times m, the widths of runs of 1 to 4 modules in
        // WalkEan; a ratio of 3 gives 1, 3, 5 and 7.
        const float widths[4] = {m, (r - 1) * m + m, 2 * m * (r - 1) + m, 3 * m * (r - 1) + m};
        std::copy(widths, widths + 4, c.BarWidths);
        std::copy(widths, widths + 4, c.SpaceWidths);
    }
    CalculateTextPosSize(c);
    if (c.ErrorCode != 0) return;
    const bool postScript = c.OutputMode == kBarcodePostScript;
    // currentpoint leaves the start position on the PostScript stack and the moveto after the walk
    // takes it off, so the drawing between them must leave the stack as it was.
    if (postScript) AddToHeap(c, "currentpoint\r\n");
    MoveRelY(c, -c.BarHeight);
    Walk walk;
    {
        const GatheredPieces gathered(c);
        if (EanAlphabet(c.DrawnType)) {
            WalkEan(c, walk);
        } else if (PostnetAlphabet(c.DrawnType)) {
            WalkPostnet(c);
        } else if (FourStateAlphabet(c.DrawnType)) {
            WalkFourState(c);
        } else {
            WalkGeneric(c, walk);
        }
    }
    // The cursor goes back to the base line even when drawing failed half
    // way, so the job goes on where it would have after the symbol. Only a
    // list lost for want of memory takes nothing more.
    const std::uint8_t error = c.ErrorCode;
    if (error != 1) c.ErrorCode = 0;
    // A walk that ended on a shortened bar has left its shift in force.
    if (walk.yShift != 0.0f) MoveRelY(c, -walk.yShift);
    MoveRelY(c, c.BarHeight);
    if (postScript) AddToHeap(c, "moveto\r\n");
    // The engine accepts the directions 0, 1, 90, 180 and 270, so this holds for the last three.
    if (c.OutputMode == kBarcodePcl && c.Direction > 2)
        AddPcl(c, [&](PclFixedWriter& w) { w.PrintDirection(c.Direction); });
    c.ErrorCode = error;
}

}  // namespace

// Only answers and logs: it has no context, so setting an error is left to the caller.
bool NumericText(std::string_view text) {
    if (AllDigits(CText(text))) return true;
    DebugInLogFile("ERROR: Barcode is not numeric", 10);
    return false;
}

void PutLinearSymbol(BCDefStruct& c, const LinearSymbol& s) {
    c.DrawnType = s.type;
    SetBarcodeData(c, s.data);
    SetReadableText(c, s.readable);
    c.CheckChars = s.checkChars;
    // The line clears its outer digits when it has set them.
    if (!s.leadDigit.empty()) c.TextLeadDigit = s.leadDigit;
    if (!s.trailDigit.empty()) c.TextTrailDigit = s.trailDigit;
    c.ElementString = s.elements;
    c.StartPattern = s.startPattern;
    c.StopPattern = s.stopPattern;
}

void DrawLinearElements(BCDefStruct& c) { DrawElements(c); }

// e is the data's error: the symbol is still drawn, but without its readable line, and e then
// replaces an error of the drawing.
void DrawLinearSymbol(BCDefStruct& c, const LinearSymbol& s, std::uint8_t e) {
    PutLinearSymbol(c, s);
    DrawElements(c);
    if (e == 0 && c.ErrorCode == 0 && c.TextMode != 0) AusgabeText(c);
    if (e != 0) c.ErrorCode = e;
}

namespace {

// n blanks (at most 254), without making a string of them.
std::string_view Blanks(std::size_t n) {
    static constexpr auto kBlanks = [] {
        std::array<char, 254> blanks{};
        blanks.fill(' ');
        return blanks;
    }();
    return {kBlanks.data(), std::min(n, kBlanks.size())};
}

void FillValue(float& field, Fill how, float value) {
    if (how == Fill::kSet || (how == Fill::kIfZero && field == 0.0f)) field = value;
}

// The geometry of the row's symbology where the request left it open, then
// its operation; n is the data's length. An error the operation sets is
// logged with the symbology and the step it comes from.
void RunSymbology(BCDefStruct& c, const SymbologyRow& row, std::uint32_t n) {
    const LinearDefaults& g = row.linear.geometry;
    FillValue(c.BarHeight, g.heightFill, g.height);
    // With 10 a character, a base of 20 and 12 characters the width becomes 140, if the fill rule
    // lets it.
    FillValue(c.SymbolWidth, g.widthFill, g.widthPerCharacter * static_cast<float>(n) + g.widthBase);
    FillValue(c.WideRatio, g.ratioFill, g.ratio);
    if (g.textMode >= 0) c.TextMode = static_cast<std::uint32_t>(g.textMode);
    if (row.linear.draw == nullptr) return;
    row.linear.draw(c);
    if (c.ErrorCode != 0 && LogLevelActive(10)) {
        const char* step = row.linear.errorStep != nullptr ? row.linear.errorStep(c.ErrorCode) : nullptr;
        LogF(10, "ERROR: Barcode %s: %s, error %u", row.name != nullptr ? row.name : "font",
             step != nullptr ? step : "drawing", static_cast<unsigned>(c.ErrorCode));
    }
}

}  // namespace

// A request refused by the checks returns null with ErrorCode set and adds nothing to the output;
// past them the output list is returned, even when the symbology failed.
DataBuffer* DruckeTovarinBarcode(BCDefStruct& c, const LinearRequest& r) {
    c.TextSizeCorrection = r.TextSizeCorrection;
    c.TextMacroFlag = r.TextMacroFlag;
    c.LabelTerminator = r.LabelTerminator;
    c.AutoLengthAdjust = r.AutoLengthAdjust;
    c.FontSlot = r.FontSlot;
    c.SlotFontSpacing = r.SlotFontSpacing;
    c.SlotFontPitch = r.SlotFontPitch;
    c.SlotFontHeight = r.SlotFontHeight;
    c.TextInSlotFont = r.TextInSlotFont;
    c.ErrorHandling = r.ErrorHandling;
    c.ReadableTextMargin = r.ReadableTextMargin;
    if (r.BarcodeType < Kind::kInterleaved2of5 || r.BarcodeType > Kind::kLexmarkCode39Font3) {
        c.ErrorCode = barcode_error::kUnknownType;
        DebugInLogFile("ERROR: Barcode type out of range", 10);
        return nullptr;
    }
    char none[1] = {};
    char* data = r.Data != nullptr ? r.Data : none;
    std::uint32_t length = r.DataLength;
    if (std::strlen(data) > kMaxEngineData || length > kMaxEngineData) {
        c.ErrorCode = barcode_error::kTooMuchData;
        DebugInLogFile("ERROR: Barcode user information is too long", 10);
        return nullptr;
    }
    c.LeadingBlanks.clear();
    c.TrailingBlanks.clear();
    // Length 0 asks for the text to be measured and its outer blanks taken off, to be written
    // around the symbol instead. A given length keeps blanks as data.
    if (length == 0) {
        std::size_t lead = 0;
        while (data[lead] == ' ') ++lead;
        c.LeadingBlanks = Blanks(std::min<std::size_t>(lead, 254));
        data += lead;
        // Code 39 keeps its trailing blanks as data.
        if (r.BarcodeType != Kind::kCode39) {
            std::size_t n = std::strlen(data);
            std::size_t trail = 0;
            while (n > 0 && data[n - 1] == ' ') {
                data[--n] = '\0';
                ++trail;
            }
            c.TrailingBlanks = Blanks(std::min<std::size_t>(trail, 253));
        }
        length = static_cast<std::uint32_t>(std::strlen(data));
    }
    c.DataLength = length;
    data[length] = '\0';
    const std::uint32_t d = r.Direction;
    if (d != 0 && d != 1 && d != 90 && d != 180 && d != 270) {
        c.ErrorCode = barcode_error::kBadDirection;
        DebugInLogFile("ERROR: Printdirection flag", 10);
        return nullptr;
    }
    c.ErrorCode = 0;
    // Copies by length, so zero bytes within the data survive here; the readable line below stops
    // at the first.
    std::memcpy(c.BarcodeData, data, length + 1);
    c.BarHeight = r.BarHeight;
    c.SymbolWidth = r.SymbolWidth;
    c.WideRatio = r.WideRatio;
    c.Direction = r.Direction;
    c.TextMode = r.TextMode;
    c.BarcodeType = r.BarcodeType;
    c.DrawnType = r.BarcodeType;
    if (r.UsePresetWidths != 1) c.PresetWidths = 0;
    std::strcpy(c.ReadableText, data);
    c.ShowStartStop = r.ShowStartStop;
    c.ShowCheckDigit = r.ShowCheckDigit;
    c.OutputMode = r.OutputMode;
    c.CheckChars.clear();
    const bool slotFontSized = (c.SlotFontSpacing == 0 && c.SlotFontPitch != 0.0f) ||
                               (c.SlotFontSpacing == 1 && c.SlotFontHeight != 0.0f) || c.SlotFontSpacing > 1;
    if (!(c.TextMode == 1 && c.OutputMode == kBarcodePcl && slotFontSized)) c.TextInSlotFont = 0;
    if (!c.LeadingBlanks.empty()) AddToHeap(c, c.LeadingBlanks.c_str());
    c.TextFont = r.TextFont > 5 ? 0 : r.TextFont;
    c.TextPointSize = 0.0f;
    std::uint8_t size = r.TextSize;
    if (size > 9) {
        // 95 asks for 9.5 points and keeps 5 as the size; 87 gives 8.7 points and size 0, since
        // sizes over 5 fall to 0. A size of 0, as from 100, becomes 3.
        c.TextPointSize = static_cast<float>(size) / 10.0f;
        size = size % 10;
    }
    if (size > 5) {
        size = 0;
    } else if (size == 0) {
        size = 3;
    }
    c.TextSize = size;
    // A kind without a row, or data that begin with a zero byte, draws nothing and raises no
    // error.
    if (const SymbologyRow* row = SymbologyOfKind(c.BarcodeType); row != nullptr && c.BarcodeData[0] != '\0')
        RunSymbology(c, *row, static_cast<std::uint32_t>(std::strlen(data)));
    // Kept aside so that what is written next cannot change the error the caller sees.
    const std::uint8_t error = c.ErrorCode;
    if (error != 0) BCError_Print(c, error);
    if (!c.TrailingBlanks.empty()) AddToHeap(c, c.TrailingBlanks.c_str());
    c.ErrorCode = error;
    return c.OutputList;
}

}  // namespace qor
