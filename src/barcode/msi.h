// MSI: without check digit, with one or two modulo-10 digits, or with a
// modulo-11 and a modulo-10 digit; also from the maker's MSI fonts.
#pragma once

#include <cstdint>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of MSI, by the step that finds them (the numbers the
// request prints after "Err:").
namespace msi_error {
inline constexpr std::uint8_t kNotDigits = 4;  // the data test: not digits
}  // namespace msi_error
// The step an error of MSI comes from, for the log; null for another number.
const char* MsiErrorStep(std::uint8_t error);

// The modulo-10 check digit of digits of any length.
char MsiMod10Digit(std::string_view digits);
// The modulo-11 check digit (weights 2 to 7 from the right), or '\0' where
// the remainder 1 gives none.
char MsiMod11Digit(std::string_view digits);

struct MsiOptions {
    Kind type = Kind::kMsi;  // no check digit; kMsiCheck10, kMsiCheck1010, kMsiCheck1110
    bool showCheckDigit = false;
};

// Encodes digits as an MSI symbol; `readable` is the line that goes with
// the data. Returns the data's error (0 when good); on an error the symbol
// is the stand-in drawn for bad data, 12345 with its check digits.
std::uint8_t EncodeMsi(std::string_view data, std::string_view readable, const MsiOptions& options,
                       LinearSymbol& symbol);
// The operations of the table of symbologies on a request's context: MSI,
// and the maker's MSI fonts read back into data first.
void DruckeBCMSI(BCDefStruct& c);
void DruckeBCMSIFont(BCDefStruct& c);

}  // namespace qor
