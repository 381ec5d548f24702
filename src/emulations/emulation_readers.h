// The chain of emulation readers of the cycle's road: its emulation stage
// (emulations/emulation_stage.h), reached at its fixed place.
#pragma once

#include <cstdint>

#include "emulations/emulation_stage.h"
#include "road/input_road.h"

namespace qor {

inline EmulationStage& JobEmulationStage() { return JobInputRoad().emulations; }
// The bytes given back to the reader of a slot, at the stage's fixed place.
inline EmulationUnread& MemberUnread(EmulationSlot slot) { return JobEmulationStage().MemberUnread(slot); }
inline bool RunEmulationReaders(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length,
                                bool holding = false) {
    return JobEmulationStage().RunReaders(buffer, capacity, length, holding);
}
inline bool EmulationReadersOn() { return JobEmulationStage().ReadersOn(); }
inline bool SingleEmulationReaderOn() { return JobEmulationStage().SingleReaderOn(); }

}  // namespace qor
