// The Printronix VGL emulation's state and the pieces its command files
// share: the field readers, the pass a command is converted in, and the
// drawing commands (boxes, rectangles, barcodes).
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "base/bounded_text.h"
#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"

namespace qor {

struct Printronix_VGLState {
    std::uint8_t CommandChar = '^';
    std::uint32_t LineControl = 0;       // bit 1: ^- ^* ^+ ^$ ^% act
    std::uint8_t SkipMode = 0;           // ^X is skipping data up to ^A
    std::uint8_t TextMode = 0;           // the next run of printable bytes is text
    float TabPosition = 0;               // decipoints
    float CharWidth = 0;                 // tenths of an inch (1.0 = 10 characters per inch)
    float CharHeight = 0;                // decipoints
    std::uint32_t StdTypeface = 4099;
    std::uint32_t Typeface = 4099;       // 4099, 4102: HP-GL/2 labels; else the font selection
    std::int32_t StrokeWeight = 0;
    Text<100> FontSelection;
    float HorScale = 100;                // per cent
    float VerScale = 100;
    std::uint8_t FirstCall = 1;          // 1 after Init, 3 while the first call runs, 0 after
    std::uint8_t Thousandths = 0;        // positions in five-digit thousandths of an inch
    char Fill = '0';                     // rectangle fill: '0' black, '1' white
    Text<256> PageInit;
    EmulationFrameState Frame;  // rest buffer and output kept for the next call
    // The call being converted: its capacity, and whether its last pass used
    // data and wrote nothing (the reader then reads on).
    std::uint32_t CallCapacity = 0;
    bool FirstOfPass = false;  // the call under way reads the input (the first reader of its pass)
    bool ConsumedWithoutOutput = false;
};

// The emulation's state (emulations/emulation_state.h), made anew by
// InitPrintronix_VGL.
extern EmulationStateOwner<Printronix_VGLState> Printronix_VGLStateOwner;
inline Printronix_VGLState& Printronix_VGL() { return Printronix_VGLStateOwner.Get(); }

// Converts the commands and text runs at the start of the data up to the
// first that writes output; more: further input may follow the data, so a
// command they end inside of waits for it. Returns the bytes used; clears the
// switch on data that are not VGL.
std::uint32_t ConvertPrintronix_VGLData(std::span<const std::uint8_t> data, bool more, EmulationOutput& out);

// The field readers: each returns 0 when the field starts with the command
// character. The caller makes sure the field's bytes are there.
float PX_VGL_Get5Bytes1000Inch(const std::uint8_t* p);   // decipoints
float PX_VGL_Get3Bytes1000Inch(const std::uint8_t* p);   // points
std::int32_t PX_VGL_GetPos3BytesPlusOne(const std::uint8_t* p);  // decipoints
std::int32_t PX_VGL_GetPos2BytesPlusOne(const std::uint8_t* p);

// How one pass over a command or a text run ended.
enum class VglPass : std::uint8_t {
    kDone,      // converted (the output may be empty)
    kNeedMore,  // the data end inside the command: it waits for more input
    kUnknown,   // not a command of this emulation: the emulation gives up
};

// One pass: the data, the position it reads at (moved over what it used),
// whether more input may follow the data, and the pass's output.
struct VglCursor {
    std::span<const std::uint8_t> data;
    std::uint32_t pos = 0;
    bool more = false;
    std::string out;

    std::uint32_t Left() const { return static_cast<std::uint32_t>(data.size()) - pos; }
    std::uint8_t At(std::uint32_t offset) const { return data[pos + offset]; }
};

// ^LB, ^LS and ^B/^C, with the cursor at the command letter.
VglPass PX_VGL_Box(VglCursor& c);
VglPass PX_VGL_Rectangle(VglCursor& c);
VglPass PX_VGL_Barcode(VglCursor& c);

}  // namespace qor
