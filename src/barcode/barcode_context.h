// The context of one barcode request: what the caller asks for
// (BarcodeRequest) and what every engine operation works on while the
// request runs (BCDefStruct). No barcode state outlives a request.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/symbology_kind.h"
#include "base/bounded_text.h"

namespace qor {

struct DataBuffer;
struct BarcodeWorkspace;

// Output modes of a request.
constexpr std::uint32_t kBarcodePcl = 1;
constexpr std::uint32_t kBarcodePostScript = 3;

// The limits of the data buffers.
constexpr std::size_t kBarcodeDataSize = 20006;
constexpr std::size_t kReadableTextSize = 10006;
constexpr std::uint32_t kMaxEngineData = 9999;

// The values with which the barcode-font emulation asks for one symbol.
struct BarcodeRequest {
    std::uint32_t OutputMode = kBarcodePcl;
    char* Data = nullptr;  // changed in place; room for DataLength (or its text) and a zero
    std::uint32_t TypeCode = 0;
    std::uint32_t SymbolOptions = 0;
    float TextOptions = 0.0f;
    float Height = 0.0f;  // points; negative: drawn upward from the cursor
    const char* BarWidthList = "";
    const char* SpaceWidthList = "";
    std::uint32_t DataLength = 0;  // 0: measured
    std::uint8_t TextMacroFlag = 1;
    std::uint8_t LabelTerminator = 0;
    std::uint8_t AutoLengthAdjust = 0;
    float PostScriptScale = 0.0f;
    char EraseStartStop[3] = {};
    float ReadableTextMargin = 2.0f;
    float TextSizeCorrection = 0.0f;
    std::uint32_t FontSlot = 0;
    std::uint32_t PrintDirection = 0;
    std::uint32_t SlotFontSpacing = 0;
    float SlotFontPitch = 0.0f;
    float SlotFontHeight = 0.0f;
    std::uint32_t ErrorHandling = 0;
};

// One request's working state. Lengths are millimetres. The two large text
// buffers are not cleared when a request begins, only their first byte:
// every reader stops at the data's length or a text's zero byte, and a
// request writes what it reads (clearing 30 KB per symbol was the dearest
// step of a small symbol).
struct BCDefStruct {
    char BarcodeData[kBarcodeDataSize];
    float BarHeight = 0.0f;
    float SymbolWidth = 0.0f;
    float WideRatio = 0.0f;
    std::uint32_t Direction = 0;
    std::uint32_t TextMode = 0;
    // The kind the request asks for: its row in the table of symbologies.
    // Set once when the request begins.
    Kind BarcodeType = Kind::kNone;
    // The kind the symbol is drawn and labelled as: the request's, or what a
    // font's text decodes to (a font of Code 39 bars draws Code 39, a Code 128
    // font's text chooses the code set), or what an encoder narrows it to.
    Kind DrawnType = Kind::kNone;
    std::uint32_t OutputMode = 0;
    std::uint32_t DataLength = 0;
    std::uint8_t ShowStartStop = 0;
    std::uint8_t ShowCheckDigit = 0;
    std::uint8_t TextMacroFlag = 0;
    std::uint8_t AutoLengthAdjust = 0;
    float ReadableTextMargin = 0.0f;
    float TextSizeCorrection = 0.0f;
    DataBuffer* OutputList = nullptr;
    std::uint8_t PresetWidths = 0;
    Text<5> CheckChars;
    std::uint8_t ErrorCode = 0;
    // Grows as needed: a long full ASCII expansion never loses its head.
    std::string ElementString;
    Text<31> StartPattern;
    Text<31> StopPattern;
    float BarWidths[4] = {};
    float SpaceWidths[4] = {};
    char ReadableText[kReadableTextSize];
    std::uint8_t FixedPitchText = 0;
    std::uint8_t TextSize = 0;
    std::uint8_t LabelText = 0;
    std::uint8_t TextInSlotFont = 0;
    std::uint8_t TextFont = 0;
    float TextPointSize = 0.0f;
    float TextOffset = 0.0f;
    float TextHeight = 0.0f;
    float TextWidth = 0.0f;
    Text<150> TextFontCommand;
    float TextWidthFactor = 0.0f;
    const std::int32_t* TextWidthTable = nullptr;  // 256 entries, or none
    std::uint32_t TextSplitMode = 0;
    Text<2> TextLeadDigit;
    Text<2> TextTrailDigit;
    std::uint32_t FourStateMode = 0;
    Text<255> LeadingBlanks;
    Text<255> TrailingBlanks;
    std::uint8_t LabelTerminator = 0;
    Text<5> PostScriptNegate;
    float PostScriptScale = 23.7f;
    std::uint32_t WhiteFill = 0;
    std::uint32_t FontSlot = 0;
    std::uint32_t SlotFontSpacing = 0;
    float SlotFontPitch = 0.0f;
    float SlotFontHeight = 0.0f;
    std::uint32_t ErrorHandling = 0;
    // Room and caches reused from request to request (barcode_workspace.h).
    BarcodeWorkspace* Work = nullptr;
};

// The first chunk of a request's output list (kKeptChunkBytes of data, the
// size the list begins with) is kept in the same room as the context while
// no list holds it: taking 4 KB from the heap and giving it back at every
// symbol was the dearest allocation of a job of barcode-font text under the
// sanitizers. It is counted as a tracked block of its size while a list
// holds it; only FreeBarcodeOutputList gives it back.
inline constexpr std::uint32_t kKeptChunkBytes = 4096;
bool KeptChunkFree();
// The kept chunk, empty, as GetNewDataBuffer(kKeptChunkBytes) makes one; null
// when memory is short. Only while KeptChunkFree().
DataBuffer* TakeKeptChunk();
// Gives the chunk back when it is the kept one; false for any other.
bool GiveBackKeptChunk(DataBuffer* d);

// Owns the context of one request: on its defaults when made, freed with
// its output list when the owner goes. Every operation of the request is
// handed the context; none is kept elsewhere.
class BarcodeContextOwner {
public:
    BarcodeContextOwner();
    ~BarcodeContextOwner();
    BarcodeContextOwner(const BarcodeContextOwner&) = delete;
    BarcodeContextOwner& operator=(const BarcodeContextOwner&) = delete;
    // False when memory was short (no context).
    bool ok() const { return context_ != nullptr; }
    // The context; only when ok().
    BCDefStruct& context() { return *context_; }
    // Hands the output list over to the caller.
    DataBuffer* TakeOutputList();

private:
    BCDefStruct* context_ = nullptr;
    bool inRoom_ = false;  // the context is the kept room's, not a heap block
};

}  // namespace qor
