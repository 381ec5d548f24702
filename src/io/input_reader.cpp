// Placeholder body: the input reader replaces it.
#include "io/input_reader.h"

namespace qor {

std::int32_t GetNextDataFromInput(std::uint8_t* /*buffer*/, std::uint32_t /*capacity*/) { return 0; }

}  // namespace qor
