// Code 39: plain, with its modulo-43 check character, full ASCII, the
// pharmacy code PZN and the Danish and French postal forms.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace qor {

// The character set in the order of the symbol values 0 to 42.
constexpr std::string_view kCode39Characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";

// The 44 element patterns (values 0 to 42, then the start/stop character).
std::span<const std::string_view> BarcodeDefCode39();
// The Code 39 characters that stand for an ASCII code in full ASCII mode
// (empty where the character stands for itself).
std::string_view Barcode39Ext(std::uint8_t code);
// The modulo-43 check character of data made of the character set.
char Code39CheckCharacter(std::string_view data);

// Full ASCII: each of the context's data bytes becomes its characters of
// the table (128 entries; kept where its entry is empty); a byte of 128 or
// more becomes 'X' and gives highByteError, an expansion past 250 characters
// stops with error 21. The error code (0 when good).
std::uint8_t ExpandFullAscii(std::span<const std::string_view> table, std::uint8_t highByteError);
// The same for data given: the expansion goes to `expansion`.
std::uint8_t ExpandFullAscii(std::string_view data, std::span<const std::string_view> table,
                             std::uint8_t highByteError, std::string& expansion);

// Prints a Code 39 request of the running context.
void DoBCCode39();
// Checks and prepares the context's data; the error code (0 when good).
std::uint8_t Test39Data();
// Append one check character to the context's data.
void BerechnePruefZiffer39();
void BerechnePruefZifferPZN();
void BerechnePruefZifferDanishPTT();


// The French postal form: 'R', 'A' or 'B' and eight digits, followed by a
// check digit and "FR".
void DruckeBCFrench39();
std::uint8_t Test39French();
// The check digit of the eight digits of a French postal symbol.
char FrenchPostalCheckDigit(std::string_view digits);

}  // namespace qor
