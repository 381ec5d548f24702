// ConvertBarcode: the text that the filter collected in a barcode font
// becomes a request to the engine, and the symbol's commands job output.
#include <algorithm>
#include <cstring>
#include <string>

#include "barcode/barcode_context.h"
#include "barcode/barcode_fields.h"
#include "barcode/barcode_output.h"
#include "barcode/barcode_request.h"
#include "barcode/barcode_services.h"
#include "barcode/filter_calls.h"
#include "barcode/symbology_table.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "config/variables.h"
#include "io/font_selection_record.h"
#include "io/language_detection.h"
#include "io/output_sink.h"

namespace qor {

namespace bc = barcode_code;

namespace {

constexpr std::size_t kLoggedTextChars = 229;

// The Code 39 texts of rewritten fonts: no asterisks, blanks for commas.
std::uint32_t StripCode39FontText(char* text) {
    char* out = text;
    for (const char* in = text; *in != '\0'; ++in) {
        if (*in == '*') continue;
        *out++ = *in == ',' ? ' ' : *in;
    }
    *out = '\0';
    return static_cast<std::uint32_t>(out - text);
}

}  // namespace

void ConvertBarcode() {
    if (ParseStruct == nullptr) return;
    auto* text = reinterpret_cast<char*>(CollectedBarcodeText());
    if (text == nullptr) return BarcodeTextDone();
    int slot = 0;
    if (BarcodePendingCode() > 10) {
        slot = BarcodePendingCode() - 14;
        SetBarcodePendingCode(2);
    } else {
        slot = BarcodeSlotCode() - 14;
    }
    // A text whose slot is not known any more belongs to the active font.
    if (slot != 0 && slot != 1) slot = ActiveFontSlot();
    FontSelection& font = BarcodeFontSlot(slot);
    std::uint32_t length = std::min<std::uint32_t>(CollectedBarcodeLength(), 9999);
    text[length] = '\0';
    if (BarcodeLengthModeOn() == 0) length = 0;

    // The line is formatted only when it is written (once per symbol, it
    // cost as much as drawing a small one); the empty line keeps the log's
    // set-up of a first call.
    if (LogLevelActive(50)) {
        LogF(50, "BarCode CALL %up%sh%sv%ss%sb%uT Length: %u", font.Spacing, FormatFixed(font.Pitch, 2).c_str(),
             FormatFixed(font.Height, 2).c_str(), font.Style.c_str(), font.StrokeWeight.c_str(), font.Typeface,
             length);
    } else {
        DebugInLogFile(std::string_view(), 50);
    }
    if (LogLevelActive(50) && std::strlen(text) <= kLoggedTextChars)
        DebugInLogFile(std::string("Value String: ") + text, 50);

    const std::uint32_t typeface = font.Typeface;
    std::uint32_t typeCode = typeface;
    if (typeface == bc::kRewrittenCode39 && font.Spacing == 1 && font.Style == std::string_view(font.StrokeWeight) &&
        font.Height == 12.0f) {
        if (font.Style == "8,24" || font.Style == "5,13") length = StripCode39FontText(text);
        typeCode = bc::kCode39;
    }
    if (typeface == bc::kCanonCode39 && font.Spacing == 1) length = StripCode39FontText(text);

    const bool postScript = JobIsPostScript();
    if (postScript) ClearBarcodeSlotCode();
    const BarcodeParseFields& bc = BarcodeParse();
    const FontSelection& third = BarcodeFontSlot(2);
    BarcodeRequest r;
    r.OutputMode = postScript ? kBarcodePostScript : kBarcodePcl;
    r.Data = text;
    r.TypeCode = typeCode;
    r.SymbolOptions = font.Spacing;
    r.TextOptions = font.Pitch;
    r.Height = font.Height;
    r.BarWidthList = font.StrokeWeight.c_str();
    r.SpaceWidthList = font.Style.c_str();
    r.DataLength = length;
    r.TextMacroFlag = TestAreWeInAMacro() != 0 ? 0 : bc.BarcodeTextMacroSwitch;
    r.LabelTerminator = JobLabelTerminator();
    r.AutoLengthAdjust = BarcodeSwitches().autoLengthAdjust;
    r.PostScriptScale = bc.BARCODESPOSTSCRIPTSCALEFACTOR;
    std::memcpy(r.EraseStartStop, bc.BARCODE_ERASESTARTSTOP, sizeof r.EraseStartStop);
    r.ReadableTextMargin = bc.BARCODE_READABLETEXTMARGIN;
    r.TextSizeCorrection = bc.BARCODE_TEXTSIZECORRECTION;
    r.FontSlot = static_cast<std::uint32_t>(slot);
    r.PrintDirection = JobPrintDirection();
    r.SlotFontSpacing = third.Spacing;
    r.SlotFontPitch = third.Pitch;
    r.SlotFontHeight = third.Height;
    r.ErrorHandling = static_cast<std::uint32_t>(bc.BARCODE_ERRORHANDLER);
    DataBuffer* list = DruckeVelmoorBarcode(r);

    IncreaseIntVariable("#VAR_BARCODE_COUNTER#", 1, true);
    for (DataBuffer* chunk = list; chunk != nullptr; chunk = chunk->Next) AddOutString(1, chunk->Data, chunk->HeapAktLen);
    FreeBarcodeOutputList(list);
    BarcodeTextDone();
}

}  // namespace qor
