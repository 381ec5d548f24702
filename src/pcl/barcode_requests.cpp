// Barcode requests in the stream. A job asks for a barcode either by
// selecting a barcode font and printing the data as text in it, or with the
// ESC * z commands and the data between ESC*z...< and >Z. Either way the data
// bytes are collected here instead of being written, and at their end the
// text goes with the active font selection to ConvertBarcode, which writes
// the drawing itself.
#include "pcl/barcode_requests.h"

#include <cstring>

#include "barcode/barcode_services.h"
#include "barcode/symbology_table.h"
#include "base/globals.h"
#include "base/pcl_bytes.h"
#include "base/tracked_memory.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/escape_handlers.h"
#include "pcl/handler_support.h"
#include "pcl/page_break.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"

namespace qor {

namespace bc = barcode_code;

namespace {

constexpr std::uint8_t kCr = 13;
constexpr std::uint8_t kLf = 10;
constexpr std::uint8_t kFormFeed = 12;
constexpr std::int32_t kNoFontId = -999999;
constexpr std::uint32_t kMaxCollected = 9997;    // more ends the barcode (at most 9,998 bytes)
constexpr std::uint32_t kMaxTransparent = 9996;  // ESC & p # X data collected as a barcode

// Where a finished barcode text goes: the barcode engine, or what a test puts
// in its place (SetBarcodeHandOver).
void (*g_handOver)() = ConvertBarcode;

// ESC * z type numbers and the barcode typefaces they select.
struct BarcodeType {
    std::int32_t number;
    std::int32_t typeface;
};
constexpr BarcodeType kTypes[] = {
    {0, bc::kCode39},        {1, bc::kIndustrial2of5}, {4, bc::kInterleaved2of5}, {102, bc::kEan8},
    {106, bc::kEan8AddOn2},  {109, bc::kEan8AddOn5},   {122, bc::kEan13},         {126, bc::kEan13AddOn2},
    {129, bc::kEan13AddOn5}, {142, bc::kUpcA},         {146, bc::kUpcAAddOn2},    {149, bc::kUpcAAddOn5},
    {162, bc::kUpcE},        {166, bc::kUpcEAddOn2},   {169, bc::kUpcEAddOn5},    {180, bc::kCodabar},
    {181, bc::kMsi},         {188, bc::kCode93},       {200, bc::kZip5},          {210, bc::kCode128},
    {220, bc::kRoyalMail},
};

constexpr std::int32_t kCode39 = bc::kCode39;
constexpr std::int32_t kIndustrial2of5 = bc::kIndustrial2of5;
constexpr std::int32_t kInterleaved2of5 = bc::kInterleaved2of5;
constexpr std::int32_t kCodabar = bc::kCodabar;
constexpr std::int32_t kMsi = bc::kMsi;
constexpr std::int32_t kCode93 = bc::kCode93;
constexpr std::int32_t kPostnet = bc::kZip5;
constexpr std::int32_t kCode128 = bc::kCode128;
constexpr std::int32_t kRoyalMail = bc::kRoyalMail;
constexpr std::int32_t kDataMatrix = bc::kDataMatrix;
constexpr std::int32_t kPdf417 = bc::kPdf417;

bool IsEanUpc(std::int32_t t) {
    using namespace barcode_code;
    const auto u = static_cast<std::uint32_t>(t);
    return (u >= kUpcA && u <= kUpcAAddOn5) || (u >= kUpcE && u <= kUpcEAddOn5) || (u >= kEan8 && u <= kEan8AddOn5) ||
           (u >= kEan13 && u <= kEan13AddOn5);
}

std::int32_t SaturatedProduct(std::int32_t a, std::int32_t b) {
    const std::int64_t v = static_cast<std::int64_t>(a) * b;
    if (v > INT32_MAX) return INT32_MAX;
    if (v < INT32_MIN) return INT32_MIN;
    return static_cast<std::int32_t>(v);
}

// The font slot of the barcode being collected.
FontSelection& BarcodeFont() {
    PclParseFields& ps = PclParse();
    const std::uint8_t slot = ps.BarcodeSlotByte != 0 ? (ps.BarcodeSlotByte & 1) : (ps.PrimaryFontActive != 0 ? 1 : 0);
    return ps.Fonts[slot];
}

void Append(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (ps.BarcodeText == nullptr || ps.BarcodeTextLength >= kMaxCollected + 1) return;
    ps.BarcodeText[ps.BarcodeTextLength++] = c;
}

// The fix-ups of ESC * z data by the barcode's typeface.
void AdjustEscZText() {
    PclParseFields& ps = PclParse();
    std::uint8_t* text = ps.BarcodeText;
    std::uint32_t& n = ps.BarcodeTextLength;
    const std::int32_t typeface = BarcodeFont().Typeface;
    if (typeface == kIndustrial2of5 || typeface == kInterleaved2of5) {
        if (n > 0 && text[n - 1] == ';') --n;
        if (n > 0 && text[0] == ':') {
            std::memmove(text, text + 1, n - 1);
            --n;
        }
    } else if (typeface == kCodabar && n > 0) {
        if (text[0] >= 'a' && text[0] <= 'd') text[0] = static_cast<std::uint8_t>(text[0] - 32);
        std::uint8_t& last = text[n - 1];
        switch (last) {
            case 'n': last = 'B'; break;
            case 't': last = 'A'; break;
            case '*': last = 'C'; break;
            case 'e': last = 'D'; break;
            default: break;
        }
    }
    text[n] = 0;
}

void HandOver() {
    PclParseFields& ps = PclParse();
    if (ps.BarcodeText != nullptr) ps.BarcodeText[ps.BarcodeTextLength] = 0;
    g_handOver();
}

// The end check; true when the current byte is consumed.
bool EndCheck() {
    PclParseFields& ps = PclParse();
    if (ps.BarcodeEndState == 0) return false;
    if (ps.BarcodeTextLength > 0 && ps.BarcodeText != nullptr) {
        if (ps.BCPSI_Values.BcpsiDataState != 0) AdjustEscZText();
        HandOver();
    }
    if (ps.BCPSI_Values.BcpsiDataState != 0) {
        ps.BCPSI_Values.BcpsiDataState = 0;
        ps.BarcodeSlotByte = 0;
    }
    const bool consumed = ps.BarcodeEndState == 1;
    ps.BarcodeEndState = 0;
    return consumed;
}

bool IsDataByte(std::uint8_t c) {
    const PclParseFields& ps = PclParse();
    if (c < ps.BarcodeFirstChar || c > ps.BarcodeLastChar) return false;
    if (c == kEsc || c == kCr || c == kLf) return false;
    return !(FreeEscapeSwitch() == 1 && c == static_cast<std::uint8_t>(FreeEscapeChar()));
}

// Step 4 for a data byte: appended; true when the barcode went on.
bool CollectData(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    Append(c);
    if (ps.BarcodeTextLength <= kMaxCollected) return true;
    ps.BarcodeTransparentCount = 0;
    ps.DataByteCount = 0;
    ps.BarcodeEndState = 1;
    return false;
}

// Line ends are data of the two-dimensional symbols.
bool LineEndIsData(std::uint8_t c) {
    const PclParseFields& ps = PclParse();
    if (c != kCr && c != kLf) return false;
    const std::int32_t typeface = BarcodeFont().Typeface;
    if (typeface != kPdf417 && typeface != kDataMatrix) return false;
    if (JobLanguageCode() > 0 && ps.BARCODE_2D_OLDVERSION == 0) return true;
    return JobLanguageCode() == 1 && ps.BARCODE_2D_OLDVERSION != 0 && ps.BarcodeTextLength > 0;
}

// Steps 4 and 5 of the collection for a byte; true when it was taken.
bool CollectOrEnd(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (IsDataByte(c)) return CollectData(c) ? true : EndCheck();
    if (LineEndIsData(c)) return CollectData(c) ? true : EndCheck();
    if (ps.BarcodeTextLength > 0) ps.BarcodeEndState = 2;
    return EndCheck();
}

// ---- ESC * z ------------------------------------------------------------------

EscEnd TypeNumber(std::uint8_t c) {
    const std::int32_t v = SequenceLongValue('v');
    std::int32_t typeface = -1;
    for (const BarcodeType& t : kTypes)
        if (t.number == v) typeface = t.typeface;
    PclParse().BCPSI_Values.BcpsiType = typeface;
    return DropParameter(c);
}

void WriteModuleWidths(FontSelection& font, std::int32_t typeface, std::int32_t s, float ratio) {
    font.Style.clear();
    PclFixedBuffer style(font.Style.data(), font.Style.capacity());
    PclFixedWriter w(style);
    if (IsEanUpc(typeface) || typeface == kCode128) {
        w.Number(s).Byte(',').Number(SaturatedProduct(s, 2)).Byte(',').Number(SaturatedProduct(s, 3)).Byte(',');
        w.Number(SaturatedProduct(s, 4));
    } else if (typeface == kCode39 || typeface == kIndustrial2of5 || typeface == kInterleaved2of5) {
        w.Number(s).Byte(',').Number(num::Fixed(static_cast<double>(s) * ratio, 0));
    } else if (typeface == kCodabar || typeface == kMsi) {
        w.Number(s).Byte(',').Number(SaturatedProduct(s, 2));
    }
    font.StrokeWeight = font.Style.c_str();
}

void SetAcceptedRange(std::int32_t typeface) {
    PclParseFields& ps = PclParse();
    auto range = [&](std::uint8_t first, std::uint8_t last) {
        ps.BarcodeFirstChar = first;
        ps.BarcodeLastChar = last;
    };
    if (typeface == kIndustrial2of5 || typeface == kInterleaved2of5) {
        range('0', ':');
    } else if (IsEanUpc(typeface) || typeface == kMsi || typeface == kPostnet || typeface == kRoyalMail) {
        range('0', '9');
    } else if (typeface == kCode39) {
        range(' ', 'z');
    } else if (typeface == kCode93) {
        range(' ', 127);
        ps.BarcodeBinary = 1;
    } else if (typeface == kCode128) {
        range(' ', 135);
        ps.BarcodeBinary = 1;
    } else if (typeface == kCodabar) {
        range('$', 'd');
    }
}

EscEnd DataStart(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    BcpsiValuesRec& v = ps.BCPSI_Values;
    if (PclCommands().BARCODES != 1) return DropParameter(c);
    // Without a type nothing is collected: the data print as text and a
    // later barcode font keeps its own end rules.
    if (v.BcpsiType == -1) return DropParameter(c);

    const std::uint8_t slot = ps.PrimaryFontActive == 1 ? 1 : 0;
    FontSelection& font = ps.Fonts[slot];
    font.Typeface = v.BcpsiType;
    font.Pitch = 0.0;
    ps.SelectedFontId = kNoFontId;
    ps.BarcodeSlotByte = slot == 1 ? 15 : 14;
    switch (v.BcpsiQ) {
        case 1: font.Pitch = 500.0; font.Spacing = 5; break;
        case 2: font.Pitch = 500.0; font.Spacing = 4; break;
        case 3: font.Spacing = 5; break;
        case 4: font.Spacing = 4; break;
        default: font.Spacing = 1; break;
    }
    font.Height = v.BcpsiHeight != 0.0f ? -static_cast<double>(v.BcpsiHeight) : -28.0;
    font.Style.clear();
    if (v.BcpsiWidth <= 0) v.BcpsiWidth = 12;
    WriteModuleWidths(font, v.BcpsiType, v.BcpsiWidth, v.BcpsiRatio);
    SetAcceptedRange(v.BcpsiType);
    v.BcpsiDataState = 1;
    return DropParameter(c);
}

EscEnd EscZParameter(std::uint32_t key, std::uint8_t c) {
    BcpsiValuesRec& v = PclParse().BCPSI_Values;
    switch (key) {
        case 37638:
            return TypeNumber(c);
        case 37624:  // H
            v.BcpsiHeight = SequenceFloatValue('h') * 0.416f * 0.5f;
            break;
        case 37633: {  // Q
            const std::int32_t q = SequenceLongValue('q');
            v.BcpsiQ = q > 4 ? -1 : q;
            break;
        }
        case 37635:  // S
            v.BcpsiWidth = SaturatedProduct(SequenceLongValue('s'), 2);
            break;
        case 37631: {  // O
            const float ratio = SequenceFloatValue('o');
            v.BcpsiRatio = ratio < 2.0f || ratio > 3.0f ? 2.5f : ratio;
            break;
        }
        case 37612:
            return DataStart(c);
        default:  // C, R, T, U: accepted and ignored
            break;
    }
    return DropParameter(c);
}

// ESC & p # X: transparent print data.
EscEnd TransparentData(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    const std::int32_t v = SequenceLongValue('x');
    const std::uint32_t n = v < 0 ? 0u : static_cast<std::uint32_t>(v);
    // The parameter letter passes the data step once more than its data.
    ps.DataByteCount = n == UINT32_MAX ? n : n + 1;
    ps.PageHasContent = 1;
    if (PclCommands().BARCODES == 1 && ps.BarcodeSlotByte != 0 && n + 1 <= kMaxTransparent) {
        ps.BarcodeBinary = 1;
        ps.BarcodeTransparentCount = n;
        DropParameter(c);
        // The data follow: what is left of the sequence ends here.
        if (ps.EscActive == 1) return ps.EscSEQCount <= 3 ? DropWholeSequence() : EndSequenceHere();
        return EscEnd::Done;
    }
    if (IsParameterLetter(c)) {
        // The data follow this parameter: the sequence ends here as it stands.
        ps.EscActive = 0;
        return EscEnd::Tail;
    }
    return EscEnd::Tail;
}

}  // namespace

EscEnd HandleBarcodeSequence(std::uint32_t key, std::uint8_t c) {
    if (key == 37390) return SequenceIs('&', 'p') ? TransparentData(c) : EscEnd::Tail;
    if (!SequenceIs('*', 'z')) return EscEnd::Tail;
    switch (key) {
        case 37638:
        case 37619:
        case 37634:
        case 37636:
        case 37637:
        case 37624:
        case 37633:
        case 37635:
        case 37631:
        case 37612:
            return EscZParameter(key, c);
        default:
            return EscEnd::Tail;
    }
}

bool BarcodeByteStep(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    // Nothing collected, nothing ending: the common case of every byte of a sequence.
    if (ps.BarcodeEndState == 0 && (ps.EscSEQCount > 1 || (ps.BarcodeTransparentCount == 0 && ps.BarcodeSlotByte == 0)))
        return false;
    // A sequence of more than one byte: only the end check; the sequence
    // itself is written as usual.
    if (ps.EscSEQCount > 1) {
        EndCheck();
        return false;
    }
    if (ps.BarcodeTransparentCount != 0) {
        Append(c);
        if (--ps.BarcodeTransparentCount != 0) return true;
        ps.BarcodeEndState = 1;
        return EndCheck();
    }
    const std::uint8_t slot = ps.BarcodeSlotByte;
    if (slot == 0) return EndCheck();
    if (slot == 34 || slot == 35) {
        if (ps.EscSEQCount != 0) ps.BarcodeEndState = 1;
        return EndCheck();
    }
    std::uint8_t& state = ps.BCPSI_Values.BcpsiDataState;
    if (state == 1 && c == '>') {
        state = 2;
        return true;
    }
    if (state == 2) {
        if (c == 'Z') {
            ps.BarcodeEndState = 1;
            return EndCheck();
        }
        // The '>' was data after all; the byte is read again.
        state = 1;
        if (IsDataByte('>') && !CollectData('>')) EndCheck();
        return BarcodeByteStep(c);
    }
    return CollectOrEnd(c);
}

bool BarcodePlainByteStep(std::uint8_t c) {
    PclParseFields& ps = PclParse();
    if (ps.QOR_SkipPageCounter != 0) {
        if (ps.QOR_SkipPageCounter > 0) --ps.QOR_SkipPageCounter;
        // A dropped form feed still ends the page.
        if (c == kFormFeed && ps.DataByteCount == 0) FormFeedPostProcessing();
        return true;
    }
    // A raster row being gathered is written again when complete; the bytes
    // of a CCITT strip are decoded instead of written.
    if (RasterKeepsDataByte()) return true;
    if (c == kFormFeed && ps.DataByteCount == 0 && ps.RasterInData == 0 && OmrMarksOn()) DoOMRBarcode();
    PclCommandsFields& cmd = PclCommands();
    if (cmd.PRINTONLYASCII != 0) {
        if (ps.DataByteCount != 0) return true;
        if (cmd.PRINTONLYASCII == 3) {
            WriteOut(1, "\n");
            cmd.PRINTONLYASCII = 1;
        }
    }
    return false;
}

bool BarcodeDataCapturing() { return ParseStruct != nullptr && PclParse().BarcodeTransparentCount != 0; }

void SetBarcodeHandOver(void (*handOver)()) { g_handOver = handOver != nullptr ? handOver : ConvertBarcode; }

void InitBCPSI_Values() {
    if (ParseStruct == nullptr) return;
    PclParse().BCPSI_Values = BcpsiValuesRec{};
}

void BarcodeTextDone() {
    PclParse().PageHasContent = 1;
    PclParse().BarcodeTextLength = 0;
}

FontSelection& BarcodeFontSlot(int slot) { return PclParse().Fonts[slot < 0 || slot > 2 ? 1 : slot]; }
std::uint8_t ActiveFontSlot() { return PclParse().PrimaryFontActive != 0 ? 1 : 0; }
std::uint8_t* CollectedBarcodeText() { return PclParse().BarcodeText; }
void AllocateBarcodeText() { PclParse().BarcodeText = static_cast<std::uint8_t*>(ts_malloc(10000)); }
void ConvertPendingBarcodeText() {
    if (PclParse().BarcodeTextLength == 0) return;
    ConvertBarcode();
    PclParse().BarcodeTextLength = 0;
}
void FreeBarcodeText() {
    ts_free(PclParse().BarcodeText);
    PclParse().BarcodeText = nullptr;
}
std::uint32_t CollectedBarcodeLength() { return PclParse().BarcodeTextLength; }
void SetCollectedBarcodeLength(std::uint32_t length) { PclParse().BarcodeTextLength = length; }
std::uint8_t BarcodeSlotCode() { return PclParse().BarcodeSlotByte; }
void ClearBarcodeSlotCode() { PclParse().BarcodeSlotByte = 0; }
std::uint8_t BarcodePendingCode() { return PclParse().BarcodeEndState; }
void SetBarcodePendingCode(std::uint8_t code) { PclParse().BarcodeEndState = code; }

void SetBarcodeTextRange(std::uint8_t first, std::uint8_t last, std::uint8_t lengthMode) {
    PclParseFields& ps = PclParse();
    ps.BarcodeFirstChar = first;
    ps.BarcodeLastChar = last;
    ps.BarcodeBinary = lengthMode;
}

std::uint8_t BarcodeLengthModeOn() { return PclParse().BarcodeBinary; }
std::uint32_t JobPrintDirection() { return static_cast<std::uint32_t>(PclParse().PrintDirection); }
std::uint8_t JobLabelTerminator() { return PclParse().Gl2LabelTerminator; }
std::int32_t JobUnitOfMeasure() { return PclParse().UnitOfMeasure; }
std::int32_t JobRasterResolution() { return PclParse().RasterResolution; }

BarcodeFontSwitches BarcodeSwitches() {
    const PclCommandsFields& cmd = PclCommands();
    return {cmd.WUK_BARCODES, cmd.HPUS_BARCODES, cmd.CANON_BARCODES, cmd.AUTOLENAJUSTMENT_2OF5};
}

std::uint32_t BarcodeAnalyzeMaskOf(int slot) { return PclParse().BarcodeAnalyzeMask[slot == 0 ? 0 : 1]; }

void ClearBarcodeAnalyzeMasks() {
    PclParse().BarcodeAnalyzeMask[0] = 0;
    PclParse().BarcodeAnalyzeMask[1] = 0;
}

void SetSelectionRewritten(int slot) { PclParse().SelectionRewritten[slot == 0 ? 0 : 1] = 1; }

void MarkReportPageContent() { PclParse().PageHasContent = 1; }

}  // namespace qor
