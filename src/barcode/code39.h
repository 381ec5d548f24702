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

struct BCDefStruct;

// The errors of Code 39, by the step that finds them (the numbers the
// request prints after "Err:").
namespace code39_error {
inline constexpr std::uint8_t kRatioOutOfRange = 3;  // the wide to narrow ratio
inline constexpr std::uint8_t kNotDigits = 4;  // the data test: not digits
inline constexpr std::uint8_t kOutsideSet = 9;  // the data test: a character outside the set
inline constexpr std::uint8_t kFullAsciiHighByte = 10;  // the full ASCII expansion: a byte above 127
inline constexpr std::uint8_t kPznLength = 11;  // the PZN test: not six digits
inline constexpr std::uint8_t kPznCheckRemainder = 12;  // the PZN check digit: remainder 10
inline constexpr std::uint8_t kFullAsciiTooLong = 21;  // the full ASCII expansion: past 250 characters
inline constexpr std::uint8_t kFrenchForm = 26;  // the French postal test: data of a wrong form
inline constexpr std::uint8_t kDanishForm = 40;  // the Danish postal test: data of a wrong form
}  // namespace code39_error
// The step an error of Code 39 comes from, for the log; null for another number.
const char* Code39ErrorStep(std::uint8_t error);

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

// The operations of the table of symbologies on a request's context:
// DoBCCode39 every form but the French one, DoBCCode39Font the fonts of
// Code 39 bars (the maker's, HP's, Canon's and Lexmark's) read back into
// data first.
void DoBCCode39(BCDefStruct& c);
void DoBCCode39Font(BCDefStruct& c);
void DoBCCanonCode39(BCDefStruct& c);
void DoBCLexmarkCode39(BCDefStruct& c);
void DruckeBCFrench39(BCDefStruct& c);

}  // namespace qor
