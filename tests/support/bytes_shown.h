// Bytes shown as hex pairs, so that a failing comparison shows where output
// differs.
#pragma once

#include <string>

namespace qor::test {

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789abcdef";
    std::string s;
    for (unsigned char c : bytes) {
        if (!s.empty()) s += ' ';
        s += digits[c >> 4];
        s += digits[c & 15];
    }
    return s;
}

}  // namespace qor::test
