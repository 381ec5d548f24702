// Code 93: plain and full ASCII, always with its two check characters C and
// K, and the maker's Code 93 fonts read back into data.
#pragma once

#include <cstdint>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of Code 93, by the step that finds them (the numbers the
// request prints after "Err:").
namespace code93_error {
inline constexpr std::uint8_t kFullAsciiTooLong = 21;  // the full ASCII expansion: past 250 characters
inline constexpr std::uint8_t kFullAsciiHighByte = 22;  // the data test: a byte above 127
inline constexpr std::uint8_t kOutsideSet = 23;  // the data test: a character outside the set
}  // namespace code93_error
// The step an error of Code 93 comes from, for the log; null for another number.
const char* Code93ErrorStep(std::uint8_t error);

// The 47 characters in the order of their values: the Code 39 set, then the
// four shift characters ($), (%), (/) and (+) as single bytes.
constexpr std::string_view kCode93Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%\x94\x84\x81\xE1";

// The Code 93 characters that stand for an ASCII code in full ASCII mode
// (empty where the character stands for itself).
std::string_view Barcode93Ext(std::uint8_t code);
// The check character of data made of the 47 characters, weighted from the
// right 1, 2, ... up to maxWeight and again from 1, modulo 47.
char Code93CheckCharacter(std::string_view data, int maxWeight);

struct Code93Options {
    Kind type = Kind::kCode93;  // the character set; kCode93Check: full ASCII
    bool showCheckDigit = false;
};

// Encodes data as a Code 93 symbol with its check characters C and K.
// Returns the data's error (0 when good); on an error the symbol is the
// stand-in drawn for bad data, ERROR with its check characters.
std::uint8_t EncodeCode93(std::string_view data, const Code93Options& options, LinearSymbol& symbol);
// The operations of the table of symbologies on a request's context: Code 93,
// and the maker's Code 93 fonts read back into data first.
void DruckeBCCode93(BCDefStruct& c);
void DruckeBCCode93Font(BCDefStruct& c);

}  // namespace qor
