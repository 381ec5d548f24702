// Postal codes whose information lies in bar heights: POSTNET, the Facing
// Identification Marks, KIX, RM4SCC, the Singapore four-state code and the
// Australia Post customer barcodes with their Reed-Solomon parity.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of the postal height codes and FIM, by the step that finds them (the numbers the
// request prints after "Err:").
namespace postal_error {
inline constexpr std::uint8_t kNotDigits = 4;  // the POSTNET test: not digits
inline constexpr std::uint8_t kPostnetLength = 24;  // the POSTNET test: not 5, 9 or 11 digits
inline constexpr std::uint8_t kFimData = 25;  // the FIM test: not one of A to D
inline constexpr std::uint8_t kOutsideSet = 32;  // the data test: a character outside the set
inline constexpr std::uint8_t kKixLength = 33;  // the KIX test: fewer than six characters
inline constexpr std::uint8_t kAusPostSorting = 35;  // the Australia Post test: no sorting code of eight digits
inline constexpr std::uint8_t kAusPostNoCustomerField = 36;  // the Australia Post test: customer data for a form without them
inline constexpr std::uint8_t kAusPostCustomerTooLong = 37;  // the Australia Post customer field: too long
inline constexpr std::uint8_t kAusPostCustomerCharacter = 38;  // the Australia Post customer field: a character outside the table
inline constexpr std::uint8_t kSingaporeForm = 39;  // the Singapore test: data of a wrong form
inline constexpr std::uint8_t kRoyalMailLength = 41;  // the Royal Mail test: not 7 to 9 characters
}  // namespace postal_error
// The step an error of the postal height codes and FIM comes from, for the log; null for another number.
const char* PostalErrorStep(std::uint8_t error);

// The characters of the KIX/RM4SCC table in their order.
constexpr std::string_view kFourStateCharacters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
// The Australia Post C table: a character's position gives its three bar states.
constexpr std::string_view kAusPostCTable = "ABC DEF#GHIabcdeJKLfMNOgPQRhijklSTUmVWXnYZ0opqrs123t456u789vwxyz";

// The bars of these codes are heights: the symbols' elements are one letter
// a bar for POSTNET ('L' full, 'S' half), a digit a space for FIM (bars of
// one width; '0' one pitch, '2' two, '3' three) and one state a bar for the
// four-state codes ('0' full, '1' ascender, '2' descender, '3' tracker).

// The POSTNET check digit of the digits.
char PostnetCheckDigit(std::string_view digits);
// POSTNET of 11, 9 or 5 digits (types 45, 46, 47) with its check digit
// between frame bars. Returns the data's error (0 when good; 4 not digits,
// 24 another length); on an error the symbol is the digit 1 alone. Its line
// is the data's, which POSTNET does not print.
std::uint8_t EncodePostnet(std::string_view data, Kind type, LinearSymbol& symbol);
// The Facing Identification Mark of the letter A to D (type 48); another
// text draws A, with error 25.
std::uint8_t EncodeFim(std::string_view data, LinearSymbol& symbol);
// KIX (type 55), the Singapore code (64) and RM4SCC (65, its data also in
// parentheses), upper-cased, the last two with their check character and
// between start and stop bars; the line the symbol's characters. Returns
// the data's error (0 when good; 32 a character outside the table, 33 KIX
// shorter than six, 39 Singapore and 41 RM4SCC data of a wrong form), for
// which the type's stand-in is encoded.
std::uint8_t EncodeFourState(std::string_view data, Kind type, LinearSymbol& symbol);

struct AusPostOptions {
    Kind type = Kind::kFcc37;  // kFcc37 to kFcc67Man: the formats of 37, 52 and 67 bars
    // 1: the customer information in the C table; 0: the N table where its
    // characters allow.
    std::uint32_t fourStateMode = 0;
};

// An Australia Post customer barcode: the format control code, the sorting
// code of eight digits and, after a ',', the customer information, then
// the Reed-Solomon parity, between start and stop bars; the symbol's data
// are its bar states, its line the format control code and the data.
// Returns the data's error (0 when good; 32 a character outside the C
// table, 35 no sorting code, both drawn as format 56 of 12345678; 36
// customer information for a 37-bar format, 37 too long and cut, 38 a ','
// in it); the symbol of an error lacks its parity.
std::uint8_t EncodeAusPost(std::string_view data, const AusPostOptions& options, LinearSymbol& symbol);

// The operations of the table of symbologies on a request's context.
void DruckeBCZIP(BCDefStruct& c);
void DruckeFIM(BCDefStruct& c);
void DruckeBCKix(BCDefStruct& c);
void Drucke4state(BCDefStruct& c);

// The check characters of data made of kFourStateCharacters.
char Rm4sccCheckCharacter(std::string_view data);
char Singapore4StateCheckCharacter(std::string_view data);

// Australia Post: two bar states a digit (N table) written into the bar
// string from a position on; returns the next position.
std::size_t ConvertN(std::string& bars, std::size_t position, std::string_view digits);
// Three bar states a character (C table) appended; a ',' is taken as 'A' and
// gives error 38, any other error passes through.
std::uint8_t ConvertC(std::string& bars, std::string_view text, std::uint8_t error);
// Pads the bar string after its two start bars with trackers to whole
// symbols and appends the four parity symbols.
void AppendRSParity(std::string& bars);
// The four Reed-Solomon parity symbols (GF(64), x^6 + x + 1) of the message
// symbols given in their order in the bar string.
void RSEncode(std::span<const std::uint8_t> message, std::uint8_t parity[4]);

}  // namespace qor
