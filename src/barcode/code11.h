// Code 11: without check character, with C, or with C and K.
#pragma once

#include <cstdint>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of Code 11, by the step that finds them (the numbers the
// request prints after "Err:").
namespace code11_error {
inline constexpr std::uint8_t kOutsideSet = 19;  // the data test: a character outside the set
}  // namespace code11_error
// The step an error of Code 11 comes from, for the log; null for another number.
const char* Code11ErrorStep(std::uint8_t error);

// The characters in the order of their values.
constexpr std::string_view kCode11Characters = "0123456789-";

// The check character of data made of the Code 11 characters, weighted from
// the right 1 to maxWeight repeating (10 for C, 9 for K), modulo 11.
char Code11CheckCharacter(std::string_view data, int maxWeight);

struct Code11Options {
    Kind type = Kind::kCode11;  // no check character; kCode11C: C; kCode11Check: C and K
    bool showCheckDigit = false;
};

// Encodes data as a Code 11 symbol; `readable` is the line that goes with
// the data. Returns the data's error (0 when good); on an error the symbol
// is the stand-in drawn for bad data, 12345 with its check characters.
std::uint8_t EncodeCode11(std::string_view data, std::string_view readable, const Code11Options& options,
                          LinearSymbol& symbol);
// The operation of the table of symbologies on a request's context.
void DruckeBCCode11(BCDefStruct& c);

}  // namespace qor
