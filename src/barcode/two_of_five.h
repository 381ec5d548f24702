// The 2 of 5 family: Interleaved 2 of 5 (also the USPS forms and the makers'
// fonts), Industrial and Matrix 2 of 5, and the German postal Leitcode and
// Identcode, which are Interleaved 2 of 5 with their own check digit and
// readable line.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor {

// Element patterns: the ten digits, then start and stop.
std::span<const std::string_view> BarcodeDef2of5int();
std::span<const std::string_view> BarcodeDef2of5ind();
std::span<const std::string_view> BarcodeDef2of5mat();

// The modulo-10 check digit of digits weighted 3, 1, 3, ... from the right.
char Mod10CheckDigit3(std::string_view digits);
// The German postal check digit: weights 4, 9, 4, ... from the left.
char PostCheckDigit(std::string_view digits);
// The readable line of a Leitcode (14 digits) or Identcode (12 digits with
// the check digit), the byte 254 standing for the separator dot.
std::string PostReadableLine(std::string_view digits, bool leitcode);

// Print a request of the running context.
void DruckeBC2of5int();
void DruckeBC2of5ind();
void DruckeBCPostLeit();

// Makes the digit count even (a leading '0') and appends the modulo-10
// check digit where the type asks for it, also for any other type with an
// odd length; returns 0, 6 (data of 10,000 characters), 27 (even length with
// check digit) or 28 (odd length without) while the length is not adjusted
// automatically.
std::uint8_t BerechnePruefZiffer2of5Int();
// Appends the modulo-10 check digit; 0, or 6 for data of 10,000 characters.
std::uint8_t BerechnePruefZiffer2of5Ind();
// Appends the German postal check digit.
void BerechnePruefZifferPost();
// Rewrites the readable line of the Leitcode (type 3) or Identcode (4);
// returns the type.
std::uint32_t AusgabePost(std::uint32_t type);

}  // namespace qor
