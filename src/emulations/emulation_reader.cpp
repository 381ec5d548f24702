#include "emulations/emulations.h"

#include "io/input_reader.h"

namespace qor {

std::uint32_t PassDataUnconverted(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return length > 0 ? length : ReadInputBlock(buffer, capacity);
}

}  // namespace qor
