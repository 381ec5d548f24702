// Fields of the parse record owned by the PRESCRIBE emulation.
#pragma once

#include <cstdint>

namespace qor {

struct KYO;

struct PrescribeParseFields {
    KYO* stKyo = nullptr;
};

}  // namespace qor
