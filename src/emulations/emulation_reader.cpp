#include "emulations/emulations.h"

#include "emulations/emulation_source.h"

namespace qor {

// Only the first reader of the chain reads raw input; a later one hands on
// what the earlier one left, also when that is nothing (the input is spent).
std::uint32_t PassDataUnconverted(EmulationSource* source, std::uint8_t* buffer, std::uint32_t capacity,
                                  std::uint32_t length) {
    if (length > 0 || source == nullptr) return length;
    return source->PullBlock(buffer, capacity);
}

}  // namespace qor
