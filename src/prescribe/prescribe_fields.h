// Fields of the parse record owned by the PRESCRIBE emulation.
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct KYO;

struct PrescribeParseFields {
    KYO* stKyo = nullptr;
    std::uint8_t PRESCRIBE = 0;
};

inline PrescribeParseFields& PrescribeParse() { return *StateSlice<PrescribeParseFields>::fields; }

}  // namespace qor
