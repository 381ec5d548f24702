// What the look at the job while it is held leaves for the scan of the held
// job: the places where a start character is followed by another, with the
// escape tracker's state there (used while the cycle's held-scan verdict
// holds). The life cycle makes it with the cycle's records and keeps it until
// the next cycle's are made.
#pragma once

#include <cstdint>
#include <vector>

#include "base/state_slice.h"

namespace qor {

// What the escape tracker knows of the data outside a sequence: enough to
// take the scan back to a position and see the bytes as it saw them first.
struct TrackerState {
    bool gl2 = false;
    std::int32_t textParsingMethod = 0;
    std::int32_t fontId = -1;
    std::int32_t savedFontId = 0;
};

// A place where a start character is followed by another as the scan sees
// them (the scan's next byte after it), with the tracker there.
struct StartPair {
    std::uint64_t at = 0;
    TrackerState tracker;
};

struct HeldScanPairs {
    // All of them when the verdict says so (QOR_HeldScan).
    std::vector<StartPair> pairs;
};

inline HeldScanPairs& HeldScanPairsOfCycle() { return *StateSlice<HeldScanPairs>::fields; }

}  // namespace qor
