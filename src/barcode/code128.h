// Code 128: the automatic and the three fixed code sets, the GS1 form with
// its leading FNC1, the UCC, UPC and UPS forms, and text in Code 128 fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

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
// Prints a Code 128 request of the running context.
void DruckeBC128();
// GS1 data written with their application identifiers in parentheses: the
// parentheses dropped and an FNC1 behind every element string of variable
// length that another follows.
std::string Gs1ElementStrings(std::string_view data);

}  // namespace qor
