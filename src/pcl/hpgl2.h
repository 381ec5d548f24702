// HP-GL/2 inside a PCL job.
#pragma once

#include <cstdint>

namespace qor {

// The HP-GL/2 byte step, entered for every byte while Gl2State is not 0;
// true when it has dealt with the byte, false when the byte dispatch follows.
bool Gl2ByteStep(std::uint8_t c);

}  // namespace qor
