// Codabar, plain and with its modulo-16 check character, also from the
// maker's and Canon's Codabar fonts.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of Codabar, by the step that finds them (the numbers the
// request prints after "Err:").
namespace codabar_error {
inline constexpr std::uint8_t kBadStartStop = 8;  // the data test: no start or stop character A to D, or a character outside the set
inline constexpr std::uint8_t kRatioOutOfRange = 29;  // the wide to narrow ratio
}  // namespace codabar_error
// The step an error of Codabar comes from, for the log; null for another number.
const char* CodabarErrorStep(std::uint8_t error);

// The characters in the order of their values.
constexpr std::string_view kCodabarCharacters = "0123456789-$:/.+ABCD";

// The modulo-16 check character of data made of the Codabar characters,
// start and stop included.
char CodabarCheckCharacter(std::string_view data);

// Upper-cases the data (up to a zero byte) and adds the start character A
// where they begin below 'A' and the stop character B where they end
// without one of A to D. The error: 0, or 8 for a character outside the set
// or a start or stop inside the data; framed holds the data as far as
// they got.
std::uint8_t FrameCodabarData(std::string_view data, std::string& framed);

struct CodabarOptions {
    Kind type = Kind::kCodabar;  // or kCodabarAim, with the modulo-16 check character
    float wideRatio = 2.0f;  // out of range: error 29
};

// Encodes data as a Codabar symbol, its line the symbol's characters.
// Returns the data's error (0 when good, 8 or 29); on an error the symbol is
// the stand-in drawn for bad data, A1234B.
std::uint8_t EncodeCodabar(std::string_view data, const CodabarOptions& options, LinearSymbol& symbol);

// The operations of the table of symbologies on a request's context:
// Codabar, the maker's and Canon's Codabar fonts (their geometry first).
void DruckeBCCodabar(BCDefStruct& c);
void DruckeBCCodabarFont(BCDefStruct& c);
void DruckeBCCanonCodabar(BCDefStruct& c);

}  // namespace qor
