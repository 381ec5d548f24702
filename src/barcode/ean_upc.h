// EAN-8, EAN-13, UPC-A and UPC-E, alone or with a two- or five-digit add-on
// drawn as a second symbol, and the EAN/UPC text of barcode fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of EAN and UPC, by the step that finds them (the numbers the
// request prints after "Err:").
namespace ean_error {
inline constexpr std::uint8_t kNotDigits = 4;  // the data test: not digits
inline constexpr std::uint8_t kWrongLength = 17;  // the data test: a length the kind does not take
inline constexpr std::uint8_t kNumberSystem = 18;  // the UPC-E test: a number system other than 0 or 1
}  // namespace ean_error
// The step an error of EAN and UPC comes from, for the log; null for another number.
const char* EanErrorStep(std::uint8_t error);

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
// The operations of the table of symbologies on a request's context: EAN
// and UPC, and the maker's and HP's fonts read back into data first.
void DruckeBCEAN(BCDefStruct& c);
void DruckeBCEANMakerFont(BCDefStruct& c);
void DruckeBCEANHpFont(BCDefStruct& c);
// The eleven-digit UPC-A form of UPC-E data (number system and six digits).
std::string ExpandUpcE(std::string_view upcE);

}  // namespace qor
