/*
 * Turns one request into printer commands by unpacking its packed option numbers, width lists and
 * height, then handing them to the drawing code. After the type lookup the path splits:
 * two-dimensional symbols and the OMR strip are drawn straight from the context, while linear ones
 * first get their symbology's defaults and complete width sets and go to the engine as a
 * LinearRequest. Both paths write into the output list of one context, which passes to the caller
 * at the end. An unknown type or too much linear data returns null instead, but a failed
 * two-dimensional symbol still returns its list after the error mark is drawn.
 */
#include "barcode/barcode_request.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "barcode/barcode_output.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "barcode/symbologies.h"
#include "barcode/symbology_table.h"
#include "barcode/type_defaults.h"
#include "base/log.h"
#include "base/number_helpers.h"

namespace qor {

namespace bc = barcode_code;

namespace {

constexpr float kDotsToMm = 0.0423333f;      // 600-dpi dots
constexpr float kPointsToMm = 0.3527777f;

// Truncates, so 7.9 gives 7. NaN and values outside the range give 0, because converting them
// directly would be undefined. A negative value goes through 64 bits and wraps: -1 gives
// 4294967295.
std::uint32_t ToUnsigned(float v) {
    if (!(v == v)) return 0;
    if (v >= 4294967296.0f || v <= -2147483648.0f) return 0;
    if (v >= 0) return static_cast<std::uint32_t>(v);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

// Up to four comma-separated numbers.
void ReadWidthList(const char* list, float out[4], bool decimal, float scale) {
    std::string_view rest = list != nullptr ? list : "";
    // Entries beyond the end of the list keep what out already held, and a fifth number is
    // ignored.
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        const std::size_t comma = rest.find(',');
        const std::string token(rest.substr(0, comma));
        // The scale applies to whole numbers; decimal values are stored as they are read.
        out[i] = decimal ? ts_atof(token.c_str()) : static_cast<float>(ts_atol(token.c_str())) * scale;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

std::int32_t LeadingNumber(const char* list) { return list != nullptr ? ts_atoi(list) : 0; }

// Each width at least the one before: i = 1, 2 add the first, i = 3 doubles the second.
void WidthProgression(float* w) {
    // Works upward, since each step uses the width just settled: 2,0,0,0 becomes 2,4,6,8. A set of
    // zeros stays zero.
    for (int i = 1; i <= 3; ++i) {
        if (w[i] <= w[i - 1]) w[i] = i < 3 ? w[i - 1] + w[0] : 2 * w[1];
    }
}

// Expects the units digit of the placement, after the check digit and start/stop parts are
// stripped. 0, 1, 8 and 9 give mode 0.
std::uint32_t TextModeOf(std::uint32_t placement) {
    switch (placement) {
        case 2: return 21;
        case 3: return 11;
        case 4: return 1;
        case 5: return 2;
        case 6: return 12;
        case 7: return 22;
        default: return 0;
    }
}

// The two-dimensional symbols and the OMR strip, drawn by their own operations.
void DrawTwoDimensional(BCDefStruct& c, BarcodeRequest& r, std::uint32_t placement, std::uint32_t textCode) {
    // A length of 0 means zero-terminated text. The measured length goes to PDF_417; the other
    // operations get DataLength as it came, even when it is 0.
    const std::uint32_t n = r.DataLength != 0 ? r.DataLength : static_cast<std::uint32_t>(std::strlen(r.Data));
    switch (r.TypeCode) {
        case bc::kPdf417:
            c.Direction = 0;
            c.SymbolWidth = -8.0f;
            break;
        case bc::kDataMatrix:
            c.Direction = 0;
            c.SymbolWidth = -8.0f;
            break;
        default:
            break;
    }
    // Any other output mode draws nothing and sets no error, so the caller returns the list as it
    // stands.
    if (r.OutputMode != kBarcodePcl && r.OutputMode != kBarcodePostScript) return;
    switch (r.TypeCode) {
        case bc::kPdf417: return PDF_417(c, r.Data, placement, n);
        case bc::kDataMatrix:
            return Datamatrix(c, r.Data, placement, textCode, c.BarWidths[0], c.SpaceWidths[0], r.DataLength);
        case bc::kMaxicode: return Maxicode(c, r.Data, c.SpaceWidths[0], c.SpaceWidths[1], r.DataLength, r.OutputMode);
        case bc::kOmr: return BC_OMR(c, r.Data, placement, r.DataLength);
        default: break;
    }
    // Types without a case above are drawn as QR Code. Here the width lists carry settings: the
    // first bar number is the module, the first space number the input mode. Values out of range
    // fall back to 10 for the module, 2 for the level and 0 for the mode.
    std::int32_t module = LeadingNumber(r.BarWidthList);
    if (module == 0) module = 10;
    const std::uint32_t o = r.SymbolOptions;
    const std::uint32_t level = (o == 1 || o == 3 || o == 4) ? o : 2;
    const std::int32_t mode = LeadingNumber(r.SpaceWidthList);
    const std::uint32_t inputMode = mode >= 1 && mode <= 4 ? static_cast<std::uint32_t>(mode) : 0;
    c.ErrorCode = qr_code_model2(c, r.Data, r.DataLength, r.OutputMode, level, inputMode,
                                 static_cast<std::uint32_t>(module), r.Height > 0 ? 1 : 0);
}

}  // namespace

// A row with a name is settled by the table, with the first bar number choosing among its variants
// where it has them. A row without one belongs to a font whose name depends on the request and is
// built below.
BarcodeTypeInfo LookupBarcodeType(std::uint32_t code, float textOptions, const char* barList, const char* spaceList) {
    const SymbologyRow* row = FindSymbology(code);
    if (row == nullptr) return {};
    if (row->name != nullptr) {
        if (row->variants[0] == Kind::kNone) return {true, row->name, row->kind};
        const std::int32_t list = LeadingNumber(barList);
        // Numbers 1 to 3 pick a variant, so 2 takes variants[1]; anything else takes the row's own
        // kind.
        return {true, row->name, list >= 1 && list <= 3 ? row->variants[list - 1] : row->kind};
    }
    const std::int32_t list = LeadingNumber(barList);
    if (code == bc::kHpCode128Bitmap) {
        // The options are truncated before the test: 8 is the narrow font, 7.9 is still the wide
        // one.
        return ToUnsigned(textOptions) > 7 ? BarcodeTypeInfo{true, "HPUS_CODE128BITMAP", row->variants[0]}
                                           : BarcodeTypeInfo{true, "HPUS_CODE128BITMAP_WIDE", row->variants[1]};
    }
    if (code == bc::kCanonCode39) {
        int font = 1;
        switch (list) {
            case 1: font = 2; break;
            case -3: font = 3; break;
            case -5: font = 4; break;
            case 5: font = 5; break;
            default: break;
        }
        return {true, "CANON_CODE39_FONT" + std::to_string(font), row->variants[font - 1]};
    }
    if (code == bc::kCanonCodabar) {
        const std::int32_t s = LeadingNumber(spaceList);
        const int font = s == 24 ? 2 : (s == 4 ? 3 : 1);
        return {true, "CANON_CODABAR_FONT" + std::to_string(font), row->variants[font - 1]};
    }
    // A nameless row that none of the codes above handles counts as unknown.
    return {};
}

// Kept out of its caller: inlined into it, the two-dimensional symbols it
// draws came out slower (QR Code 0.5 % more instructions).
[[gnu::noinline]] DataBuffer* DruckeVelmoorBarcode(const BarcodeRequest& request) {
    // The values are the call's own, as arguments are: the data pointer may
    // move past an erased start character here, the caller's does not.
    BarcodeRequest r = request;
    std::uint32_t textCode = ToUnsigned(r.TextOptions);
    std::uint32_t placement = r.SymbolOptions;
    BarcodeContextOwner owner;
    if (!owner.ok()) {
        DebugInLogFile("BCDefStruct malloc error:", 10);
        return nullptr;
    }
    char none[1] = {};
    // The text is measured with strlen further on, so a null pointer is replaced by an empty,
    // writable text that lives as long as this call.
    if (r.Data == nullptr) r.Data = none;
    BCDefStruct& c = owner.context();
    if (r.PostScriptScale != 0.0f) c.PostScriptScale = r.PostScriptScale;
    c.PresetWidths = 1;
    // Points until the symbology's defaults are in; the linear engine takes
    // it into the context, the two-dimensional symbols at once.
    float height = r.Height < 0 ? -r.Height : r.Height;
    const std::uint32_t code = r.TypeCode;
    const bool pdf = code == bc::kPdf417;
    const bool matrix = code == bc::kDataMatrix;
    const bool omr = code == bc::kOmr;
    // Brings the placement into the range each family understands. Data Matrix gets 0 or 1, and
    // PDF417 the units digit with 0 read as 2, so 30 gives 2. For the rest, 9993 must be tested
    // before the range above 999, which would turn it into 1; 121 becomes 1, while 112 keeps its
    // digits for unpacking below.
    if (matrix) {
        if (placement != 0) placement = 1;
    } else if (pdf) {
        placement %= 10;
        if (placement == 0) placement = 2;
    } else if (code != bc::kMaxicode && !omr) {
        if (placement == 9993) placement = 3;
        else if (placement % 10 == 1 || placement > 999) placement = 1;
    }
    const bool unscaled = pdf || matrix || omr;
    // Linear bar widths arrive as 600-dpi dots: 10 becomes about 0.423 mm. PDF417, Data Matrix and
    // OMR keep the plain numbers.
    ReadWidthList(r.BarWidthList, c.BarWidths, false, unscaled ? 1.0f : kDotsToMm);
    const bool emptySpaces = r.SpaceWidthList == nullptr || r.SpaceWidthList[0] == '\0';
    if (matrix) {
        c.SpaceWidths[0] = static_cast<float>(ts_atol(r.SpaceWidthList != nullptr ? r.SpaceWidthList : ""));
    } else {
        // Without a space list the bar list serves for both, except for PDF417 and OMR, where the
        // space values have a meaning and a number format of their own.
        const char* spaces = emptySpaces && !pdf && !omr ? r.BarWidthList : r.SpaceWidthList;
        ReadWidthList(spaces, c.SpaceWidths, pdf || omr, kDotsToMm);
        if (!pdf && code != bc::kMaxicode && !omr) {
            // A first width of 0 counts as a missing set, and all four widths are taken from the
            // other. When both are missing they stay zero for the defaults to deal with.
            if (c.BarWidths[0] == 0.0f && c.SpaceWidths[0] != 0.0f) std::copy(c.SpaceWidths, c.SpaceWidths + 4, c.BarWidths);
            if (c.BarWidths[0] != 0.0f && c.SpaceWidths[0] == 0.0f) std::copy(c.BarWidths, c.BarWidths + 4, c.SpaceWidths);
        }
    }
    DebugInLogFile("Barcode type:", 50);
    const BarcodeTypeInfo info = LookupBarcodeType(code, r.TextOptions, r.BarWidthList, r.SpaceWidthList);
    if (!info.known) {
        c.ErrorCode = barcode_error::kUnknownType;
        DebugInLogFile("ERROR: Unknown type of barcode", 10);
        return nullptr;
    }
    if (LogLevelActive(50)) DebugInLogFile("  " + info.text, 50);
    if (info.type == Kind::kNone) {
        c.BarHeight = height;
        c.ReadableTextMargin = r.ReadableTextMargin;
        c.OutputMode = r.OutputMode;
        DrawTwoDimensional(c, r, placement, textCode);
        if (const std::uint8_t e = c.ErrorCode; e != 0) {
            BCError_Print(c, e);
            // BCError_Print clears the error in order to draw, so the saved code is put back
            // afterwards.
            c.ErrorCode = e;
        }
        return owner.TakeOutputList();
    }
    std::uint8_t checkFlag = 0;
    TypeDefaults defaults{height, c.BarWidths, c.SpaceWidths, placement, textCode, checkFlag, c.FourStateMode};
    if (const SymbologyRow* row = SymbologyOfKind(info.type); row != nullptr && row->linear.typeDefaults != nullptr)
        row->linear.typeDefaults(defaults);
    // Must follow the defaults, which are handed the height in points; 72 points become about 25.4
    // mm.
    height *= kPointsToMm;
    const std::uint8_t inSlotFont = (textCode / 10) % 10 == 1 ? 1 : 0;
    // The placement is unpacked from the left. 112 sets the check digit flag and leaves 12, which
    // sets the start/stop flag and leaves 2, which becomes text mode 21. Both flags hold the
    // character '1', not the number 1.
    if (placement > 99) {
        checkFlag = '1';
        placement %= 100;
    }
    if (r.OutputMode == kBarcodePcl) {
        c.LabelText = 0;
        // Text codes ending in 90 to 99 force placement 4, which also keeps the start/stop flag
        // off; a check digit flag set above remains. The second test reads the request's own
        // options because 9993 has already been reduced to 3 in placement.
        if (textCode % 100 > 89) {
            c.LabelText = 1;
            placement = 4;
        } else if (r.SymbolOptions == 9993) {
            c.LabelText = 1;
        }
    }
    std::uint8_t startStopFlag = 0;
    if (placement > 9) {
        startStopFlag = '1';
        placement %= 10;
    }
    const std::uint32_t textMode = TextModeOf(placement);
    // Completed before the wide ratio is taken below, so a single bar width of 2 gives 4 / 2 = 2.
    WidthProgression(c.BarWidths);
    WidthProgression(c.SpaceWidths);
    if (r.EraseStartStop[0] != '\0') {
        const std::size_t n = r.DataLength != 0 ? r.DataLength : std::strlen(r.Data);
        // Both ends must match: "*ABC*" with "**" becomes "ABC". The request is a copy but its
        // text is not, so the terminator is written into the caller's buffer.
        if (n >= 1 && r.Data[0] == r.EraseStartStop[0] && r.Data[n - 1] == r.EraseStartStop[1]) {
            r.Data[n - 1] = '\0';
            ++r.Data;
            if (r.DataLength != 0) r.DataLength = n >= 2 ? r.DataLength - 2 : 0;
        }
    }
    // Checked after the erasure, so 71 characters including start and stop still pass. Both
    // lengths are tested because strlen stops at a zero byte inside counted data.
    if (std::strlen(r.Data) > kMaxLinearData || r.DataLength > kMaxLinearData) {
        c.ErrorCode = barcode_error::kTooMuchData;
        DebugInLogFile("ERROR: Too much barcode information", 10);
        return nullptr;
    }
    // A negative height replaces the request's own PostScript scale as well as setting the sign
    // text.
    if (r.OutputMode == kBarcodePostScript && r.Height < 0) {
        c.PostScriptNegate = "neg ";
        c.PostScriptScale = 3.0f;
    }
    LinearRequest linear;
    linear.OutputMode = r.OutputMode;
    linear.BarcodeType = info.type;
    linear.Data = r.Data;
    linear.WideRatio = c.BarWidths[0] != 0.0f ? c.BarWidths[1] / c.BarWidths[0] : 0.0f;
    linear.BarHeight = height;
    linear.SymbolWidth = 0.0f;
    linear.Direction = r.PrintDirection;
    linear.TextMode = textMode;
    // The text code is packed as size, slot-font digit and font: 1213 gives size 12, slot font on
    // and font 3. The size keeps its low eight bits.
    linear.TextFont = static_cast<std::uint8_t>(textCode % 10);
    linear.TextSize = static_cast<std::uint8_t>(textCode / 100);
    linear.TextInSlotFont = inSlotFont;
    linear.ShowStartStop = startStopFlag;
    linear.ShowCheckDigit = checkFlag;
    linear.UsePresetWidths = 1;
    linear.DataLength = r.DataLength;
    linear.TextMacroFlag = r.TextMacroFlag;
    linear.LabelTerminator = r.LabelTerminator;
    linear.AutoLengthAdjust = r.AutoLengthAdjust;
    linear.ReadableTextMargin = r.ReadableTextMargin < 0 ? 0.0f : r.ReadableTextMargin;
    linear.TextSizeCorrection = r.TextSizeCorrection;
    linear.FontSlot = r.FontSlot;
    linear.SlotFontSpacing = r.SlotFontSpacing;
    linear.SlotFontPitch = r.SlotFontPitch;
    linear.SlotFontHeight = r.SlotFontHeight;
    linear.ErrorHandling = r.ErrorHandling;
    DruckeTovarinBarcode(c, linear);
    // Points times ten are decipoints. For a height of -72 the list ends with a vertical value of
    // -720 and gets a move down of 720 in front. The latter is added last but is executed before
    // the whole symbol.
    if (r.OutputMode == kBarcodePcl && r.Height < 0) {
        AddPcl(c, [&](PclFixedWriter& w) { w.Cursor().ToY(Decimals(r.Height * 10.0f, 0)); });
        AddPcl(c, [&](PclFixedWriter& w) { w.MoveDown(Decimals(r.Height * -10.0f, 0)); }, 1);
    }
    return owner.TakeOutputList();
}

void BCError_Print(BCDefStruct& c, std::uint32_t e) {
    c.LabelText = 0;
    // AddToHeap drops everything while an error is set, so the mark would not appear without this.
    c.ErrorCode = 0;
    PclFixedBuffer text(c.ReadableText, 30);
    PclFixedWriter(text).Raw("Err: ").Number(e % 256);
    if (c.TextHeight < 5.0f) c.TextHeight = 5.0f;
    c.TextFont = 0;
    c.TextSize = 1;
    // Measured once text, height and font are set, and again for the "X" below, which has a
    // different text and height. A height of 5 gives the message an offset of 6.25.
    GetTextSpace(c);
    c.TextOffset = c.TextHeight * 1.25f;
    c.TextMode = 1;
    AusgabeText(c);
    std::strcpy(c.ReadableText, "X");
    c.TextHeight = c.BarHeight < 1.0f ? 10.0f : c.BarHeight;
    c.TextOffset = 0.0f;
    GetTextSpace(c);
    AusgabeText(c);
}

}  // namespace qor
