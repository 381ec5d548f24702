// The symbologies that are not drawn yet: each is called with its request
// and draws nothing, so the request's output holds only what the engine
// writes around the symbol. A symbology's own file replaces its line here.
#include "barcode/symbologies.h"

namespace qor {

void PDF_417(char*, std::uint32_t, std::uint32_t) {}
std::uint8_t qr_code_model2(char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint8_t) {
    return 0;
}

}  // namespace qor
