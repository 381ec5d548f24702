// Codabar, plain and with its modulo-16 check character, also from the
// maker's and Canon's Codabar fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qor {

// The characters in the order of their values.
constexpr std::string_view kCodabarCharacters = "0123456789-$:/.+ABCD";

// The 20 element patterns, in the order of kCodabarCharacters.
std::span<const std::string_view> BarcodeDefCodabar();
// The modulo-16 check character of data made of the Codabar characters,
// start and stop included.
char CodabarCheckCharacter(std::string_view data);

// Prints a Codabar request of the running context.
void DruckeBCCodabar();
// Adds start and stop characters where the data lack them and checks the
// characters; the error code (0 when good).
std::uint8_t TestCodabarData();
// Inserts the check character before the stop character; returns n.
int BerechnePruefZifferCodabar(int n);

}  // namespace qor
