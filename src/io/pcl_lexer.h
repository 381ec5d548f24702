// The rules of PCL 5 escape sequences that every reader of them shares: the
// character classes, the escape key, and the sequences whose value counts
// data bytes that follow them. The filter's dispatch, the pre-parse scan,
// the soft-font remapping, the job-stream head and the font selection all
// read sequences by these tables, so that no two of them disagree on what a
// byte of a sequence is.
//
// A sequence: ESC (or the free escape character), a group character, for
// most groups a parameter letter, then parameters, each a value and a
// letter. A lower-case letter ends a parameter and the sequence goes on; an
// upper-case one ends the parameter and the sequence.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "base/pcl_bytes.h"

namespace qor {

// A set of bytes, tested with one look-up per byte: the readers look at
// every byte of every sequence.
class ByteClass {
public:
    constexpr explicit ByteClass(std::string_view chars) {
        for (const char c : chars) in_[static_cast<std::uint8_t>(c)] = true;
    }
    constexpr bool operator()(std::uint8_t c) const { return in_[c]; }
    constexpr bool operator()(char c) const { return in_[static_cast<std::uint8_t>(c)]; }

private:
    bool in_[256] = {};
};

// --- Character classes ---

// The byte after ESC that begins a sequence of parameters.
inline constexpr ByteClass kEscGroupChars("%()*&");
// Parameter letters after the group character (the filter, the stream head
// and the font selection).
inline constexpr ByteClass kEscParameterLetters("-*abcdfgiklnorsptuvz<");
// The pre-parse scan and the soft-font remapping know no "z" and no "<".
inline constexpr ByteClass kPreparseParameterLetters("-*abcdfgiklnorsptuv");
// Two-character sequences: ESC and one of these (ESC E apart).
inline constexpr ByteClass kEscTwoCharacterFinals("yzYZ9=");
// Characters of a value while a sequence is collected.
inline constexpr ByteClass kEscValueChars(" ,.0123456789+-");
// Letters that end a parameter: "<", "@" to "Z" and "a" to "z" (the six
// characters from "[" to the grave accent are none).
inline constexpr ByteClass kEscFinalChars("<@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");
// The pre-parse scan's finals: "@" to "Z" and "a" to "z".
inline constexpr ByteClass kPreparseFinalChars("@ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz");

// The characters each reader of a collected sequence takes as part of a
// value, walking back from its letter; the sets differ on purpose.
// The integer and float readers.
inline constexpr ByteClass kEscNumberChars(" -.0123456789");
// The text reader (style and stroke weight keep their commas).
inline constexpr ByteClass kEscTextValueChars(" -,.0123456789");
// Removing or rewriting the last parameter takes the plus as well.
inline constexpr ByteClass kEscSignedNumberChars(" +-.0123456789");

// How many of the n bytes at the front of `at` are value characters
// (kEscValueChars) in a row. Values are short and their lengths vary, so a
// loop per byte would guess its end wrong on most sequences; where the
// processor has SSE2, sixteen bytes are classified at once.
inline std::uint32_t EscValueRunLength(const std::uint8_t* at, std::uint32_t n) {
    std::uint32_t i = 0;
#if defined(__SSE2__)
    // ' ' (0x20), '+' ',' '-' '.' (0x2B to 0x2E), '0' to '9' (0x30 to 0x39).
    auto inRange = [](__m128i v, char low, char width) {
        const __m128i d = _mm_sub_epi8(v, _mm_set1_epi8(low));
        return _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(width)), d);
    };
    while (n - i >= 16) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at + i));
        const __m128i value = _mm_or_si128(_mm_or_si128(inRange(v, '0', 9), inRange(v, '+', 3)),
                                           _mm_cmpeq_epi8(v, _mm_set1_epi8(' ')));
        const unsigned other = ~static_cast<unsigned>(_mm_movemask_epi8(value)) & 0xFFFFu;
        if (other != 0) return i + static_cast<std::uint32_t>(__builtin_ctz(other));
        i += 16;
    }
