// The search items arrive with the trigger engine; until then every byte is
// delivered as it is.
#include "triggers/input_search.h"

namespace qor {

std::uint32_t BinarySearchAndTrigger(std::uint8_t*, std::uint32_t length, std::uint32_t, std::uint8_t, std::uint32_t,
                                     std::int32_t) {
    return length;
}

bool FlushSearchWordsAtInputEnd() { return true; }

}  // namespace qor
