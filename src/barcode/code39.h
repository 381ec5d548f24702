// Code 39: plain, with its modulo-43 check character, full ASCII, the
// pharmacy code PZN and the Danish and French postal forms, also from the
// makers' Code 39 fonts.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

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

// Full ASCII: each byte of the data becomes its characters of the table
// (128 entries; kept where its entry is empty) in `expansion`; a byte of 128
// or more becomes 'X' and gives highByteError, an expansion past 250
// characters stops with error 21. The error code (0 when good).
std::uint8_t ExpandFullAscii(std::string_view data, std::span<const std::string_view> table,
                             std::uint8_t highByteError, std::string& expansion);
// The check digit of the Danish postal form over its first ten characters.
char DanishPostalCheckDigit(std::string_view data);
// The check digit of the eight digits of a French postal symbol.
char FrenchPostalCheckDigit(std::string_view digits);

struct Code39Options {
    // Plain, with check character, full ASCII (Extended, with or without
    // check character), PZN, French and Danish postal; the blank modes as
    // plain and with check character.
    Kind type = Kind::kCode39;
    bool showCheckDigit = false;
    bool showStartStop = false;
    // Characters outside the set: bit 1 dropped, bit 2 the data cut before
    // them, bit 4 the data taken as full ASCII; otherwise error 9.
    std::uint32_t errorHandling = 0;
    float wideRatio = 2.5f;  // out of range: error 3 (not for the French form)
};

// Encodes data as a Code 39 symbol of the type, with its check characters
// and readable line. Returns the data's error (0 when good; 3 ratio out of
// range, 4 not digits, 9 a character outside the set, 10 a byte above 127
// in full ASCII, 11 PZN not six digits, 12 PZN check remainder 10, 21 full
// ASCII past 250 characters, 26 French or 40 Danish data of a wrong form);
// on an error the symbol is the stand-in drawn for bad data, ERROR. The
// symbol's type is 11 where bit 4 of the handling took the data as full
// ASCII.
std::uint8_t EncodeCode39(std::string_view data, const Code39Options& options, LinearSymbol& symbol);

// Print a Code 39 request of the running context: DoBCCode39 every form but
// the French one (type 49), with the makers' fonts read back into data.
void DoBCCode39();
void DruckeBCFrench39();

}  // namespace qor