#endif
    while (i < n && kEscValueChars(at[i])) ++i;
    return i;
}

#if defined(__SSE2__)
// A bit for each of the sixteen bytes at `at` that is no digit.
inline unsigned NonDigitBits(const std::uint8_t* at) {
    const __m128i d = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(at)), _mm_set1_epi8('0'));
    const __m128i digit = _mm_cmpeq_epi8(_mm_min_epu8(d, _mm_set1_epi8(9)), d);
    return ~static_cast<unsigned>(_mm_movemask_epi8(digit)) & 0xFFFFu;
}
#endif

// ESC & a # V, ESC & a # H and ESC * p # X with a plain value (digits that
// begin with 1 to 9, so that no shortening applies), its axis not rescaled
// (xScaled: the values of H and X are, yScaled: those of V). These are the
// sequences of nearly every line of a text job. The length of such a
// sequence at `at` up to its letter, where n bytes lie; 0 for any other.
// Always inlined: it runs once a sequence in the byte loop, and the inliner
// dropped it there as the loop around it grew.
[[gnu::always_inline]] inline std::uint32_t PlainPositionLength(const std::uint8_t* at, std::uint32_t n, bool xScaled, bool yScaled) {
    if (n < 5 || at[0] != 27) return 0;
    const bool cursor = at[1] == '&' && at[2] == 'a';
    if ((!cursor && !(at[1] == '*' && at[2] == 'p')) || at[3] < '1' || at[3] > '9') return 0;
    std::uint32_t k = 4;
#if defined(__SSE2__)
    // The values' lengths vary from line to line: sixteen bytes are looked
    // at at once where they lie, not one guess per digit.
    if (n - k >= 16) {
        const unsigned other = NonDigitBits(at + k);
        k += other != 0 ? static_cast<std::uint32_t>(__builtin_ctz(other)) : 16;
    }
#endif
    while (k < n && at[k] >= '0' && at[k] <= '9') ++k;
    if (k >= n) return 0;
    const std::uint8_t letter = at[k];
    const bool vertical = cursor && letter == 'V';
    if (!vertical && letter != (cursor ? 'H' : 'X')) return 0;
    if (vertical ? yScaled : xScaled) return 0;
    return k;
}

constexpr bool IsEscLowerLetter(std::uint8_t c) { return c >= 'a' && c <= 'z'; }
constexpr bool IsEscUpperLetter(std::uint8_t c) { return c >= 'A' && c <= 'Z'; }

// --- The escape key ---
//
// The collector builds the key byte by byte: 27 after ESC, the group
// character after it, group × 127 + parameter letter after the parameter
// letter (group × 127 alone for "(" and ")" followed by a value and for "%"
// followed by a digit). A parameter-ending letter F (upper-cased) then gives
// (key × 127 + F) mod 65,536.

// A letter as the key counts it: lower case is taken as upper case.
constexpr std::uint32_t EscKeyLetter(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    return IsEscLowerLetter(u) ? u - 32u : u;
}

// The prefix key times 127 plus a byte, in 16 bits.
constexpr std::uint32_t EscKeyAppend(std::uint32_t escKey, std::uint32_t part) { return (escKey * 127u + part) % 65536u; }

// The 16-bit key of a sequence whose collected prefix has the key escKey,
// ended by the letter c.
constexpr std::uint32_t EscKeyWithFinal(std::uint32_t escKey, char c) { return EscKeyAppend(escKey, EscKeyLetter(c)); }

// The collector's key after group and parameter letter (parameter 0: none).
constexpr std::uint32_t EscKeyPrefix(char group, char parameter) {
    const std::uint32_t g = static_cast<std::uint8_t>(group);
    return parameter == 0 ? g * 127u : g * 127u + static_cast<std::uint8_t>(parameter);
}

