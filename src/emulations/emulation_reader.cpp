#include "emulations/emulations.h"

#include "emulations/emulation_readers.h"
#include "io/input_reader.h"
#include "triggers/input_search_stage.h"

namespace qor {

// Only the first reader of the chain reads raw input; a later one hands on
// what the earlier one left, also when that is nothing (the input is spent).
std::uint32_t PassDataUnconverted(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    if (length > 0 || !EmulationReaderIsFirstInChain()) return length;
    return ReadInputBlock(buffer, capacity);
}

}  // namespace qor
