// Code 128: the automatic and the three fixed code sets, the GS1 form with
// its leading FNC1, the UCC, UPC and UPS forms, and text in Code 128 fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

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

// Code sets, named by the internal types of the fixed modes.
constexpr std::uint32_t kCode128SetA = 15;
constexpr std::uint32_t kCode128SetB = 16;
constexpr std::uint32_t kCode128SetC = 17;

// The 107 element patterns by symbol value (0 to 102, Start A, B, C, stop).
std::span<const std::string_view> BarcodeDefCode128();

// Prints a Code 128 request of the running context.
void DruckeBC128();
// Checks the context's data for a type; the error code (0 when good).
std::uint8_t Test128Data(std::uint32_t type);
// Replaces the data by the symbol string: one byte per symbol, its value
// plus 32, beginning with the start character.
void GenerateCode128();
// GS1 data written with their application identifiers in parentheses: the
// parentheses dropped and an FNC1 behind every element string of variable
// length that another follows.
std::string Gs1ElementStrings(std::string_view data);
// The code set for the symbol at a position of the data.
std::uint32_t GetTypCode128(std::uint32_t position, std::uint32_t currentSet, std::uint32_t type, bool first);
// The set an explicit switch byte at a position selects; -1 when it does not
// apply, 0 when the byte is no switch byte.
int TestCodeSwitch(std::uint32_t position, std::uint32_t currentSet);
// Appends the modulo-103 check character to the symbol string.
void BerechnePruefZiffer128();
// Append the check digit of the UCC and of the UPS form.
void CalculateUCCCheckSum();
void CalculateUPSCeckDigit();

}  // namespace qor
