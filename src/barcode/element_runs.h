// Runs of one element in a module string ("1" a dark module, "0" a light one).
#pragma once

#include <array>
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

// The widths of an element string's digits '0' to '3' (a narrow element to
// the widest) and none for any other byte, looked up without a test: a
// symbol has thousands of elements, and under the fuzzers' comparison hooks
// two tests an element were the cost of summing and walking them.
class ElementWidths {
public:
    explicit ElementWidths(const float (&widths)[4]) : widths_{widths[0], widths[1], widths[2], widths[3], 0.0f} {}
    float operator[](char e) const { return widths_[kSlot[static_cast<unsigned char>(e)]]; }

private:
    static constexpr std::array<std::uint8_t, 256> kSlot = [] {
        std::array<std::uint8_t, 256> slot{};
        slot.fill(4);
        for (std::uint8_t d = 0; d < 4; ++d) slot['0' + d] = d;
        return slot;
    }();
    float widths_[5];
};

}  // namespace qor
