// EAN-8, EAN-13, UPC-A and UPC-E, alone or with a two- or five-digit add-on
// drawn as a second symbol, and the EAN/UPC text of barcode fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct EanOptions {
    Kind type = Kind::kEan13;  // kEan8 ... kUpcEAddOn5
    std::uint32_t textMode = 0;  // the readable line's mode: 0 none
};

// Encodes data as an EAN/UPC symbol of the type (a check digit in the data
// is dropped and worked out anew) and its add-on, if the type has one, as a
// second symbol (type 28 two digits, 32 five; else left empty). Returns the
// data's error (0 when good); on an error the symbol is the stand-in drawn
// for bad data, EAN-8 of 1234567.
std::uint8_t EncodeEan(std::string_view data, const EanOptions& options, LinearSymbol& symbol, LinearSymbol& addOn);
// Prints an EAN/UPC request of the running context.
void DruckeBCEAN();
// The eleven-digit UPC-A form of UPC-E data (number system and six digits).
std::string ExpandUpcE(std::string_view upcE);

}  // namespace qor
