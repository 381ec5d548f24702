#include "barcode/barcode_request.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "barcode/barcode_output.h"
#include "barcode/linear_engine.h"
#include "barcode/readable_text.h"
#include "barcode/symbologies.h"
#include "barcode/symbology_table.h"
#include "base/log.h"
#include "base/number_helpers.h"

namespace qor {

namespace bc = barcode_code;

namespace {

constexpr float kDotsToMm = 0.0423333f;      // 600-dpi dots
constexpr float kPointsToMm = 0.3527777f;

std::uint32_t ToUnsigned(float v) {
    if (!(v == v)) return 0;
    if (v >= 4294967296.0f || v <= -2147483648.0f) return 0;
    if (v >= 0) return static_cast<std::uint32_t>(v);
    return static_cast<std::uint32_t>(static_cast<std::int64_t>(v));
}

// Up to four comma-separated numbers.
void ReadWidthList(const char* list, float out[4], bool decimal, float scale) {
    std::string_view rest = list != nullptr ? list : "";
    for (int i = 0; i < 4 && !rest.empty(); ++i) {
        const std::size_t comma = rest.find(',');
        const std::string token(rest.substr(0, comma));
        out[i] = decimal ? ts_atof(token.c_str()) : static_cast<float>(ts_atol(token.c_str())) * scale;
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
}

std::int32_t LeadingNumber(const char* list) { return list != nullptr ? ts_atoi(list) : 0; }

// Per-type defaults of the linear types, before the height becomes mm.
struct Defaults {
    float& height;
    float* bars;
    float* spaces;
    std::uint32_t& placement;
    std::uint32_t& textCode;
    std::uint8_t& checkFlag;
    std::uint32_t& fourStateMode;
};

void SetPair(float* widths, float a, float b) {
    widths[0] = a;
    widths[1] = b;
}

void FourStateDefaults(Defaults& d) {
    d.height = 14.5f;
    d.bars[0] = 0.52f;
    d.spaces[0] = 0.628f;
    d.fourStateMode = d.placement > 1 ? 1 : d.placement;
    if (d.textCode != 0) d.placement = 4;
    if (d.placement == 0) d.placement = 1;
    else if (d.placement > 1) d.placement = 4;
}

void ApplyTypeDefaults(Kind t, Defaults& d) {
    auto ifZero = [](float& v, float value) {
        if (v == 0.0f) v = value;
    };
    auto unitsZeroAdd = [&](std::uint32_t k) {
        if (d.placement % 10 == 0) d.placement += k;
    };
    auto unitsZeroBecomes = [&](std::uint32_t k) {
        if (d.placement % 10 == 0) d.placement = k;
    };
    if (t == Kind::kLeitcode || t == Kind::kIdentcode) {
        ifZero(d.height, 74);
        if (d.bars[0] == 0.0f) SetPair(d.bars, 0.4233f, 1.27f);
        if (d.spaces[0] == 0.0f) SetPair(d.spaces, 0.4233f, 1.27f);
        unitsZeroBecomes(124);
    } else if (t == Kind::kCodabar || t == Kind::kCodabarAim) {
        ifZero(d.height, 28.8f);
        if (d.bars[0] == 0.0f) SetPair(d.bars, 0.254f, 0.762f), SetPair(d.spaces, 0.254f, 0.762f);
        unitsZeroAdd(1);
    } else if ((t >= Kind::kCode128 && t <= Kind::kEan128) || (t >= Kind::kMsi && t <= Kind::kMsiCheck1110) || t == Kind::kCode93 || t == Kind::kCode93Check || t == Kind::kUpc128 || t == Kind::kUccCode128) {
        ifZero(d.height, 28.8f);
        ifZero(d.bars[0], 0.254f);
        ifZero(d.spaces[0], 0.254f);
        unitsZeroAdd(t == Kind::kUccCode128 ? 5 : 1);
    } else if (t == Kind::kEan8 || t == Kind::kEan8AddOn2 || t == Kind::kEan8AddOn5) {
        ifZero(d.height, 51.8f), ifZero(d.bars[0], 0.3387f), ifZero(d.spaces[0], 0.3387f);
        unitsZeroAdd(3);
        if (d.textCode == 0) d.textCode = 300;
        d.checkFlag = '1';
    } else if (t == Kind::kUpcE || t == Kind::kUpcEAddOn2 || t == Kind::kUpcEAddOn5) {
        ifZero(d.height, 28.8f), ifZero(d.bars[0], 0.3387f), ifZero(d.spaces[0], 0.3387f);
        unitsZeroAdd(3);
        if (d.textCode == 0) d.textCode = 5;
        d.checkFlag = '1';
    } else if (t == Kind::kEan13 || t == Kind::kUpcA || t == Kind::kEan13AddOn2 || t == Kind::kUpcAAddOn2 || t == Kind::kEan13AddOn5 || t == Kind::kUpcAAddOn5) {
        ifZero(d.height, 74), ifZero(d.bars[0], 0.3387f), ifZero(d.spaces[0], 0.3387f);
        unitsZeroAdd(3);
        if (d.textCode == 0) d.textCode = 5;
        d.checkFlag = '1';
    } else if (t == Kind::kCode39French) {
        d.height = 36;
        SetPair(d.bars, 0.2633f, 0.79f), SetPair(d.spaces, 0.2633f, 0.79f);
        unitsZeroBecomes(123);
    } else if (t >= Kind::kZip11 && t <= Kind::kZip5) {
        d.height = 3.2f;
        d.bars[0] = 0.435f;
        d.spaces[0] = 1.15f;
        if (d.placement % 10 == 0) d.placement = 1;
        else if (d.placement > 1) d.placement = 4;
    } else if (t == Kind::kUsps25Digits10 || t == Kind::kUsps25Digits8) {
        ifZero(d.height, 50.4f);
        SetPair(d.bars, 0.381f, 1.143f), SetPair(d.spaces, 0.381f, 1.143f);
        if (t == Kind::kUsps25Digits8) unitsZeroBecomes(1);
        unitsZeroBecomes(4);
    } else if (t == Kind::kKix) {
        if (d.height == 55.0f) {
            d.height = 14.5f;
            d.bars[0] = 0.52f;
            d.spaces[0] = 0.67f;
            if (d.placement == 0) d.placement = 1;
            else if (d.placement > 1) d.placement = 4;
        } else {
            FourStateDefaults(d);
        }
    } else if ((t >= Kind::kFcc37 && t <= Kind::kFcc67Man) || t == Kind::kSingapore4State || t == Kind::kRoyalMail) {
        FourStateDefaults(d);
    } else {
        ifZero(d.height, 28.0f);
        if (d.bars[0] == 0.0f || d.spaces[0] == 0.0f) SetPair(d.bars, 0.254f, 0.762f), SetPair(d.spaces, 0.254f, 0.762f);
        unitsZeroBecomes(1);
    }
}

// Each width at least the one before: i = 1, 2 add the first, i = 3 doubles the second.
void WidthProgression(float* w) {
    for (int i = 1; i <= 3; ++i) {
        if (w[i] <= w[i - 1]) w[i] = i < 3 ? w[i - 1] + w[0] : 2 * w[1];
    }
}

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
void DrawTwoDimensional(BarcodeRequest& r, std::uint32_t placement, std::uint32_t textCode) {
    BCDefStruct& c = BC();
    c.OutputMode = r.OutputMode;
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
    if (r.OutputMode != kBarcodePcl && r.OutputMode != kBarcodePostScript) return;
    switch (r.TypeCode) {
        case bc::kPdf417: return PDF_417(r.Data, placement, n);
        case bc::kDataMatrix:
            return Datamatrix(r.Data, placement, textCode, c.BarWidths[0], c.SpaceWidths[0], r.DataLength);
        case bc::kMaxicode: return Maxicode(r.Data, c.SpaceWidths[0], c.SpaceWidths[1], r.DataLength, r.OutputMode);
        case bc::kOmr: return BC_OMR(r.Data, &c, placement, r.DataLength);
        default: break;
    }
    std::int32_t module = LeadingNumber(r.BarWidthList);
    if (module == 0) module = 10;
    const std::uint32_t o = r.SymbolOptions;
    const std::uint32_t level = (o == 1 || o == 3 || o == 4) ? o : 2;
    const std::int32_t mode = LeadingNumber(r.SpaceWidthList);
    const std::uint32_t inputMode = mode >= 1 && mode <= 4 ? static_cast<std::uint32_t>(mode) : 0;
    c.ErrorCode = qr_code_model2(r.Data, r.DataLength, r.OutputMode, level, inputMode,
                                 static_cast<std::uint32_t>(module), r.Height > 0 ? 1 : 0);
}

}  // namespace

BarcodeTypeInfo LookupBarcodeType(std::uint32_t code, float textOptions, const char* barList, const char* spaceList) {
    if (const SymbologyRow* row = FindSymbology(code); row != nullptr && row->name != nullptr) {
        if (row->byList[0] == Kind::kNone) return {true, row->name, row->kind};
        const std::int32_t list = LeadingNumber(barList);
        return {true, row->name, list >= 1 && list <= 3 ? row->byList[list - 1] : row->kind};
    }
    const std::int32_t list = LeadingNumber(barList);
    if (code == bc::kHpCode128Bitmap) {
        return ToUnsigned(textOptions) > 7 ? BarcodeTypeInfo{true, "HPUS_CODE128BITMAP", Kind::kHpCode128Bitmap}
                                           : BarcodeTypeInfo{true, "HPUS_CODE128BITMAP_WIDE", Kind::kHpCode128BitmapWide};
    }
    if (code == bc::kCanonCode39) {
        constexpr Kind kFonts[] = {Kind::kCanonCode39Font1, Kind::kCanonCode39Font2, Kind::kCanonCode39Font3,
                                   Kind::kCanonCode39Font4, Kind::kCanonCode39Font5};
        int font = 1;
        switch (list) {
            case 1: font = 2; break;
            case -3: font = 3; break;
            case -5: font = 4; break;
            case 5: font = 5; break;
            default: break;
        }
        return {true, "CANON_CODE39_FONT" + std::to_string(font), kFonts[font - 1]};
    }
    if (code == bc::kCanonCodabar) {
        const std::int32_t s = LeadingNumber(spaceList);
        constexpr Kind kFonts[] = {Kind::kCanonCodabarFont1, Kind::kCanonCodabarFont2, Kind::kCanonCodabarFont3};
        const int font = s == 24 ? 2 : (s == 4 ? 3 : 1);
        return {true, "CANON_CODABAR_FONT" + std::to_string(font), kFonts[font - 1]};
    }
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
    if (r.Data == nullptr) r.Data = none;
    BCDefStruct& c = BC();
    if (r.PostScriptScale != 0.0f) c.PostScriptScale = r.PostScriptScale;
    c.PresetWidths = 1;
    c.BarHeight = r.Height < 0 ? -r.Height : r.Height;
    c.ReadableTextMargin = r.ReadableTextMargin;
    const std::uint32_t code = r.TypeCode;
    const bool pdf = code == bc::kPdf417;
    const bool matrix = code == bc::kDataMatrix;
    const bool omr = code == bc::kOmr;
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
    ReadWidthList(r.BarWidthList, c.BarWidths, false, unscaled ? 1.0f : kDotsToMm);
    const bool emptySpaces = r.SpaceWidthList == nullptr || r.SpaceWidthList[0] == '\0';
    if (matrix) {
        c.SpaceWidths[0] = static_cast<float>(ts_atol(r.SpaceWidthList != nullptr ? r.SpaceWidthList : ""));
    } else {
        const char* spaces = emptySpaces && !pdf && !omr ? r.BarWidthList : r.SpaceWidthList;
        ReadWidthList(spaces, c.SpaceWidths, pdf || omr, kDotsToMm);
        if (!pdf && code != bc::kMaxicode && !omr) {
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
        DrawTwoDimensional(r, placement, textCode);
        if (const std::uint8_t e = c.ErrorCode; e != 0) {
            BCError_Print(e);
            c.ErrorCode = e;
        }
        return owner.TakeOutputList();
    }
    c.BarcodeType = info.type;
    std::uint8_t checkFlag = 0;
    Defaults defaults{c.BarHeight, c.BarWidths, c.SpaceWidths, placement, textCode, checkFlag, c.FourStateMode};
    ApplyTypeDefaults(info.type, defaults);
    c.BarHeight *= kPointsToMm;
    c.TextFont = static_cast<std::uint8_t>(textCode % 10);
    c.TextSize = static_cast<std::uint8_t>(textCode / 100);
    const std::uint8_t inSlotFont = (textCode / 10) % 10 == 1 ? 1 : 0;
    c.TextInSlotFont = inSlotFont;
    if (placement > 99) {
        checkFlag = '1';
        placement %= 100;
    }
    if (r.OutputMode == kBarcodePcl) {
        c.LabelText = 0;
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
    c.TextMode = TextModeOf(placement);
    WidthProgression(c.BarWidths);
    WidthProgression(c.SpaceWidths);
    if (r.EraseStartStop[0] != '\0') {
        const std::size_t n = r.DataLength != 0 ? r.DataLength : std::strlen(r.Data);
        if (n >= 1 && r.Data[0] == r.EraseStartStop[0] && r.Data[n - 1] == r.EraseStartStop[1]) {
            r.Data[n - 1] = '\0';
            ++r.Data;
            if (r.DataLength != 0) r.DataLength = n >= 2 ? r.DataLength - 2 : 0;
        }
    }
    if (std::strlen(r.Data) > kMaxLinearData || r.DataLength > kMaxLinearData) {
        c.ErrorCode = barcode_error::kTooMuchData;
        DebugInLogFile("ERROR: Too much barcode information", 10);
        return nullptr;
    }
    c.ErrorCode = 0;
    c.OutputList = nullptr;
    if (r.OutputMode == kBarcodePostScript && r.Height < 0) {
        c.PostScriptNegate = "neg ";
        c.PostScriptScale = 3.0f;
    }
    LinearRequest linear;
    linear.OutputMode = r.OutputMode;
    linear.BarcodeType = c.BarcodeType;
    linear.Data = r.Data;
    linear.WideRatio = c.BarWidths[0] != 0.0f ? c.BarWidths[1] / c.BarWidths[0] : 0.0f;
    linear.BarHeight = c.BarHeight;
    linear.SymbolWidth = 0.0f;
    linear.Direction = r.PrintDirection;
    linear.TextMode = c.TextMode;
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
    DruckeTovarinBarcode(linear);
    if (r.OutputMode == kBarcodePcl && r.Height < 0) {
        AddPcl([&](PclFixedWriter& w) { w.Cursor().ToY(Decimals(r.Height * 10.0f, 0)); });
        AddPcl([&](PclFixedWriter& w) { w.MoveDown(Decimals(r.Height * -10.0f, 0)); }, 1);
    }
    return owner.TakeOutputList();
}

void BCError_Print(std::uint32_t e) {
    BCDefStruct& c = BC();
    c.LabelText = 0;
    c.ErrorCode = 0;
    PclFixedBuffer text(c.ReadableText, 30);
    PclFixedWriter(text).Raw("Err: ").Number(e % 256);
    if (c.TextHeight < 5.0f) c.TextHeight = 5.0f;
    c.TextFont = 0;
    c.TextSize = 1;
    GetTextSpace();
    c.TextOffset = c.TextHeight * 1.25f;
    c.TextMode = 1;
    AusgabeText();
    std::strcpy(c.ReadableText, "X");
    c.TextHeight = c.BarHeight < 1.0f ? 10.0f : c.BarHeight;
    c.TextOffset = 0.0f;
    GetTextSpace();
    AusgabeText();
}

}  // namespace qor
