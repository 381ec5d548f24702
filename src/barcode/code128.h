// Code 128: the automatic and the three fixed code sets, the GS1 form with
// its leading FNC1, the UCC, UPC and UPS forms, and text in Code 128 fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of Code 128, by the step that finds them (the numbers the
// request prints after "Err:").
namespace code128_error {
inline constexpr std::uint8_t kNotDigits = 4;  // the UCC test: not digits
inline constexpr std::uint8_t kTooLong = 6;  // the code sets: the symbol too long
inline constexpr std::uint8_t kBadByte = 14;  // the data test: a byte of 136 or more
inline constexpr std::uint8_t kUpsLength = 16;  // the UPS test: not 17 characters
inline constexpr std::uint8_t kUpc128Length = 17;  // the UPC 128 test: not 19 digits
inline constexpr std::uint8_t kUccLength = 20;  // the UCC test: not 19 digits
inline constexpr std::uint8_t kFunctionInSetC = 47;  // the code sets: a function character or a byte of 136 or more
inline constexpr std::uint8_t kSetCNotDigits = 63;  // the data test: set C data not digits
}  // namespace code128_error
// The step an error of Code 128 comes from, for the log; null for another number.
const char* Code128ErrorStep(std::uint8_t error);

// Bytes the data may carry for the symbol's special characters.
constexpr std::uint8_t kCode128Shift = 128;
constexpr std::uint8_t kCode128Fnc1 = 129;
constexpr std::uint8_t kCode128Fnc2 = 130;
constexpr std::uint8_t kCode128Fnc3 = 131;
constexpr std::uint8_t kCode128Fnc4 = 132;
constexpr std::uint8_t kCode128ToA = 133;
constexpr std::uint8_t kCode128ToB = 134;
constexpr std::uint8_t kCode128ToC = 135;

// Code sets, numbered as the kinds of the fixed modes; the number of another
// kind (the automatic ones) stands for "no set yet".
constexpr std::uint32_t CodeSetOf(Kind kind) { return static_cast<std::uint32_t>(kind); }
constexpr std::uint32_t kCode128SetA = CodeSetOf(Kind::kCode128A);
constexpr std::uint32_t kCode128SetB = CodeSetOf(Kind::kCode128B);
constexpr std::uint32_t kCode128SetC = CodeSetOf(Kind::kCode128C);

// The 107 element patterns by symbol value (0 to 102, Start A, B, C, stop).
std::span<const std::string_view> BarcodeDefCode128();

struct Code128Options {
    Kind type = Kind::kCode128;  // automatic; A, B, C, GS1-128, UPS, UCC and UPC 128 the others
    bool showCheckDigit = false;
};

// Encodes data as a Code 128 symbol of the type; `readable` is the line
// that goes with the data. Returns the data's error (0 when good); on an
// error the symbol is the stand-in drawn for bad data.
std::uint8_t EncodeCode128(std::string_view data, std::string_view readable, const Code128Options& options,
                           LinearSymbol& symbol);
// The stand-in symbol for data that could not be encoded; the symbol's
// readable line stays.
void Code128StandIn(LinearSymbol& symbol);
// The operations of the table of symbologies on a request's context: the
// module set's Code 128 forms, and the fonts of Code 128 bars (the maker's,
// HP's, HP's bitmap fonts) read back into data first.
void DruckeBC128(BCDefStruct& c);
void DruckeBC128Font(BCDefStruct& c);
void DruckeBCHpCode128Bitmap(BCDefStruct& c);
// GS1 data written with their application identifiers in parentheses: the
// parentheses dropped and an FNC1 behind every element string of variable
// length that another follows.
std::string Gs1ElementStrings(std::string_view data);

}  // namespace qor
