#include "io/pcl_writer.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdint>

namespace qor {

namespace {

// Up to four decimals of a value below 9e14 in magnitude are worked out
// exactly in whole numbers: the value is its 53-bit mantissa times a power of
// two, so the value times 10^N is the mantissa times 10^N (below 2^67)
// shifted right, and the bits shifted out decide the rounding, to even on a
// tie, which is what printf does with the decimal digits of the exact binary
// value.
__extension__ using Wide = unsigned __int128;
constexpr int kMostExactDecimals = 4;
constexpr double kMostExactMagnitude = 9e14;
constexpr unsigned long long kScaleWhole[kMostExactDecimals + 1] = {1, 10, 100, 1000, 10000};

// |value| * 10^decimals rounded to a whole number, half to even.
unsigned long long ScaledRounded(double value, int decimals) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    const auto exponentField = static_cast<int>((bits >> 52) & 0x7FF);
    std::uint64_t mantissa = bits & ((std::uint64_t{1} << 52) - 1);
    int exponent = -1074;  // of a subnormal value
    if (exponentField != 0) {
        mantissa |= std::uint64_t{1} << 52;
        exponent = exponentField - 1075;
    }
    const Wide product = static_cast<Wide>(mantissa) * kScaleWhole[decimals];
    if (exponent >= 0) return static_cast<unsigned long long>(product << exponent);  // not below 9e14
    const int shift = -exponent;
    if (shift > 68) return 0;  // the product is below 2^67: less than a half
    const unsigned long long whole = static_cast<unsigned long long>(product >> shift);
    const Wide rest = product & ((static_cast<Wide>(1) << shift) - 1);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    return whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
}

char* FormatFixedExact(char* to, double value, int decimals) {
    const unsigned long long q = ScaledRounded(value, decimals);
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
    if (decimals >= 0 && decimals <= kMostExactDecimals && std::fabs(value) < kMostExactMagnitude)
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

void AppendPclNum(std::string& out, const PclNum& n) {
    char digits[kPclNumRoom];
    out.append(digits, static_cast<std::size_t>(FormatPclNum(digits, n) - digits));
}

void AppendPclNum(PclFixedBuffer& out, const PclNum& n) {
    char digits[kPclNumRoom];
    out.append(digits, static_cast<std::size_t>(FormatPclNum(digits, n) - digits));
}

}  // namespace qor
