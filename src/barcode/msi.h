// MSI: without check digit, with one or two modulo-10 digits, or with a
// modulo-11 and a modulo-10 digit; also from the maker's MSI fonts.
#pragma once

#include <span>
#include <string_view>

namespace qor {

// The ten digit patterns, then start and stop.
std::span<const std::string_view> BarcodeDefMSI();
// The modulo-10 check digit of digits of any length.
char MsiMod10Digit(std::string_view digits);
// The modulo-11 check digit (weights 2 to 7 from the right), or '\0' where
// the remainder 1 gives none.
char MsiMod11Digit(std::string_view digits);

// Prints an MSI request of the running context.
void DruckeBCMSI();
// Append one check digit to the context's data; BerechnePruefZifferMSI
// returns n.
int BerechnePruefZifferMSI(int n);
void BerechnePruefZifferMSI11();

}  // namespace qor
