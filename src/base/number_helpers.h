// Own number routines. Numbers in configuration values, variables and job data
// are always read the same way, whatever the machine's locale says: the
// decimal point is '.', never a comma.
#pragma once

#include <cstdint>
#include <string_view>

namespace qor {

// Decimal conversion as atoi/atol read it (leading white space, an optional
// sign, the digits that follow; 0 when no digit begins it). A number too large
// for the result saturates at its limit.
std::int32_t ts_atoi(const char* text);
long ts_atol(const char* text);
// Skips leading blanks, collects at most 99 characters out of " +-0123456789."
// (blanks right after a leading sign are dropped: "- 5" reads -5) and reads
// them as a decimal number; 0.0 when nothing was collected.
float ts_atof(const char* text);
// The whole number at the front of text (1 to 15 digits, no decimal point
// behind them) as the double it is exactly, which is what from_chars reads
// from it; false for anything else. Values in job data are mostly such
// numbers, and reading them costs a fraction of from_chars.
bool ExactWholeNumber(std::string_view text, double& value);
double ts_dabs(double x);
// Newton's iteration started at |x|, ended when a step changes the value by
// less than 0.00001. Negative values give 0.
double ts_sqrt(double x);
// Stores the integer part (truncated toward zero, saturated to 32 bits) and
// returns the value less that part.
double ts_modf(double x, std::int32_t* integerPart);
// x to the power n by repeated squaring; a negative n gives the reciprocal.
double ts_pow(double x, std::int32_t n);
// 1 when |a - b| is not greater than the tolerance, else 0.
// A number as a whole number, cut toward zero: NaN is 0 and values beyond the
// range of int32 stop at its ends, where a plain cast would be undefined.
std::int32_t SaturatingInt(double value);
int InToleranz(std::int32_t a, std::int32_t b, std::int32_t tolerance);

}  // namespace qor
