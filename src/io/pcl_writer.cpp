#include "io/pcl_writer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace qor {

namespace {

// Up to four decimals of a value below 9e14 in magnitude are worked out
// exactly in the 64-bit mantissa of the x87 long double: the value times
// 10^N needs at most 53 + 10 bits, so the product is exact, and rounding it
// to a whole number (to even on a tie, the default rounding) is what printf
// does with the decimal digits of the exact binary value.
constexpr bool kExactLongDouble = std::numeric_limits<long double>::digits >= 64;
constexpr int kMostExactDecimals = 4;
constexpr double kMostExactMagnitude = 9e14;
constexpr long double kScale[kMostExactDecimals + 1] = {1.0L, 10.0L, 100.0L, 1000.0L, 10000.0L};
constexpr unsigned long long kScaleWhole[kMostExactDecimals + 1] = {1, 10, 100, 1000, 10000};

char* FormatFixedExact(char* to, double value, int decimals) {
    const long double scaled = std::nearbyint(static_cast<long double>(value) * kScale[decimals]);
    const auto q = static_cast<unsigned long long>(scaled < 0 ? -scaled : scaled);
    char* at = to;
    if (std::signbit(value)) *at++ = '-';  // printf keeps the sign of a value that rounds to 0
    at = std::to_chars(at, to + kPclNumRoom, q / kScaleWhole[decimals]).ptr;
    if (decimals == 0) return at;
    *at++ = '.';
    unsigned long long fraction = q % kScaleWhole[decimals];
    for (int k = decimals - 1; k >= 0; --k) {
        at[k] = static_cast<char>('0' + fraction % 10);
        fraction /= 10;
    }
    return at + decimals;
}

// printf's %.Nf: std::to_chars with the precision gives the same digits, its
// rounding of the exact binary value and its "-0.00", "inf" and "nan" included.
char* FormatFixed(char* to, double value, int decimals) {
    if (kExactLongDouble && decimals >= 0 && decimals <= kMostExactDecimals && std::fabs(value) < kMostExactMagnitude)
        return FormatFixedExact(to, value, decimals);
    const auto r = std::to_chars(to, to + kPclNumRoom, value, std::chars_format::fixed, decimals);
    return r.ec == std::errc() ? r.ptr : to;
}

// The barcode output's decimals (see PclNum::Trimmed).
char* FormatTrimmed(char* to, double value) {
    if (value == 0.0) value = 0.0;  // no "-0"
    char* end = FormatFixed(to, value, 3);
    if (std::find(to, end, '.') == end) return end;
    while (end > to && end[-1] == '0') --end;
    while (end - to >= 2 && end[-1] == '9' && end[-2] == '9') --end;
    if (end > to && end[-1] == '.') --end;
    return end;
}

// printf's field width: spaces in front, or zeros behind the sign of a number.
char* Pad(char* from, char* end, int width, bool zeros) {
    const auto length = static_cast<int>(end - from);
    if (length >= width) return end;
    const auto fill = static_cast<std::size_t>(width - length);
    char* at = from;
    if (zeros && at < end && (*at == '-' || *at == '+')) ++at;
    const bool digits = at < end && *at >= '0' && *at <= '9';
    if (!zeros || !digits) at = from;
    std::memmove(at + fill, at, static_cast<std::size_t>(end - at));
    std::memset(at, zeros && digits ? '0' : ' ', fill);
    return end + fill;
}

}  // namespace

char* FormatPclNum(char* to, const PclNum& n) {
    char* end = to;
    switch (n.form()) {
        case PclNum::Form::Signed: end = std::to_chars(to, to + kPclNumRoom, n.whole()).ptr; break;
        case PclNum::Form::Unsigned: end = std::to_chars(to, to + kPclNumRoom, n.count()).ptr; break;
        case PclNum::Form::Fixed: end = FormatFixed(to, n.real(), n.decimals()); break;
        case PclNum::Form::Trimmed: return FormatTrimmed(to, n.real());
        case PclNum::Form::None: return to;
    }
    if (n.plus() && *to != '-') {
        std::memmove(to + 1, to, static_cast<std::size_t>(end - to));
        *to = '+';
        ++end;
    }
    return n.width() > 0 ? Pad(to, end, n.width(), n.zeros()) : end;
}

}  // namespace qor