// The key of ESC group parameter # final, e.g. EscapeKey('&', 'l', 'O') for
// ESC & l # O (36,873). For ESC ( # U, ESC ) # X and ESC % # B give 0 as the
// parameter.
constexpr std::uint32_t EscapeKey(char group, char parameter, char final) {
    return EscKeyWithFinal(EscKeyPrefix(group, parameter), final);
}

// The key of a two-letter HP-GL/2 mnemonic (IN 9,349, PD 10,228).
constexpr std::uint32_t Gl2MnemonicKey(char first, char second) {
    return static_cast<std::uint8_t>(first) * 127u + static_cast<std::uint8_t>(second);
}

// Keys of the collector's prefixes that the readers test themselves.
inline constexpr std::uint32_t kEscKeyAfterEsc = 27;
inline constexpr std::uint32_t kEscKeySymbolSetPrimary = EscKeyPrefix('(', 0);    // 5,080
inline constexpr std::uint32_t kEscKeySymbolSetSecondary = EscKeyPrefix(')', 0);  // 5,207

// One sequence by its group, parameter letter (0: none) and final letter.
struct EscSequence {
    char group;
    char parameter;
    char final;
    constexpr std::uint32_t key() const { return EscapeKey(group, parameter, final); }
};

// A set of sequences, looked up by key. Keys are numbers, so a sequence of
// another group with the same key shares its entry; HoldsKey answers for
// both readings, Holds for the one the set names only.
template <std::size_t N>
class EscSequenceSet {
public:
    constexpr explicit EscSequenceSet(const EscSequence (&list)[N]) {
        for (std::size_t i = 0; i < N; ++i) {
            list_[i] = list[i];
            keys_[i] = list[i].key();
            finals_[i] = EscKeyLetter(list[i].final);
            bits_[keys_[i] >> 6] |= std::uint64_t{1} << (keys_[i] & 63);
        }
    }
    constexpr bool HoldsKey(std::uint32_t key) const { return (bits_[(key >> 6) & 1023] >> (key & 63) & 1) != 0; }
    // The key of a parameter and its letter as it stands in the data.
    constexpr bool Holds(std::uint32_t key, std::uint8_t letter) const {
        if (!HoldsKey(key)) return false;
        const std::uint32_t final = EscKeyLetter(static_cast<char>(letter));
        for (std::size_t i = 0; i < N; ++i)
            if (keys_[i] == key && finals_[i] == final) return true;
        return false;
    }
    constexpr const std::array<EscSequence, N>& sequences() const { return list_; }

private:
    std::array<std::uint64_t, 1024> bits_{};
    std::array<std::uint32_t, N> keys_{};
    std::array<std::uint32_t, N> finals_{};
    std::array<EscSequence, N> list_{};
};

// The sequences whose value counts the data bytes that follow them (the
// filter sets its data count from the value, the scans pass the data over
// unread).
inline constexpr EscSequence kPclDataSequenceList[] = {
        {'(', 'f', 'W'},  // symbol set definition
        {'(', 's', 'W'},  // character download
        {')', 's', 'W'},  // font header
        {'*', 'b', 'W'},  // raster row
        {'*', 'b', 'V'},  // raster plane
        {'*', 'c', 'W'},  // pattern
        {'*', 'g', 'W'},  // configure raster data
        {'*', 'i', 'W'},  // viewing illuminant
        {'*', 'l', 'W'},  // colour lookup table
        {'*', 'o', 'W'},  // driver configuration
        {'*', 'v', 'W'},  // configure image data
        {'&', 'a', 'W'},
        {'&', 'b', 'W'},  // AppleTalk configuration
        {'&', 'n', 'W'},  // alphanumeric id
        {'&', 'p', 'X'},  // transparent print data
};
inline constexpr EscSequenceSet kPclDataSequences(kPclDataSequenceList);

}  // namespace qor
