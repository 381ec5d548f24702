// The IBM PPDS emulation: its state block and what its three parts (the
// reader with text and controls, the escape commands, the graphics and
// barcodes) share. The reader converts one command or one text run per pass,
// always from the first byte of what is left of the data.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <span>

#include "base/bounded_text.h"
#include "io/pcl_writer.h"
#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"

namespace qor {

struct DataBuffer;

namespace ppds {

// What a call of the reader knows beyond its data. Set at the start of each
// call; a reset inside the data keeps it, as the call goes on.
struct CallContext {
    std::uint32_t capacity = 0;     // the caller's buffer capacity
    bool exitRequested = false;     // the data are not PPDS: switch off
};

}  // namespace ppds

struct PPDSState {
    std::uint8_t OnErrorExit = 1;      // test the first buffer; a command not in the tables switches off
    std::uint8_t FirstCall = 1;        // the settings have not been read since Init
    std::uint8_t PPDSModeActive = 1;   // 0 while ESC [ K suspended the conversion
    std::uint8_t Landscape = 0;
    std::uint32_t PendingDataBytes = 0;  // ESC [ h data still to come (rows, or bytes to skip)
    std::uint32_t Typeface = 4099;
    std::uint32_t Proportional = 0;
    std::uint32_t StrokeWeight = 0;
    std::uint32_t Style = 0;
    std::uint32_t Pitch = 10;          // characters per inch, or a point size with proportional fonts
    float HMIFactor = 0.0f;
    float XScale = -1.0f;              // percent; -1 not set
    float YScale = -1.0f;
    float XMove = 0.0f;                // decipoints
    float YMove = 0.0f;
    std::uint32_t RasterRowBytes = 0;  // kept by Init
    std::uint8_t WideMode = 0;         // 0 off, 1 for the rest of the line, 2 until cancelled
    std::uint8_t LineFeedCount = 1;
    std::uint8_t Rotated90 = 0;
    std::uint8_t Underline = 0;
    float StoredLinesPerInch = 6.0f;
    float LinesPerInch = 6.0f;
    std::uint8_t ScriptMode = 0;       // 0 none, 1 subscript, 2 superscript
    // The start of the current wide label, kept to print it again underlined;
    // kept by Init. Large enough for the first label with its picture frame.
    Text<512> LabelStart;
    std::uint8_t Deselected = 0;
    std::uint8_t FormFeedMode = 0;
    std::uint8_t DefaultBarcodeTextPos = 0;
    float DefaultBarcodeXScale = 1.0f;
    float DefaultBarcodeYScale = 1.0f;
    std::uint8_t AutoCR = 0;
    std::uint8_t HPGL2SetupPending = 1;
    EmulationFrameState RestBuffer;    // output kept for the next call (the rest is the stage's)
    DataBuffer* PendingOutput = nullptr;  // a converted bit image still to be handed out
    std::uint8_t BarcodeType = 0;
    std::uint32_t BarcodeWidth = 0;
    std::uint8_t BarcodeRatio = 0;
    std::uint32_t BarcodeHeight = 0;
    std::uint8_t BarcodeCheckDigit = 0;
    std::uint8_t BarcodeText = 0;
    std::uint32_t BarcodeRemoveStartStop = 0;
    // A raster row handed out in pieces: its bytes still to come.
    std::uint32_t RowBytesLeft = 0;
    // A bit image whose columns arrive over several buffers: they are
    // collected here until all are there.
    std::uint8_t* BitImageColumns = nullptr;
    std::uint32_t BitImageHave = 0;
    std::uint32_t BitImageCount = 0;
    std::uint8_t BitImageCommand = 0;
    ppds::CallContext Call;
};

// The emulation's state (emulations/emulation_state.h), made anew by
// InitPPDS.
extern EmulationStateOwner<PPDSState> PPDSStateOwner;
inline PPDSState& PPDS() { return PPDSStateOwner.Get(); }

namespace ppds {

constexpr std::uint8_t kEtx = 3;

// The output of one pass: bounded; a pass never writes more.
class PassOut {
public:
    static constexpr std::uint32_t kCapacity = 4096;
    void Bytes(std::span<const std::uint8_t> bytes);
    // In place while there is room; a full output goes through Bytes, which
    // logs the cut.
    void Byte(std::uint8_t b) {
        if (length_ < kCapacity) data_[length_++] = b;
        else Bytes(std::span<const std::uint8_t>(&b, 1));
    }
    void Put(const char* text);
    // The PCL writer into this output (cut at its capacity as Bytes cuts).
    BasicPclWriter<PassOut> Pcl() { return BasicPclWriter<PassOut>(*this); }
    std::uint32_t Size() const { return length_; }
    // What the writer needs of its buffer.
    void append(const char* bytes, std::size_t n) { Bytes({reinterpret_cast<const std::uint8_t*>(bytes), n}); }
    void push_back(char c) { Byte(static_cast<std::uint8_t>(c)); }
    std::size_t size() const { return length_; }
    char& operator[](std::size_t i) { return reinterpret_cast<char&>(data_[i]); }
    std::uint32_t Room() const { return kCapacity - length_; }
    const std::uint8_t* Data() const { return data_; }
    void Truncate(std::uint32_t length) {
        if (length < length_) length_ = length;
    }

private:
    std::uint8_t data_[kCapacity];
    std::uint32_t length_ = 0;
};

// What a pass did with the data.
constexpr std::uint32_t kCut = 0xFFFFFFFFu;  // the command is not whole: wait for more input

// What the current call knows beyond its data (PPDSState::Call).
inline CallContext& Call() { return PPDS().Call; }

// The switching off: the data from here on pass unconverted.
std::uint32_t RequestExit();

// The passes, each given the data from its first byte; the bytes consumed or kCut.
std::uint32_t ControlOrText(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t EscapeCommand(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t BracketCommand(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t RasterContinuation(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t BitImageContinuation(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t RasterGraphics(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t BitImage(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t PageBreakMarker(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t OkiBarcode(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t IbmBarcodeDefinition(std::span<const std::uint8_t> data, PassOut& out);
std::uint32_t IbmBarcodePrint(std::span<const std::uint8_t> data, PassOut& out);

// Shared by the reader, the escape commands and the graphics.
void MakeCPIFontSequence(PassOut& out);
void MakeLineSpacing(PassOut& out);
void EndSubscribing(PassOut& out);
void SwapXY_Values();
// Closes the wide label: ETX, ESC % 1 A.
void CloseLabel(PassOut& out);
// Starts a wide label with the mode given; soTest: the SO's typeface test.
void WideLabelStart(PassOut& out, std::uint8_t mode, bool soTest);
// A wide label in state 2 closed before a pitch or font change and opened after it.
void CloseLabelBeforeChange(PassOut& out);
void ReopenLabelAfterChange(PassOut& out);
// The control SI (also ESC SI).
void ShiftIn(PassOut& out);
// The reset of ESC @ and ESC [ K: the Init state, switched on, settings read anew.
void ResetEmulation();
// Bytes to be skipped over this and the following passes.
std::uint32_t SkipBytes(std::span<const std::uint8_t> data, std::uint32_t offset, std::uint32_t count);

inline std::uint32_t PPDS_CommandOffset(const std::uint8_t* p) { return p[0] | (static_cast<std::uint32_t>(p[1]) << 8); }
inline std::uint32_t PPDS_2ByteArgumentLowHigh(const std::uint8_t* p) { return PPDS_CommandOffset(p); }
inline std::uint32_t PPDS_2ByteArgument(const std::uint8_t* p) { return (static_cast<std::uint32_t>(p[0]) << 8) | p[1]; }

}  // namespace ppds
}  // namespace qor
