// Code 11: without check character, with C, or with C and K.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

namespace qor {

// The characters in the order of their values.
constexpr std::string_view kCode11Characters = "0123456789-";

// The eleven character patterns, then the start/stop pattern.
std::span<const std::string_view> BarcodeDefCode11();
// The check character of data made of the Code 11 characters, weighted from
// the right 1 to maxWeight repeating (10 for C, 9 for K), modulo 11.
char Code11CheckCharacter(std::string_view data, int maxWeight);

// Prints a Code 11 request of the running context.
void DruckeBCCode11();
// The error code (0 when every character is one of the set).
std::uint8_t TestCode11Data();
// Appends the C (k 0) or K (k 1) check character; returns k.
int BerechnePruefZifferCode11(int k);

}  // namespace qor
