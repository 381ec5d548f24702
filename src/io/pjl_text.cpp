#include "io/pjl_text.h"

#include <cstring>

namespace qor {

namespace {

std::uint8_t Upper(std::uint8_t c) { return c >= 'a' && c <= 'z' ? static_cast<std::uint8_t>(c - 32) : c; }

}  // namespace

bool BytesAt(const std::uint8_t* data, std::size_t length, std::size_t pos, std::string_view word) {
    if (data == nullptr || pos > length || length - pos < word.size()) return false;
    return std::memcmp(data + pos, word.data(), word.size()) == 0;
}

bool BytesAtNoCase(const std::uint8_t* data, std::size_t length, std::size_t pos, std::string_view word) {
    if (data == nullptr || pos > length || length - pos < word.size()) return false;
    for (std::size_t i = 0; i < word.size(); ++i)
        if (Upper(data[pos + i]) != Upper(static_cast<std::uint8_t>(word[i]))) return false;
    return true;
}

std::string CleanPjlStringValue(std::string_view value) {
    std::string out(value);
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
    line += CleanPjlStringValue(value.substr(0, maxLength - fixed));
    line += '"';
    line += tail;
    return line;
}

}  // namespace qor
