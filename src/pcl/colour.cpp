#include "pcl/escape_handlers.h"

namespace qor {

// Until colour and patterns are handled, these sequences pass unchanged.
EscEnd HandleColourSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
