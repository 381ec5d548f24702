// The Philips emulation: plain text with ISO 6429 control sequences (CSI,
// 0x9B, parameters and a final byte) and a few ESC sequences of Philips line
// printers, turned into PCL 5.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "emulations/emulation_frame.h"
#include "emulations/emulation_state.h"

namespace qor {

struct PhilipsState {
    EmulationFrameState frame;        // Philips has no settings
    std::uint8_t FirstFormFeed = 1;   // the next form feed is dropped
    char BarcodeParameters[52] = {};  // the last CSI ... z, from the CSI to its final byte
    std::int32_t Pitch = 10;          // characters per inch; -1 for a proportional font
    std::uint8_t Bold = 0;
    std::uint8_t Italic = 0;
    std::uint8_t Underline = 0;
    std::uint8_t DoubleWidth = 0;
    std::uint8_t DoubleUnderline = 0;
};

// The emulation's state (emulations/emulation_state.h), made anew by
// InitPhilips.
extern EmulationStateOwner<PhilipsState> PhilipsStateOwner;
inline PhilipsState& Philips() { return PhilipsStateOwner.Get(); }

// Appends the attribute selections of the state; with reset also the
// selections that switch off what is off.
void ModifyFonts(std::string& destination, bool reset);

// One pass over the data (the conversion of the reader's frame).
std::uint32_t ConvertPhilipsData(std::span<const std::uint8_t> data, EmulationOutput& out);

}  // namespace qor
