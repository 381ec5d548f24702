// The symbologies that are not drawn yet: each is called with its request
// and draws nothing, so the request's output holds only what the engine
// writes around the symbol. A symbology's own file replaces its line here.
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
void DruckeBC128() {}
void DruckeBCEAN() {}
void DruckeBCZIP() {}
void DruckeFIM() {}
void DruckeBCKix() {}
void Drucke4state() {}

void Datamatrix(char*, std::uint32_t, std::uint32_t, float, float, std::uint32_t) {}
void Maxicode(char*, float, float, std::uint32_t, std::uint32_t) {}
void BC_OMR(char*, BCDefStruct*, std::uint32_t, std::uint32_t) {}

}  // namespace qor
