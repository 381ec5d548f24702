#include "pcl/escape_handlers.h"

namespace qor {

// Until macros and private commands are handled, these sequences pass unchanged.
EscEnd HandleMacroSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
