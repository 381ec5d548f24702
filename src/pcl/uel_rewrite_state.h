// What the UEL handling counts of one cycle. The life cycle makes it with the
// cycle's records and keeps it until the next cycle's are made.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct UelRewriteState {
    // Bytes looked at beyond the byte loop's own pass (UelBytesExamined).
    std::uint64_t bytesExamined = 0;
};

inline UelRewriteState& UelRewriteOfCycle() { return *StateSlice<UelRewriteState>::fields; }

}  // namespace qor
