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
// A number as a whole number, cut toward zero: NaN is 0 and values beyond the
// range of int32 stop at its ends, where a plain cast would be undefined.
std::int32_t SaturatingInt(double value);

}  // namespace qor
