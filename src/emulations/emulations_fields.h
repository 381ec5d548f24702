// Fields of the parse record owned by the line-printer emulations.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct EmulationsParseFields {
    // Enable switches, in record order.
    std::uint8_t EPSONEMULATION = 0;
    std::uint8_t PHILIPSEMULATION = 0;
    std::uint8_t PRINTRONIXEMULATION_VGL = 0;
    std::uint8_t PPDS_ENABLE = 0;
    std::uint8_t COBRABOX_EMULATION = 0;
    std::uint8_t PRINTRONIXEMULATION_PGL = 0;
};

inline EmulationsParseFields& EmulationsParse() { return *StateSlice<EmulationsParseFields>::fields; }

}  // namespace qor
