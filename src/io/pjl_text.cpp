/*
 * Bounds-checked prefix comparisons on raw job bytes, and the building of a quoted PJL line within
 * a length limit.
 */
#include "io/pjl_text.h"

#include <cstring>

#include "base/text_helpers.h"

namespace qor {

bool BytesAt(const std::uint8_t* data, std::size_t length, std::size_t pos, std::string_view word) {
    // Testing pos first keeps the unsigned subtraction from wrapping.
    if (data == nullptr || pos > length || length - pos < word.size()) return false;
    return std::memcmp(data + pos, word.data(), word.size()) == 0;
}

bool BytesAtNoCase(const std::uint8_t* data, std::size_t length, std::size_t pos, std::string_view word) {
    if (data == nullptr || pos > length || length - pos < word.size()) return false;
    return EqualNoCase(std::string_view(reinterpret_cast<const char*>(data) + pos, word.size()), word);
}

std::string CleanPjlStringValue(std::string_view value) {
    std::string out(value);
    // Without the cast, bytes from 128 up would be negative where char is signed and turn into
    // '_'.
    for (char& c : out)
        if (c == '"' || static_cast<unsigned char>(c) < 32) c = '_';
    return out;
}

std::string QuotedPjlLine(std::string_view head, std::string_view value, std::string_view tail,
                          std::size_t maxLength) {
    const std::size_t fixed = head.size() + tail.size() + 2;
    if (fixed > maxLength) return {};
    std::string line(head);
    line += '"';
    // Cleaning swaps byte for byte, so the cut length holds: maxLength 20 with fixed 12 leaves 8
    // value bytes.
    line += CleanPjlStringValue(value.substr(0, maxLength - fixed));
    line += '"';
    line += tail;
    return line;
}

}  // namespace qor
