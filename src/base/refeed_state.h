// What the refeed chain's appends keep of one cycle beside the chain (which is
// in the records). The life cycle makes it with the cycle's records and keeps
// it until the next cycle's are made; nothing of it reaches the next cycle.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct DataBuffer;

struct ReFeedState {
    // The end of the refeed chain as the living run (ReFeedAppendRun) last
    // saw it, with the head it belonged to.
    bool runAlive = false;
    DataBuffer* runHead = nullptr;
    DataBuffer* runEnd = nullptr;
    // Records stepped over in finding the chain's end (ReFeedChainSteps).
    std::uint64_t steps = 0;
    // Bytes fed back since the chain was last found empty: what it keeps,
    // counted against the memory ceiling.
    std::uint64_t held = 0;
};

// Reached while a cycle's records exist (made before them, kept after them).
inline ReFeedState& ReFeedOfCycle() { return *StateSlice<ReFeedState>::fields; }

}  // namespace qor
