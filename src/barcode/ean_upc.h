// EAN-8, EAN-13, UPC-A and UPC-E, alone or with a two- or five-digit add-on
// drawn as a second symbol, and the EAN/UPC text of barcode fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor {

// The 35 module patterns: digits of set A, B and C, the normal, centre and
// UPC-E end guards, the add-on start and separator; each ends in a blank.
std::span<const std::string_view> BarcodeDefEAN();

// Prints an EAN/UPC request of the running context.
void DruckeBCEAN();
// Checks the context's data for its type and removes a check digit they
// carry; the error code (0 when good).
std::uint8_t TestEAN();
// Completes UPC-E data of n digits with the number system 0 and checks them;
// the error code.
std::uint8_t TestUPCE(std::size_t n);
// Appends the check digit (the parity digit of a five-digit add-on) and
// prepares the readable line.
void BerechnePruefZifferEAN();
// The eleven-digit UPC-A form of UPC-E data (number system and six digits).
std::string ExpandUpcE(std::string_view upcE);

}  // namespace qor
