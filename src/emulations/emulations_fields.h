// Fields of the parse record owned by the line-printer emulations.
#pragma once

#include <cstdint>

#include "base/state_slice.h"
#include "emulations/emulation_frame.h"

namespace qor {

// The COBRA box emulation's state (its switch is COBRABOX_EMULATION).
struct CobraBoxState {
    std::uint8_t CobraLeadInChar = 27;     // first byte of a command
    std::uint8_t CobraTerminator = '\\';  // ends the barcode data
    std::uint8_t CobraBrother = 0;         // vertical positions as given, also negative
    EmulationFrameState CobraFrame;        // rest buffer, output kept, first-call flag
    std::uint32_t CobraOrientation = 0;    // of the last ESC & l ... O seen
};

struct EmulationsParseFields {
    // Enable switches, in record order.
    std::uint8_t EPSONEMULATION = 0;
    std::uint8_t PHILIPSEMULATION = 0;
    std::uint8_t PRINTRONIXEMULATION_VGL = 0;
    std::uint8_t PPDS_ENABLE = 0;
    std::uint8_t COBRABOX_EMULATION = 0;
    std::uint8_t PRINTRONIXEMULATION_PGL = 0;
    CobraBoxState Cobra;
};

inline EmulationsParseFields& EmulationsParse() { return *StateSlice<EmulationsParseFields>::fields; }

}  // namespace qor
