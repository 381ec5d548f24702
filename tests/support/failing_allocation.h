// Fails the tracked allocation a test names, through the allocator's gate:
// for the paths a job takes when memory runs out.
#pragma once

#include <cstdint>

#include "base/tracked_memory.h"

namespace qor::test {

inline std::uint64_t gAllocationsUntilFailure = 0;

// The nth tracked allocation from now fails (1: the next one) and those after
// it are had again; 0: none fails.
inline void FailAllocation(std::uint64_t nth) {
    gAllocationsUntilFailure = nth;
    SetAllocationGate(nth == 0 ? nullptr : +[](std::uint64_t) {
        if (--gAllocationsUntilFailure != 0) return true;
        SetAllocationGate(nullptr);
        return false;
    });
}

}  // namespace qor::test
