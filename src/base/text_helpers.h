// Own text routines: case conversion, case-insensitive comparison, hex escapes
// and small edits of zero-terminated byte texts. They never depend on the
// machine's locale: letters are the ASCII letters, and bytes above 127 are
// never changed by a case routine. All of them work in place.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace qor {

// The one case-insensitive comparison: ASCII letters compare without regard
// to case, every other byte as it is. Inline: the variable list and the PJL
// readers compare in their inner loops.
constexpr char UpperForNoCase(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 32) : c; }

inline bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (UpperForNoCase(a[i]) != UpperForNoCase(b[i])) return false;
    return true;
}

// The same against a zero-terminated text, stopping at the first difference
// (a walk of a long list measures no texts).
inline bool EqualNoCase(const char* text, std::string_view b) {
    if (text == nullptr) return b.empty();
    for (const char c : b) {
        if (*text == '\0' || UpperForNoCase(*text) != UpperForNoCase(c)) return false;
        ++text;
    }
    return *text == '\0';
}

inline bool StartsNoCase(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && EqualNoCase(text.substr(0, prefix.size()), prefix);
}

inline bool ContainsNoCase(std::string_view text, std::string_view part) {
    for (std::size_t i = 0; i + part.size() <= text.size(); ++i)
        if (EqualNoCase(text.substr(i, part.size()), part)) return true;
    return false;
}

// a-z become A-Z; returns the text.
char* strupr(char* text);
// The same over the first n characters of each (a shorter text whole).
int strnicmp(const char* a, const char* b, std::uint32_t n);
// Removes trailing blanks (code 32 only).
char* RTRIM(char* text);
// In the leading run of characters out of ", 1234567890.-", each comma
// becomes a point (a decimal comma read as a decimal point).
char* ChangeKomma2Point(char* text);
// Turns each "\x" and two upper-case hex digits into that byte and returns the
// new length in bytes (a "\x00" leaves a zero byte inside the text, so callers
// that handle any byte use the length). The first argument has no effect.
std::uint32_t ConvertFromHexToAscii(int unused, char* text);
// The part after the last '/', or the whole path.
const char* GetFileNameOutOfFullPath(const char* path);
char* GetFileNameOutOfFullPath(char* path);

}  // namespace qor
