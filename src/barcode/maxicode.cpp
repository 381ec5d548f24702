// MaxiCode encoding: the fields of a request checked and stored, the code
// sets, the primary and secondary messages with their Reed-Solomon check
// values over GF(64), and the 144 codewords of the symbol.
#include "barcode/maxicode.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "base/text_helpers.h"
#include "io/pcl_writer.h"

namespace qor {

namespace {

// Marks in the code set tables for values that stand for no byte.
constexpr int kNo = -1;

// ISO/IEC 16023, table 3: the byte of each value 0 to 63 in code sets A to E
// (kNo for the shifts, latches, pads and the numeric shift).
constexpr std::array<int, 64> kSetA = {
    13,  'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L', 'M', 'N', 'O',  //
    'P', 'Q', 'R', 'S', 'T', 'U', 'V', 'W', 'X', 'Y', 'Z', kNo, 28,  29,  30,  kNo,  //
    ' ', kNo, '"', '#', '$', '%', '&', '\'', '(', ')', '*', '+', ',', '-', '.', '/', //
    '0', '1', '2', '3', '4', '5', '6', '7', '8', '9', ':', kNo, kNo, kNo, kNo, kNo,  //
};
// A few bytes stand in both A and B but under different values: the comma is 44 in A and 48 in B,
// the blank 32 and 47. A value therefore means nothing without the set it was taken from.
constexpr std::array<int, 64> kSetB = {
    '`', 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j', 'k', 'l', 'm', 'n', 'o',  //
    'p', 'q', 'r', 's', 't', 'u', 'v', 'w', 'x', 'y', 'z', kNo, 28,  29,  30,  kNo,  //
    '{', kNo, '}', '~', 127, ';', '<', '=', '>', '?', '[', '\\', ']', '^', '_', ' ', //
    ',', '.', '/', ':', '@', '!', '|', kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo, kNo,  //
};
constexpr std::array<int, 64> kSetC = {
    192, 193, 194, 195, 196, 197, 198, 199, 200, 201, 202, 203, 204, 205, 206, 207,  //
    208, 209, 210, 211, 212, 213, 214, 215, 216, 217, 218, kNo, 28,  29,  30,  kNo,  //
    219, 220, 221, 222, 223, 170, 172, 177, 178, 179, 181, 185, 186, 188, 189, 190,  //
    128, 129, 130, 131, 132, 133, 134, 135, 136, 137, kNo, kNo, kNo, kNo, kNo, kNo,  //
};
constexpr std::array<int, 64> kSetD = {
    224, 225, 226, 227, 228, 229, 230, 231, 232, 233, 234, 235, 236, 237, 238, 239,  //
    240, 241, 242, 243, 244, 245, 246, 247, 248, 249, 250, kNo, 28,  29,  30,  kNo,  //
    251, 252, 253, 254, 255, 161, 168, 171, 175, 176, 180, 183, 184, 187, 191, 138,  //
    139, 140, 141, 142, 143, 144, 145, 146, 147, 148, kNo, kNo, kNo, kNo, kNo, kNo,  //
};
// Carriage return and 28 to 30 appear here as well as in set A. MakeByteCodes drops such repeats,
// so those bytes are written from A without a shift.
constexpr std::array<int, 64> kSetE = {
    0,   1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,   //
    16,  17,  18,  19,  20,  21,  22,  23,  24,  25,  26,  kNo, kNo, kNo, 27,  kNo,  //
    28,  29,  30,  31,  159, 160, 162, 163, 164, 165, 166, 167, 169, 173, 174, 182,  //
    149, 150, 151, 152, 153, 154, 155, 156, 157, 158, kNo, kNo, kNo, kNo, kNo, kNo,  //
};

// Codes of the switches (the same in code sets A and B, except where named).
constexpr std::uint8_t kShiftB = 59;        // in A
// Same number as kShiftB: what 59 and 63 switch to depends on the set in force, so a writer has to
// track the current set exactly.
constexpr std::uint8_t kShiftA = 59;        // in B
// Covers the next two values, after which set B is back in force. Both must be written as A
// values, even for bytes that B has too.
constexpr std::uint8_t kTwoShiftA = 56;     // in B
constexpr std::uint8_t kThreeShiftA = 57;   // in B
// The shifts to C, D and E hold for one value only; this encoder does not latch into those sets,
// so each of their bytes costs two values.
constexpr std::uint8_t kShiftC = 60;
constexpr std::uint8_t kShiftD = 61;
constexpr std::uint8_t kShiftE = 62;
// A latch holds until the next latch, unlike the shifts above.
constexpr std::uint8_t kLatchB = 63;        // in A
constexpr std::uint8_t kLatchA = 63;        // in B
// Value 31 is kNo in all five tables, so it cannot be mistaken for a byte's code.
constexpr std::uint8_t kNumericShift = 31;

// The tables above turned round: indexed by byte, giving the value in A, in B, or in the one
// further set that holds the byte. A byte may have entries in both a and b; other is filled only
// when it has neither.
struct ByteCodes {
    std::array<int, 256> a{};
    std::array<int, 256> b{};
    std::array<MaxiCodeSet, 256> otherSet{};  // C, D or E
    std::array<int, 256> other{};
};

constexpr ByteCodes MakeByteCodes() {
    ByteCodes t{};
    for (int c = 0; c < 256; ++c) {
        // kNo has to be written everywhere first, since the zero that the arrays start with is a
        // real code value (carriage return in A).
        t.a[c] = t.b[c] = t.other[c] = kNo;
        t.otherSet[c] = MaxiCodeSet::None;
    }
    for (int v = 0; v < 64; ++v) {
        if (kSetA[v] != kNo) t.a[kSetA[v]] = v;
        if (kSetB[v] != kNo) t.b[kSetB[v]] = v;
    }
    const std::array<int, 64>* sets[3] = {&kSetC, &kSetD, &kSetE};
    const MaxiCodeSet names[3] = {MaxiCodeSet::C, MaxiCodeSet::D, MaxiCodeSet::E};
    for (int s = 0; s < 3; ++s)
        for (int v = 0; v < 64; ++v) {
            const int c = (*sets[s])[v];
            // A and B win over the later sets, and the first of C, D and E wins among themselves.
            // Byte 28 is in all five tables but keeps just its A and B codes.
            if (c != kNo && t.a[c] == kNo && t.b[c] == kNo && t.other[c] == kNo) {
                t.other[c] = v;
                t.otherSet[c] = names[s];
            }
        }
    return t;
}

constexpr ByteCodes kCodes = MakeByteCodes();

// GF(64) with the field polynomial 67 (x^6 + x + 1).
struct Gf64 {
    // log[0] stays 0 because zero has no logarithm; Gf64Product handles a zero factor before it
    // looks here.
    std::array<std::uint8_t, 64> log{};
    std::array<std::uint8_t, 63> antilog{};
};

// Walks the powers of 2, which run through all 63 nonzero elements before repeating. A power that
// reaches bit 6 is reduced by the polynomial: 32 doubled is 64, and 64 ^ 67 = 3, so antilog[6] is
// 3 and log[3] is 6.
constexpr Gf64 MakeGf64() {
    Gf64 gf{};
    int value = 1;
    for (int i = 0; i < 63; ++i) {
        gf.antilog[i] = static_cast<std::uint8_t>(value);
        gf.log[value] = static_cast<std::uint8_t>(i);
        value <<= 1;
        if (value & 64) value ^= 67;
    }
    return gf;
}

constexpr Gf64 kGf64 = MakeGf64();

constexpr std::uint8_t Gf64Product(std::uint8_t a, std::uint8_t b) {
    if (a == 0 || b == 0) return 0;
    // Multiplying adds the exponents, modulo 63 because the powers repeat after 63 steps. For 2
    // times 32 the logarithms 1 and 5 give antilog[6] = 3.
    return kGf64.antilog[(kGf64.log[a & 63] + kGf64.log[b & 63]) % 63];
}

// Every product of two field elements, looked up in place of two logarithms.
using Gf64Products = std::array<std::array<std::uint8_t, 64>, 64>;
constexpr Gf64Products MakeGf64Products() {
    Gf64Products p{};
    for (int a = 0; a < 64; ++a)
        for (int b = 0; b < 64; ++b)
            p[a][b] = Gf64Product(static_cast<std::uint8_t>(a), static_cast<std::uint8_t>(b));
    return p;
}
constexpr Gf64Products kGf64Products = MakeGf64Products();

// The generator with the roots alpha^1 .. alpha^checkCount, highest order
// first without its leading one: reversed[k] is the coefficient of
// x^(checkCount - 1 - k).
struct MaxiGenerator {
    std::array<std::uint8_t, 28> reversed{};
};
// Multiplies the polynomial by (x + root) once per root, with gen[k] as the coefficient of x^k.
// After the roots 2 and 4 it is x^2 + 6x + 8, as 2 ^ 4 = 6 and 2 times 4 is 8. Addition in this
// field is exclusive or, so signs do not matter.
constexpr MaxiGenerator MakeMaxiGenerator(int checkCount) {
    std::array<std::uint8_t, 29> gen{};
    gen[0] = 1;
    for (int i = 1; i <= checkCount; ++i) {
        const std::uint8_t root = kGf64.antilog[i % 63];
        // k runs downwards so that gen[k - 1] still holds its value from before this root;
        // upwards, the new coefficients would feed into each other.
        for (int k = i; k > 0; --k) gen[k] = gen[k - 1] ^ Gf64Product(gen[k], root);
        gen[0] = Gf64Product(gen[0], root);
    }
    MaxiGenerator g{};
    for (int k = 0; k < checkCount; ++k) g.reversed[k] = gen[checkCount - 1 - k];
    return g;
}
constexpr MaxiGenerator kMaxiGenerator10 = MakeMaxiGenerator(10);
constexpr MaxiGenerator kMaxiGenerator20 = MakeMaxiGenerator(20);
constexpr MaxiGenerator kMaxiGenerator28 = MakeMaxiGenerator(28);

// The first error text stays.
void SetError(MaxiWorkArea& w, std::string_view text) {
    if (w.error.empty()) w.error = text;
}

// Like SetError, but leaves before formatting when an error already stands. The result is cut at
// 255 characters. Callers pass string views as "%.*s" with an int length, since a view need not
// end in a zero byte.
template <typename... Args>
void SetErrorf(MaxiWorkArea& w, const char* format, Args... args) {
    if (!w.error.empty()) return;
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    w.error = text;
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsLetter(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

}  // namespace

std::uint8_t Maxi_poly_mult(std::uint8_t a, std::uint8_t b) { return Gf64Product(a, b); }

// Divides the message, followed by checkCount zeros, by the generator and hands back the
// remainder, highest order first. Returns 1 on success; for a check count without a prepared
// generator, or too small an output, it returns 0 and leaves checks untouched.
int Maxi_generateEC(std::span<const std::uint8_t> values, int checkCount, std::span<std::uint8_t> checks) {
    if ((checkCount != 10 && checkCount != 20 && checkCount != 28) ||
        checks.size() < static_cast<std::size_t>(checkCount))
        return 0;
    const MaxiGenerator& g = checkCount == 10 ? kMaxiGenerator10 : checkCount == 20 ? kMaxiGenerator20 : kMaxiGenerator28;
    std::array<std::uint8_t, 28> reg{};
    const int last = checkCount - 1;
    for (std::uint8_t v : values) {
        // reg[0] is the highest coefficient of the running remainder. Added to the incoming value
        // it gives the factor by which the generator is subtracted, so one row of the product
        // table serves the whole step.
        const auto& times = kGf64Products[(v & 63) ^ reg[0]];
        // Ascending order matters: reg[k + 1] must be read before the next turn overwrites it. A
        // message of the single value 1 leaves the generator's own coefficients in reg.
        for (int k = 0; k < last; ++k) reg[k] = reg[k + 1] ^ times[g.reversed[k]];
        reg[last] = times[g.reversed[last]];
    }
    std::copy_n(reg.begin(), checkCount, checks.begin());
    return 1;
}

// Counts leading digits only, stopping at the first other character: "12 34" gives 2. Comparing
// the result with the text's length therefore tests for digits throughout.
int Maxi_digit_count(std::string_view text) {
    int n = 0;
    while (n < static_cast<int>(text.size()) && IsDigit(text[n])) ++n;
    return n;
}

// Returns 0 to 999, or -1 with the error set. Empty text gives 0, so a caller that must tell a
// missing value from zero needs a flag of its own, such as hasServiceClass.
long Maxi_str3_to_binary(MaxiWorkArea& w, std::string_view text) {
    if (text.size() > 3) {
        SetErrorf(w, "String is longer than 3 characters = '%.*s' \n", static_cast<int>(text.size()), text.data());
        return -1;
    }
    long value = 0;
    for (char c : text) {
        if (!IsDigit(c)) {
            SetErrorf(w, "Non digit in string = %.*s (3)", static_cast<int>(text.size()), text.data());
            return -1;
        }
        value = value * 10 + (c - '0');
    }
    return value;
}

void Maxi_do_mode_string(MaxiWorkArea& w, std::string_view text) {
    // Anything but a single digit gives mode 0: "12" is not read as 1 or 12.
    w.mode = text.size() == 1 && IsDigit(text[0]) ? text[0] - '0' : 0;
}

// Stores the code padded with blanks to nine characters, and leaves the stored field and its flag
// alone on an error. The mode is not consulted here, so Maxi_do_primary_data applies the stricter
// rules of modes 2 and 3 later.
void Maxi_do_pc(MaxiWorkArea& w, std::string_view text) {
    if (text.size() > 9) {
        SetError(w, "Error: postal code string should be less than 10 chars \n");
        return;
    }
    std::string padded(text);
    padded.resize(9, ' ');
    const bool numeric = std::all_of(padded.begin(), padded.end(), [](char c) { return IsDigit(c) || c == ' '; });
    // Letters are accepted only in a code of up to six characters, the most that mode 3 can pack:
    // "K1A0B1" is stored, "K1A0B12" refused.
    if (!numeric && padded.find_first_not_of(' ', 6) != std::string::npos) {
        SetError(w, "Postal code str should be all numbers \n");
        return;
    }
    w.postalCode = padded;
    w.hasPostalCode = true;
}

void Maxi_do_cc(MaxiWorkArea& w, std::string_view text) {
    // The first character decides the reading: a letter means a name or letter code to look up,
    // anything else must be a number. Empty text takes the numeric way and stores country 0.
    if (text.empty() || !IsLetter(text[0])) {
        for (char c : text)
            if (!IsDigit(c)) {
                SetErrorf(w, "Error: Non-digit in numeric country code = %.*s \n", static_cast<int>(text.size()),
                          text.data());
                return;
            }
        if (text.size() > 3) {
            SetErrorf(w, "Error: Numeric country code cannot exceed 999 \nCountry code = %.*s ",
                      static_cast<int>(text.size()), text.data());
            return;
        }
        w.country = 0;
        for (char c : text) w.country = w.country * 10 + static_cast<std::uint32_t>(c - '0');
        w.hasCountry = true;
        return;
    }
    const MaxiCountry* found = nullptr;
    // Takes the field to compare as a callable, so one loop serves names and both letter codes.
    // Entries with an empty name are passed over whichever field is searched.
    auto search = [&](auto field) {
        for (const MaxiCountry& entry : country_array)
            if (entry.name[0] != '\0' && EqualNoCase(field(entry), text)) return &entry;
        return static_cast<const MaxiCountry*>(nullptr);
    };
    // The full name is tried first; the letter codes are searched only for text of exactly their
    // length.
    found = search([](const MaxiCountry& e) { return std::string_view(e.name); });
    if (!found && text.size() == 3) found = search([](const MaxiCountry& e) { return std::string_view(e.alpha3); });
    if (!found && text.size() == 2) found = search([](const MaxiCountry& e) { return std::string_view(e.alpha2); });
    if (!found) {
        SetErrorf(w, "Error: Country not found = %.*s \n", static_cast<int>(text.size()), text.data());
        return;
    }
    w.country = found->numeric;
    w.hasCountry = true;
}

void Maxi_do_sc(MaxiWorkArea& w, std::string_view text) {
    if (text.size() >= 4) {
        SetError(w, "Error: service class string should be less than 4 chars \n");
        return;
    }
    // A service class is a number: anything else is refused, not read as 0.
    const long value = Maxi_str3_to_binary(w, text);
    if (value < 0) return;
    std::string digits;
    PclWriter(digits).Number(PclNum(value).Width(3, true));
    // Kept as text and turned back into a number by Maxi_str3_to_binary when the primary message
    // is packed.
    w.serviceClass = digits;
    w.hasServiceClass = true;
}

// Turns the text into items: a plain byte is its own value, while a numeric shift becomes one item
// of kMaxiNumericShift plus its number. Names are matched in capitals right after the backslash,
// and the text following an escape needs no separator.
MaxiMessage Maxi_expand_string(MaxiWorkArea& w, std::string_view text) {
    struct Escape {
        std::string_view name;
        std::string_view bytes;
    };
    static constexpr Escape kEscapes[] = {
        {"LF", "\n"}, {"CR", "\r"}, {"BS", "\\"}, {"NL", "\r\n"}, {"EOT", "\x04"},
        {"GS", "\x1d"}, {"FS", "\x1c"}, {"RS", "\x1e"},
    };
    MaxiMessage out;
    bool replaced = false;
    bool single = false;
    std::size_t i = 0;
    while (i < text.size()) {
        if (text[i] != '\\') {
            out.push_back(static_cast<std::uint8_t>(text[i++]));
            continue;
        }
        const std::string_view rest = text.substr(i + 1);
        bool done = false;
        if (rest.substr(0, 2) == "NS") {
            // Offsets count from the backslash, so the digits start at 3, behind "\NS". At most
            // nine are taken: "\NS123456789" consumes 12 characters and yields one item, and a
            // tenth digit would be ordinary text.
            std::size_t k = 3;
            long number = 0;
            while (k < 3 + 9 && i + k < text.size() && IsDigit(text[i + k])) number = number * 10 + (text[i + k++] - '0');
            out.push_back(kMaxiNumericShift + static_cast<int>(number));
            i += k;
            replaced = done = true;
        }
        for (const Escape& e : kEscapes) {
            if (done) break;
            if (rest.substr(0, e.name.size()) == e.name) {
                for (char c : e.bytes) out.push_back(static_cast<std::uint8_t>(c));
                i += 1 + e.name.size();
                replaced = done = true;
            }
        }
        if (!done) {
            // A backslash that starts no escape is an ordinary character as long as no escape came
            // before it; after one, it raises the error below. The character is kept in the output
            // either way.
            if (replaced) single = true;
            out.push_back('\\');
            ++i;
        }
    }
    if (single) SetError(w, "Text string has single backslash\nUse \\BS if you want a back slash");
    return out;
}

void Maxi_do_sm(MaxiWorkArea& w, std::string_view text) {
    // The cut counts characters of the unexpanded text. The limit that the symbol sets is checked
    // on the expanded items, in Maxi_do_secondary_data.
    w.secondaryMessage = Maxi_expand_string(w, text.substr(0, 255));
}

// Prefers A, then B, then the one further set, regardless of any set in force: "a" gives 1 in B, a
// comma 44 in A. Maxi_cvalue_in_set_b gives the comma's other value, 48.
int Maxi_get_cvalue_codeset(std::uint8_t c, MaxiCodeSet& set) {
    if (kCodes.a[c] != kNo) {
        set = MaxiCodeSet::A;
        return kCodes.a[c];
    }
    if (kCodes.b[c] != kNo) {
        set = MaxiCodeSet::B;
        return kCodes.b[c];
    }
    set = kCodes.otherSet[c];
    return kCodes.other[c];
}

int Maxi_cvalue_in_set_b(std::uint8_t c) { return kCodes.b[c]; }

void Maxi_put_back(MaxiWorkArea& w, int value) {
    // Modes 2 and 3 hold 84 data values; a value past them would be
    // overwritten by the check values, so the message is refused instead.
    if (w.valueCount >= kMaxiSecondaryData) {
        SetErrorf(w, "Secondary message too long \nlength = %d should be less than %d \n",
                  static_cast<int>(w.valueCount + 1), static_cast<int>(kMaxiSecondaryData + 1));
        // The count goes on past the limit although nothing is stored; that is how
        // Maxi_do_secondary_data learns that the message did not fit.
        ++w.valueCount;
        return;
    }
    w.secondary[w.valueCount++] = static_cast<std::uint8_t>(value & 63);
}

// Writes the items as code values, starting in set A, and changes set only when the current one
// lacks the byte. Every byte value has a code in at least one of the five sets, so no byte is
// dropped.
void Maxi_do_text_string(MaxiWorkArea& w, const MaxiMessage& message) {
    MaxiCodeSet current = MaxiCodeSet::A;
    // False past the end and for a numeric shift, so looking ahead is always in bounds and a run
    // of bytes ends at a numeric shift.
    auto isByte = [&](std::size_t k) { return k < message.size() && !MaxiIsNumericShift(message[k]); };
    auto byteAt = [&](std::size_t k) { return static_cast<std::uint8_t>(message[k]); };
    auto inA = [&](std::size_t k) { return isByte(k) && kCodes.a[byteAt(k)] != kNo; };
    auto onlyB = [&](std::size_t k) { return isByte(k) && kCodes.a[byteAt(k)] == kNo && kCodes.b[byteAt(k)] != kNo; };

    for (std::size_t i = 0; i < message.size(); ++i) {
        if (MaxiIsNumericShift(message[i])) {
            // The numeric shift and nine digits in five values of 6 bits.
            const long number = message[i] - kMaxiNumericShift;
            Maxi_put_back(w, kNumericShift);
            // Highest six bits first. Nine digits fit because 999999999 is below 2^30; the number
            // 100 is written as 0, 0, 0, 1, 36. The current set stays as it was.
            for (int shift = 24; shift >= 0; shift -= 6) Maxi_put_back(w, static_cast<int>((number >> shift) & 63));
            continue;
        }
        const std::uint8_t c = byteAt(i);
        const int a = kCodes.a[c];
        const int b = kCodes.b[c];
        if (current == MaxiCodeSet::B && b != kNo) {
            Maxi_put_back(w, b);  // also a byte of both sets: its value in B
        } else if (current == MaxiCodeSet::A && a != kNo) {
            Maxi_put_back(w, a);
        } else if (b != kNo) {  // a B byte while A is current
            // Latches when the next byte also needs B: "ab" becomes 63, 1, 2, one value less than
            // two shifts. Before a byte that A can write, a single shift is enough: "aB" becomes
            // 59, 1, 2.
            if (onlyB(i + 1)) {
                Maxi_put_back(w, kLatchB);
                current = MaxiCodeSet::B;
            } else {
                Maxi_put_back(w, kShiftB);
            }
            Maxi_put_back(w, b);
        } else if (a != kNo) {  // an A byte while B is current
            // Counts A bytes from here, including those that B has as well, and stops at four,
            // where a latch is chosen over the shifts for one to three.
            std::size_t run = 1;
            while (run < 4 && inA(i + run)) ++run;
            if (run >= 4) {
                Maxi_put_back(w, kLatchA);
                current = MaxiCodeSet::A;
                // Writes just this byte; the rest of the run follows on later turns, now with A as
                // the current set.
                Maxi_put_back(w, a);
            } else {
                Maxi_put_back(w, run == 1 ? kShiftA : run == 2 ? kTwoShiftA : kThreeShiftA);
                // The whole run is written with A values because the shift covers exactly that
                // many. From set B, "12" becomes 56, 49, 50.
                for (std::size_t k = 0; k < run; ++k) Maxi_put_back(w, kCodes.a[byteAt(i + k)]);
                // The loop's own increment steps over the last byte of the run.
                i += run - 1;
            }
        } else if (kCodes.otherSet[c] != MaxiCodeSet::None) {
            const MaxiCodeSet set = kCodes.otherSet[c];
            Maxi_put_back(w, set == MaxiCodeSet::C ? kShiftC : set == MaxiCodeSet::D ? kShiftD : kShiftE);
            Maxi_put_back(w, kCodes.other[c]);
        }
    }
}

// Packs mode, postal code, country and service class into the first ten codewords, six bits each,
// lowest bits first. Returns 0, or -1 with an error set; each failure comes before the first
// write, so w.primary is then unchanged.
int Maxi_do_primary_data(MaxiWorkArea& w) {
    if (!w.hasPostalCode || !w.hasCountry || !w.hasServiceClass) {
        std::string text = w.mode == 2
                               ? "Error: In mode 2 you have to specify postal code \nservice class and country code"
                               : "Error: In mode 3 you have to specify postal code\n service class and country code";
        if (!w.hasCountry) text += "\nCountry code missing, use:  CC   string";
        if (!w.hasServiceClass) text += "\nService class missing , use:  SC   string";
        if (!w.hasPostalCode) text += "\nPostal code missing , use:  PC   string";
        SetError(w, text);
        return -1;
    }
    const std::uint32_t country = w.country;
    const long service = Maxi_str3_to_binary(w, w.serviceClass.str());
    if (service < 0) return -1;
    const std::uint32_t s = static_cast<std::uint32_t>(service);
    std::uint8_t* cw = w.primary.data();
    std::string_view pc = w.postalCode;

    // The else branch serves every mode other than 2 and writes 3 as the mode.
    if (w.mode == 2) {
        // The standard's mode 2 postal code is a number: digits only, or the
        // digits after the first ones would be lost.
        std::string_view digits = pc.substr(0, pc.find_last_not_of(' ') + 1);
        // For an all-blank code no digits remain, and it is packed as number 0 with length 0.
        if (pc.find_last_not_of(' ') == std::string_view::npos) digits = {};
        // A blank between digits passes Maxi_do_pc but is caught here, as the count stops at it.
        if (Maxi_digit_count(digits) != static_cast<int>(digits.size())) {
            SetError(w, "Postal code str should be all numbers \n");
            return -1;
        }
        std::uint32_t p = 0;
        for (char c : digits) p = p * 10 + static_cast<std::uint32_t>(c - '0');
        // The length is packed beside the number because leading zeros vanish in it: "01234" and
        // "1234" differ only here.
        const std::uint32_t len = static_cast<std::uint32_t>(digits.size());
        w.postalNumber = p;
        // The mode takes the low four bits, the number's lowest two bits the rest. For "12345",
        // cw[0] is 2 | 16 = 18, cw[1] is 14, cw[2] is 48, and the length 5 puts 16 into cw[5] and
        // 1 into cw[6].
        cw[0] = static_cast<std::uint8_t>(2 | ((p & 3) << 4));
        cw[1] = (p >> 2) & 63;
        cw[2] = (p >> 8) & 63;
        cw[3] = (p >> 14) & 63;
        cw[4] = (p >> 20) & 63;
        cw[5] = static_cast<std::uint8_t>(((p >> 26) & 15) | ((len & 3) << 4));
        cw[6] = static_cast<std::uint8_t>(((len >> 2) & 15) | ((country & 3) << 4));
    } else {
        std::string code(pc);
        while (code.size() > 6 && code.back() == ' ') code.pop_back();
        // Still longer than six means digits past the sixth place: Maxi_do_pc accepts up to nine
        // digits for mode 2, but mode 3 has room for six characters.
        if (code.size() > 6) {
            SetError(w, "Mode 3 Zip code too long > 6!");
            return -1;
        }
        code.resize(6, ' ');
        static constexpr const char* kOrdinal[6] = {"first", "2nd", "3rd", "4th", "5th", "6th"};
        std::uint64_t p = 0;
        for (int k = 0; k < 6; ++k) {
            // Only set A values can be packed, so small letters are refused here; a padding blank
            // is valid and packs as 32.
            const int v = kCodes.a[static_cast<std::uint8_t>(code[k])];
            if (v == kNo) {
                SetErrorf(w, "Bad %s character in postal_code_str = %c\nPostal_code_str = %s \n", kOrdinal[k], code[k],
                          code.c_str());
                return -1;
            }
            // The first character ends up in the highest six bits. Six characters make 36 bits,
            // which is why p is 64 bits wide.
            p = (p << 6) | static_cast<std::uint64_t>(v);
        }
        w.postalPacked = p;
        cw[0] = static_cast<std::uint8_t>(3 | ((p & 3) << 4));
        cw[1] = (p >> 2) & 63;
        cw[2] = (p >> 8) & 63;
        cw[3] = (p >> 14) & 63;
        cw[4] = (p >> 20) & 63;
        cw[5] = (p >> 26) & 63;
        // The top four bits of the first character; its lower two are in cw[5]. The country's
        // lowest two bits share this codeword, as in mode 2.
        cw[6] = static_cast<std::uint8_t>(((p >> 32) & 15) | ((country & 3) << 4));
    }
    // Country and service class are ten bits each and straddle codewords. Country 840 with class 1
    // gives 18 here, then 3 | 4 = 7 in cw[8] and 0 in cw[9].
    cw[7] = (country >> 2) & 63;
    cw[8] = static_cast<std::uint8_t>(((country >> 8) & 3) | ((s & 15) << 2));
    cw[9] = (s >> 4) & 63;
    return 0;
}

// Reads codewords 0 to 9 and writes 10 to 19, so it must run after Maxi_do_primary_data.
void Maxi_do_primary_check(MaxiWorkArea& w) {
    Maxi_generateEC(std::span<const std::uint8_t>(w.primary.data(), 10), 10,
                    std::span<std::uint8_t>(w.primary.data() + 10, 10));
}

void Maxi_do_primary_message(MaxiWorkArea& w) {
    if (Maxi_do_primary_data(w) == 0) Maxi_do_primary_check(w);
}

int Maxi_do_secondary_data(MaxiWorkArea& w) {
    std::size_t length = 0;
    // A numeric shift item takes six values, the shift itself and five for its number. Set shifts
    // and latches are not counted here, so a text within this limit can still overflow in
    // Maxi_put_back.
    for (int item : w.secondaryMessage) length += MaxiIsNumericShift(item) ? 6 : 1;
    if (length > kMaxiMaxSecondaryText) {
        SetErrorf(w, "Error: Secondary message too long \nMax of 68 characters for this mode \nLength = %d \n",
                  static_cast<int>(length));
        return -1;
    }
    // Padding the array beforehand fills whatever the text leaves free; the check values must
    // therefore be computed afterwards, since they cover the pads too.
    w.secondary.fill(kMaxiPad);
    w.valueCount = 0;
    Maxi_do_text_string(w, w.secondaryMessage);
    return w.valueCount > kMaxiSecondaryData ? -1 : 0;
}

namespace {

// The secondary data is split into two interleaved halves, each with its own check values, which
// are interleaved the same way behind the data. With first = 1, the third value is read from index
// 5 and the third check value goes to kMaxiSecondaryData + 5.
void SecondaryChecks(MaxiWorkArea& w, int checkCount, std::size_t first) {
    std::array<std::uint8_t, kMaxiSecondaryData / 2> half{};
    for (std::size_t k = 0; k < half.size(); ++k) half[k] = w.secondary[first + 2 * k];
    std::array<std::uint8_t, 28> checks{};
    if (!Maxi_generateEC(half, checkCount, checks)) return;
    for (int k = 0; k < checkCount; ++k) w.secondary[kMaxiSecondaryData + first + 2 * static_cast<std::size_t>(k)] = checks[k];
}

}  // namespace

void Maxi_do_secondary_chk_even(MaxiWorkArea& w, int checkCount) { SecondaryChecks(w, checkCount, 0); }
void Maxi_do_secondary_chk_odd(MaxiWorkArea& w, int checkCount) { SecondaryChecks(w, checkCount, 1); }

// Check values are computed only when the data fitted. Each half of the data gets 20, so 40 follow
// the data.
void Maxi_do_secondary_message(MaxiWorkArea& w) {
    if (Maxi_do_secondary_data(w) != 0) return;
    Maxi_do_secondary_chk_even(w, 20);
    Maxi_do_secondary_chk_odd(w, 20);
}

// Primary codewords take places 0 to 19 and the secondary ones follow from 20. Both messages need
// their check values by now, as nothing is computed here.
void Maxi_merge_primary_secondary(MaxiWorkArea& w) {
    std::copy(w.primary.begin(), w.primary.end(), w.symbol.begin());
    std::copy(w.secondary.begin(), w.secondary.end(), w.symbol.begin() + 20);
    // 48 has only the top two of its six bits set, one for each filler module.
    w.symbol[144] = 48;  // the two filler modules
}

}  // namespace qor
