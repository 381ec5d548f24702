// Runs of one element in a module string ("1" a dark module, "0" a light one).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

namespace qor {

// 1 + the number of `e` that follow s[i] without a break. Looked for eight
// bytes at a time: the lengths of a symbol's runs follow no pattern, so a
// loop that stops at the run's end mispredicts its exit at almost every run.
inline std::size_t RunFrom(std::string_view s, std::size_t i, char e) {
    std::size_t k = 1;
    if constexpr (std::endian::native == std::endian::little) {
        const std::uint64_t pattern = 0x0101010101010101ull * static_cast<unsigned char>(e);
        while (i + k + 8 <= s.size()) {
            std::uint64_t window;
            std::memcpy(&window, s.data() + i + k, sizeof window);
            if (const std::uint64_t differ = window ^ pattern; differ != 0)
                return k + static_cast<std::size_t>(std::countr_zero(differ)) / 8;
            k += 8;
        }
    }
    while (i + k < s.size() && s[i + k] == e) ++k;
    return k;
}

}  // namespace qor
