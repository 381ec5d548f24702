// The COBRA box emulation: print data with embedded barcode commands, the
// commands turned into cursor moves and barcodes asked of the barcode engine.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"

namespace qor {

struct CobraBoxState {
    std::uint8_t CobraLeadInChar = 27;     // first byte of a command
    std::uint8_t CobraTerminator = '\\';  // ends the barcode data
    std::uint8_t CobraBrother = 0;         // vertical positions as given, also negative
    EmulationFrameState CobraFrame;        // output kept, output kept, first-call flag
    std::uint32_t CobraOrientation = 0;    // of the last ESC & l ... O seen
    std::string InitText;                  // COBRABOX_INIT, returned alone by the first call
};

// The emulation's state (emulations/emulation_state.h), made anew by
// InitCOBRA.
extern EmulationStateOwner<CobraBoxState> CobraBoxStateOwner;
inline CobraBoxState& Cobra() { return CobraBoxStateOwner.Get(); }

// One pass over the data (the conversion of the reader's frame): the print
// data up to the next command pass as they are, a command at the start
// becomes its barcode. Returns the bytes used.
std::uint32_t ConvertCOBRAData(std::span<const std::uint8_t> data, EmulationOutput& out);

}  // namespace qor
