/*
 * Turns number texts into integers and floats by plain byte tests and from_chars, so no locale has
 * a say. The integer readers share one template that saturates at the limits of its type. The
 * float reader first copies the usable characters into a local buffer, takes the sign off, then
 * tries the cheap whole-number path before from_chars. Nothing here keeps state between calls.
 */
#include "base/number_helpers.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

namespace qor {

namespace {

// Blank and the codes 9 to 13. ts_atof skips blanks only, so "\t5" is 5 to ts_atoi but 0 to
// ts_atof.
bool IsCWhiteSpace(char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

// atol's reading of a decimal number, saturating instead of overflowing.
template <typename Int>
Int ReadDecimal(const char* text) {
    if (text == nullptr) return 0;
    const char* p = text;
    while (IsCWhiteSpace(*p)) ++p;
    bool negative = false;
    if (*p == '+' || *p == '-') negative = *p++ == '-';
    // Accumulate toward the sign's side so the most negative value fits.
    constexpr Int kMax = std::numeric_limits<Int>::max();
    constexpr Int kMin = std::numeric_limits<Int>::min();
    Int value = 0;
    for (; *p >= '0' && *p <= '9'; ++p) {
        const Int digit = static_cast<Int>(*p - '0');
        if (negative) {
            // Tested before multiplying, since signed overflow is undefined. For int32, -214748364
            // followed by 8 passes and gives the minimum exactly; followed by 9 the bound is
            // -214748363 and the minimum is returned.
            if (value < (kMin + digit) / 10) return kMin;
            value = static_cast<Int>(value * 10 - digit);
        } else {
            if (value > (kMax - digit) / 10) return kMax;
            value = static_cast<Int>(value * 10 + digit);
        }
    }
    return value;
}

}  // namespace

std::int32_t ts_atoi(const char* text) { return ReadDecimal<std::int32_t>(text); }

long ts_atol(const char* text) { return ReadDecimal<long>(text); }

bool ExactWholeNumber(std::string_view text, double& value) {
    constexpr std::size_t kMostDigits = 15;  // below 2^53: every such number is a double
    std::uint64_t n = 0;
    std::size_t i = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        // A sixteenth digit gives up, leading zeros counted; value is untouched on every false
        // return.
        if (i == kMostDigits) return false;
        n = n * 10 + static_cast<std::uint64_t>(text[i] - '0');
    }
    if (i == 0 || (i < text.size() && text[i] == '.')) return false;
    value = static_cast<double>(n);
    return true;
}

float ts_atof(const char* text) {
    if (text == nullptr) return 0.0f;
    const char* p = text;
    while (*p == ' ') ++p;
    auto numberChar = [](char c) { return c == ' ' || c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9'); };
    char work[100];
    std::size_t n = 0;
    // Inner blanks are collected too, but end the number later: "12 34" reads as 12.
    while (*p != '\0' && n < 99 && numberChar(*p)) {
        const bool afterLeadingSign = n == 1 && (work[0] == '+' || work[0] == '-');
        if (*p == ' ' && afterLeadingSign) {
            ++p;
            continue;
        }
        work[n++] = *p++;
    }
    if (n == 0) return 0.0f;
    // Read as strtod reads it, but always with '.' as the decimal point.
    std::size_t i = 0;
    // The sign is kept apart because from_chars accepts no plus; applied at the end, it also keeps
    // "-0" negative.
    bool negative = false;
    if (work[0] == '+' || work[0] == '-') {
        negative = work[0] == '-';
        i = 1;
    }
    // from_chars would take a second minus sign; strtod takes one sign only.
    if (i < n && (work[i] == '+' || work[i] == '-')) return 0.0f;
    double value = 0.0;
    // "12.5", ".5" and longer digit runs land in from_chars; a lone "." fails there and yields 0.
    if (!ExactWholeNumber(std::string_view(work + i, n - i), value)) {
        const auto result = std::from_chars(work + i, work + n, value, std::chars_format::fixed);
        if (result.ec != std::errc()) return 0.0f;
    }
    return static_cast<float>(negative ? -value : value);
}

std::int32_t SaturatingInt(double value) {
    // Only NaN differs from itself. It would fail both range tests below and reach the cast.
    if (!(value == value)) return 0;
    if (value >= 2147483647.0) return INT32_MAX;
    if (value <= -2147483648.0) return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

}  // namespace qor
