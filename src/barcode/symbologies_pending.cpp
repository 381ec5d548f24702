// The symbologies that are not drawn yet: each is called with its request
// and draws nothing, so the request's output holds only what the engine
// writes around the symbol. A symbology's own file replaces its line here.
#include "barcode/font_text_decoders.h"
#include "barcode/symbologies.h"

namespace qor {

void DruckeBCFrench39() {}
void DruckeBCCode93() {}
void DruckeBC2of5int() {}
void DruckeBCPostLeit() {}
void DruckeBC2of5ind() {}
void DruckeBCCodabar() {}
void DruckeBCMSI() {}
void DruckeBCCode11() {}

void PDF_417(char*, std::uint32_t, std::uint32_t) {}
std::uint8_t qr_code_model2(char*, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t, std::uint32_t,
                            std::uint8_t) {
    return 0;
}
void BC_OMR(char*, BCDefStruct*, std::uint32_t, std::uint32_t) {}

// The decoders of Code 128 and EAN font text: the text passes unchanged.
void DecodeWUK_128() {}
void map_codes_hpcode_to_wukcode(char*, std::uint32_t) {}
void postmap_codes_hpcodebitmap_to_wukcode(char*, std::uint32_t) {}
void map_codes_upc_hpcode_to_wukcode(char*, std::uint32_t) {}
int DecodeWUK_EAN(int) { return 0; }

}  // namespace qor
