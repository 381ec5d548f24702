// The escape key: the number by which the dispatch tells sequences apart.
//
// The collector builds the key byte by byte: 27 after ESC, the group
// character after it, group × 127 + parameter letter after the parameter
// letter (group × 127 alone for "(" and ")" followed by a value and for "%"
// followed by a digit). A parameter-ending letter F (upper-cased) then gives
// (key × 127 + F) mod 65,536. Computing the keys here from their sequences
// keeps the dispatch table readable and lets the compiler refuse a key that is
// written twice.
#pragma once

#include <cstdint>

namespace qor {

// A letter as the key counts it: lower case is taken as upper case.
constexpr std::uint32_t EscKeyLetter(char c) {
    const auto u = static_cast<std::uint8_t>(c);
    return u >= 'a' && u <= 'z' ? u - 32u : u;
}

// The 16-bit key of a sequence whose collected prefix has the key escKey,
// ended by the letter c.
constexpr std::uint32_t EscKeyWithFinal(std::uint32_t escKey, char c) {
    return (escKey * 127u + EscKeyLetter(c)) % 65536u;
}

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

// Keys of the collector's prefixes that the dispatch itself tests.
constexpr std::uint32_t kEscKeyAfterEsc = 27;
constexpr std::uint32_t kEscKeySymbolSetPrimary = EscKeyPrefix('(', 0);    // 5,080
constexpr std::uint32_t kEscKeySymbolSetSecondary = EscKeyPrefix(')', 0);  // 5,207

}  // namespace qor
