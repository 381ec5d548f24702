// The symbologies that are not drawn yet: each is called with its request
// and draws nothing, so the request's output holds only what the engine
// writes around the symbol. A symbology's own file replaces its line here.
#include "barcode/symbologies.h"

namespace qor {

void BC_OMR(char*, BCDefStruct*, std::uint32_t, std::uint32_t) {}

}  // namespace qor
