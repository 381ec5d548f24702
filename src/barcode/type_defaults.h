// The defaults a request's linear symbology gives the geometry it left open:
// bar height (points), bar and space widths (mm), the line's placement and
// text code, and the check digit's flag. Each table row names its rule.
#pragma once

#include <cstdint>

namespace qor {

struct TypeDefaults {
    float& height;
    float* bars;
    float* spaces;
    std::uint32_t& placement;
    std::uint32_t& textCode;
    std::uint8_t& checkFlag;
    std::uint32_t& fourStateMode;
};

void GeneralDefaults(TypeDefaults& d);
void GermanPostalDefaults(TypeDefaults& d);
void CodabarDefaults(TypeDefaults& d);
void NarrowModuleDefaults(TypeDefaults& d);  // Code 128, MSI and Code 93
void UccCode128Defaults(TypeDefaults& d);
void Ean8Defaults(TypeDefaults& d);
void UpcEDefaults(TypeDefaults& d);
void Ean13Defaults(TypeDefaults& d);
void French39Defaults(TypeDefaults& d);
void ZipDefaults(TypeDefaults& d);
void Usps25Digits10Defaults(TypeDefaults& d);
void Usps25Digits8Defaults(TypeDefaults& d);
void KixDefaults(TypeDefaults& d);
void FourStateDefaults(TypeDefaults& d);

}  // namespace qor
