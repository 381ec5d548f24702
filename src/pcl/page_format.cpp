#include "pcl/escape_handlers.h"

namespace qor {

// Until page format, trays, bins, copies and scaling are handled, these sequences pass unchanged.
EscEnd HandlePageFormatSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
