#include "pcl/escape_handlers.h"

namespace qor {

// Until barcode requests in the stream are handled, these sequences pass unchanged.
EscEnd HandleBarcodeSequence(std::uint32_t, std::uint8_t) { return EscEnd::Tail; }

}  // namespace qor
