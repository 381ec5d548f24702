#include "triggers/output_search.h"

namespace qor {

// The output search items are run once the trigger engine is built; until
// then every byte is written as it came.
std::uint32_t SearchDuringOutAddValues(std::uint8_t* /*block*/, std::uint32_t length) { return length; }

void Search_eMailAdress(const std::uint8_t* /*block*/, std::uint32_t /*length*/) {}

}  // namespace qor
