// The 2 of 5 family: Interleaved 2 of 5 (also the USPS forms and the makers'
// fonts), Industrial and Matrix 2 of 5, and the German postal Leitcode and
// Identcode, which are Interleaved 2 of 5 with their own check digit and
// readable line.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "barcode/linear_symbol.h"

namespace qor {

struct BCDefStruct;

// The errors of the 2 of 5 forms and the German postal codes, by the step that finds them (the numbers the
// request prints after "Err:").
namespace two_of_five_error {
inline constexpr std::uint8_t kLeitcodeLength = 2;  // the Leitcode test: not 13 digits
inline constexpr std::uint8_t kRatioOutOfRange = 3;  // the wide to narrow ratio
inline constexpr std::uint8_t kNotDigits = 4;  // the data test: not digits
inline constexpr std::uint8_t kIdentcodeLength = 5;  // the Identcode test: not 11 digits
inline constexpr std::uint8_t kCheckDataTooLong = 6;  // the check digit: the data at their longest
inline constexpr std::uint8_t kEvenWithCheck = 27;  // the length test: an even count with a check digit
inline constexpr std::uint8_t kOddWithoutCheck = 28;  // the length test: an odd count without a check digit
}  // namespace two_of_five_error
// The step an error of the 2 of 5 forms and the German postal codes comes from, for the log; null for another number.
const char* TwoOfFiveErrorStep(std::uint8_t error);

// The modulo-10 check digit of digits weighted 3, 1, 3, ... from the right.
char Mod10CheckDigit3(std::string_view digits);
// The German postal check digit: weights 4, 9, 4, ... from the left.
char PostCheckDigit(std::string_view digits);
// The readable line of a Leitcode (14 digits) or Identcode (12 digits with
// the check digit), the byte 254 standing for the separator dot.
std::string PostReadableLine(std::string_view digits, bool leitcode);

struct TwoOfFiveOptions {
    // Industrial or Matrix, each with or without check digit; the
    // Interleaved and German postal kinds of their encoders.
    Kind type = Kind::kIndustrial2of5;
    bool showCheckDigit = false;
    float wideRatio = 3.0f;  // of wide to narrow elements
    bool autoLengthAdjust = false;  // Interleaved: a length that needs a 0 in front is no error
};

// Encodes digits as an Interleaved 2 of 5 symbol of type 1 (2: with check
// digit; 53 and 54: the USPS forms, which print fixed digits when their
// length is wrong). The digit count is made even with a leading 0 and a
// check digit where the type asks for it or the length is odd. Returns the
// data's error (0 when good; 3 a ratio out of range, 4 not digits, 6 data
// of 10,000 characters, 27 even length with check digit and 28 odd length
// without, unless the length is adjusted); on errors 3 and 4 the symbol is
// the stand-in drawn for bad data, 123456.
std::uint8_t EncodeInterleaved(std::string_view data, std::string_view readable, const TwoOfFiveOptions& options,
                               LinearSymbol& symbol);

// Encodes digits as an Industrial or Matrix 2 of 5 symbol; `readable` is the
// line that goes with the data. Returns the data's error (0 when good; 3 a
// ratio out of range, 4 not digits, 6 data of 10,000 characters before the
// check digit); on an error the symbol is the stand-in drawn for bad data,
// 12345 with its check digit.
std::uint8_t EncodeTwoOfFiveIndustrial(std::string_view data, std::string_view readable,
                                       const TwoOfFiveOptions& options, LinearSymbol& symbol);

// Encodes 13 digits as a Leitcode (type 3) or 11 as an Identcode (type 4):
// Interleaved 2 of 5 of the digits and their German postal check digit,
// the line spaced by PostReadableLine. Returns the data's error (0 when
// good; 4 not digits, 2 and 5 a Leitcode or Identcode of another length,
// for which the stand-in 1234567890123 or 12345678901 is encoded; 3 good
// data at a ratio out of range, for which nothing is to be drawn).
std::uint8_t EncodeGermanPostal(std::string_view data, const TwoOfFiveOptions& options, LinearSymbol& symbol);

// The operations of the table of symbologies on a request's context; the
// Font forms read the maker's and HP's fonts back into data first.
void DruckeBC2of5int(BCDefStruct& c);
void DruckeBC2of5intFont(BCDefStruct& c);
void DruckeBC2of5ind(BCDefStruct& c);
void DruckeBC2of5indFont(BCDefStruct& c);
void DruckeBCPostLeit(BCDefStruct& c);

}  // namespace qor
