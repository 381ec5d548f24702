/*
 * Rewrites a request's barcode geometry in place, through the references and width arrays that
 * TypeDefaults holds. Zero counts as "not given", so many rules fill only zeros, while others
 * overwrite what the request set. The shared helpers carry the patterns common to several
 * symbologies, and the public rules supply their numbers. Widths are narrow then wide; rules for
 * one-module symbols touch only the first entry.
 */
#include "barcode/type_defaults.h"

namespace qor {

namespace {

void IfZero(float& v, float value) {
    if (v == 0.0f) v = value;
}

void SetPair(float* widths, float a, float b) {
    widths[0] = a;
    widths[1] = b;
}

// The placement's units digit, when 0, grows by k or becomes k.
void UnitsZeroAdd(TypeDefaults& d, std::uint32_t k) {
    if (d.placement % 10 == 0) d.placement += k;
}
// Replaces the whole value, so higher digits are lost: with k = 1, 120 becomes 1 here but 121 in
// UnitsZeroAdd.
void UnitsZeroBecomes(TypeDefaults& d, std::uint32_t k) {
    if (d.placement % 10 == 0) d.placement = k;
}

// Code 128, MSI and Code 93: one narrow module.
void NarrowModule(TypeDefaults& d, std::uint32_t placement) {
    IfZero(d.height, 28.8f);
    IfZero(d.bars[0], 0.254f);
    IfZero(d.spaces[0], 0.254f);
    UnitsZeroAdd(d, placement);
}

void EanFamily(TypeDefaults& d, float height, std::uint32_t textCode) {
    IfZero(d.height, height), IfZero(d.bars[0], 0.3387f), IfZero(d.spaces[0], 0.3387f);
    UnitsZeroAdd(d, 3);
    if (d.textCode == 0) d.textCode = textCode;
    // Set whatever the request held, and as the character '1', not the number 1.
    d.checkFlag = '1';
}

}  // namespace

void GeneralDefaults(TypeDefaults& d) {
    IfZero(d.height, 28.0f);
    // One missing narrow width resets all four values, including a width the request did give.
    if (d.bars[0] == 0.0f || d.spaces[0] == 0.0f) SetPair(d.bars, 0.254f, 0.762f), SetPair(d.spaces, 0.254f, 0.762f);
    UnitsZeroBecomes(d, 1);
}

void GermanPostalDefaults(TypeDefaults& d) {
    IfZero(d.height, 74);
    if (d.bars[0] == 0.0f) SetPair(d.bars, 0.4233f, 1.27f);
    if (d.spaces[0] == 0.0f) SetPair(d.spaces, 0.4233f, 1.27f);
    UnitsZeroBecomes(d, 124);
}

void CodabarDefaults(TypeDefaults& d) {
    IfZero(d.height, 28.8f);
    // Only the bars are tested: given bars leave zero spaces at zero, and missing bars overwrite
    // given spaces.
    if (d.bars[0] == 0.0f) SetPair(d.bars, 0.254f, 0.762f), SetPair(d.spaces, 0.254f, 0.762f);
    UnitsZeroAdd(d, 1);
}

void NarrowModuleDefaults(TypeDefaults& d) { NarrowModule(d, 1); }
void UccCode128Defaults(TypeDefaults& d) { NarrowModule(d, 5); }

void Ean8Defaults(TypeDefaults& d) { EanFamily(d, 51.8f, 300); }
void UpcEDefaults(TypeDefaults& d) { EanFamily(d, 28.8f, 5); }
void Ean13Defaults(TypeDefaults& d) { EanFamily(d, 74, 5); }

void French39Defaults(TypeDefaults& d) {
    d.height = 36;
    SetPair(d.bars, 0.2633f, 0.79f), SetPair(d.spaces, 0.2633f, 0.79f);
    UnitsZeroBecomes(d, 123);
}

void ZipDefaults(TypeDefaults& d) {
    d.height = 3.2f;
    d.bars[0] = 0.435f;
    d.spaces[0] = 1.15f;
    // 0, 10 and 20 become 1, 1 stays, and other values such as 3 or 12 become 4.
    if (d.placement % 10 == 0) d.placement = 1;
    else if (d.placement > 1) d.placement = 4;
}

namespace {

void Usps25(TypeDefaults& d, std::uint32_t placement) {
    IfZero(d.height, 50.4f);
    SetPair(d.bars, 0.381f, 1.143f), SetPair(d.spaces, 0.381f, 1.143f);
    UnitsZeroBecomes(d, placement);
}

}  // namespace

void Usps25Digits10Defaults(TypeDefaults& d) { Usps25(d, 4); }
void Usps25Digits8Defaults(TypeDefaults& d) { Usps25(d, 1); }

void FourStateDefaults(TypeDefaults& d) {
    d.height = 14.5f;
    d.bars[0] = 0.52f;
    d.spaces[0] = 0.628f;
    // Must read the placement before the lines below rewrite it: 3 gives mode 1, then placement 4.
    d.fourStateMode = d.placement > 1 ? 1 : d.placement;
    if (d.textCode != 0) d.placement = 4;
    if (d.placement == 0) d.placement = 1;
    else if (d.placement > 1) d.placement = 4;
}

void KixDefaults(TypeDefaults& d) {
    // Exactly 55 selects the wider space below and leaves fourStateMode and textCode untouched.
    if (d.height != 55.0f) return FourStateDefaults(d);
    d.height = 14.5f;
    d.bars[0] = 0.52f;
    d.spaces[0] = 0.67f;
    if (d.placement == 0) d.placement = 1;
    else if (d.placement > 1) d.placement = 4;
}

}  // namespace qor
