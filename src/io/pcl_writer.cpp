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

// "00" to "99".
constexpr char kDigitPairs[201] =
    "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
    "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
    "8081828384858687888990919293949596979899";

// The digits of d, below 10,000.
char* SmallDigits(char* to, unsigned d) {
    if (d < 10) {
        *to = static_cast<char>('0' + d);
        return to + 1;
    }
    if (d < 100) {
        std::memcpy(to, kDigitPairs + 2 * d, 2);
        return to + 2;
    }
    if (d < 1000) {
        *to = static_cast<char>('0' + d / 100);
        std::memcpy(to + 1, kDigitPairs + 2 * (d % 100), 2);
        return to + 3;
    }
    std::memcpy(to, kDigitPairs + 2 * (d / 100), 2);
    std::memcpy(to + 2, kDigitPairs + 2 * (d % 100), 2);
    return to + 4;
}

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
    if (mantissa == 0) return 0;
    // The zero bits at the end go into the exponent: a value of few binary
    // digits (a float widened, a whole number, a half) then fits 64 bits.
    const int zeros = std::countr_zero(mantissa);
    mantissa >>= zeros;
    exponent += zeros;
    if (mantissa < (std::uint64_t{1} << 50)) {  // times 10^4 still below 2^64
        const std::uint64_t product = mantissa * kScaleWhole[decimals];
        if (exponent >= 0) return product << exponent;  // below 9e14 * 10^4
        const int shift = -exponent;
        if (shift > 64) return 0;                        // below a half
        if (shift == 64) return product > (std::uint64_t{1} << 63) ? 1 : 0;
        const std::uint64_t whole = product >> shift;
        const std::uint64_t rest = product & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        return whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
    }
    const Wide product = static_cast<Wide>(mantissa) * kScaleWhole[decimals];
    if (exponent >= 0) return static_cast<unsigned long long>(product << exponent);  // not below 9e14
    const int shift = -exponent;
    if (shift > 68) return 0;  // the product is below 2^67: less than a half
    if (shift < 64) {
        // The bits shifted out all stand in the product's low word.
        const auto low = static_cast<std::uint64_t>(product);
        const auto whole = static_cast<std::uint64_t>(product >> shift);
        const std::uint64_t rest = low & ((std::uint64_t{1} << shift) - 1);
        const std::uint64_t half = std::uint64_t{1} << (shift - 1);
        return whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
    }
    const unsigned long long whole = static_cast<unsigned long long>(product >> shift);
    const Wide rest = product & ((static_cast<Wide>(1) << shift) - 1);
    const Wide half = static_cast<Wide>(1) << (shift - 1);
    return whole + ((rest > half || (rest == half && (whole & 1) != 0)) ? 1 : 0);
}

// Writes the two digits of n (below 100) in front of `at`.
char* PairBefore(char* at, unsigned long long n) {
    at -= 2;
    std::memcpy(at, kDigitPairs + 2 * n, 2);
    return at;
}

// The digits of a whole number, at least one.
char* WholeDigits(char* at, unsigned long long n) {
    if (n < 10000) return SmallDigits(at, static_cast<unsigned>(n));
    // From the last digit on, in front of `end`.
    char digits[24];
    char* const end = digits + sizeof digits;
    char* first = end;
    for (; n >= 100; n /= 100) first = PairBefore(first, n % 100);
    if (n >= 10) {
        first = PairBefore(first, n);
    } else {
        *--first = static_cast<char>('0' + n);
    }
    std::memcpy(at, first, static_cast<std::size_t>(end - first));
    return at + (end - first);
}

char* FormatFixedExact(char* to, double value, int decimals) {
    const unsigned long long q = ScaledRounded(value, decimals);
    char* at = to;
    if (std::signbit(value)) *at++ = '-';  // printf keeps the sign of a value that rounds to 0
    // The whole number, the point and the decimals, each count of decimals
    // with its own divisor.
    const char* pairs = kDigitPairs;
    switch (decimals) {
        case 0: return WholeDigits(at, q);
        case 1:
            at = WholeDigits(at, q / 10);
            at[0] = '.';
            at[1] = static_cast<char>('0' + q % 10);
            return at + 2;
        case 2:
            at = WholeDigits(at, q / 100);
            at[0] = '.';
            std::memcpy(at + 1, pairs + 2 * (q % 100), 2);
            return at + 3;
        case 3: {
            at = WholeDigits(at, q / 1000);
            const auto f = static_cast<unsigned>(q % 1000);
            at[0] = '.';
            at[1] = static_cast<char>('0' + f / 100);
            std::memcpy(at + 2, pairs + 2 * (f % 100), 2);
            return at + 4;
        }
        default: {
            at = WholeDigits(at, q / 10000);
            const auto f = static_cast<unsigned>(q % 10000);
            at[0] = '.';
            std::memcpy(at + 1, pairs + 2 * (f / 100), 2);
            std::memcpy(at + 3, pairs + 2 * (f % 100), 2);
            return at + 5;
        }
    }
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
    // The small whole numbers that most parameters are (a mode, a count, a
    // size in dots), written at once.
    if (n.width() == 0 && !n.plus()) {
        if (n.form() == PclNum::Form::Signed && n.whole() >= 0 && n.whole() < 10000)
            return SmallDigits(to, static_cast<unsigned>(n.whole()));
        if (n.form() == PclNum::Form::Unsigned && n.count() < 10000)
            return SmallDigits(to, static_cast<unsigned>(n.count()));
    }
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
