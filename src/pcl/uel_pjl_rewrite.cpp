#include "pcl/escape_handlers.h"

namespace qor {

// Until the UEL handler and the PJL header rewrite are handled, these sequences pass unchanged.
EscEnd HandleUelSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
