// Fields of the parse record owned by the PRESCRIBE emulation.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct PrescribeParseFields {
    std::uint8_t PRESCRIBE = 0;
    // The emulation's state (prescribe/kyo.h) is made for this conversion:
    // set by its first Init, cleared when the end of the conversion releases
    // it. A record of a new cycle starts without it.
    std::uint8_t KyoMade = 0;
};

inline PrescribeParseFields& PrescribeParse() { return *StateSlice<PrescribeParseFields>::fields; }

// Whether the emulation's state is made for the conversion that runs; while
// it is not, the emulation is absent.
inline bool KyoStateMade() {
    const PrescribeParseFields* fields = StateSlice<PrescribeParseFields>::fields;
    return fields != nullptr && fields->KyoMade != 0;
}

}  // namespace qor
