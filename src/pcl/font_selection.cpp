#include "pcl/escape_handlers.h"

namespace qor {

// Until font selection are handled, these sequences pass unchanged.
EscEnd HandleFontSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
