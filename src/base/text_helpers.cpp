#include "base/text_helpers.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "base/bounded_text.h"
#include "base/log.h"

namespace qor {

namespace {

constexpr std::size_t kCompareBuffer = 1024;
constexpr const char* kHexDigits = "0123456789ABCDEF";

// Position of c in the upper-case hex digits, or -1 (never matches the zero).
int HexDigitValue(char c) {
    if (c == '\0') return -1;
    const char* p = std::strchr(kHexDigits, c);
    return p != nullptr ? static_cast<int>(p - kHexDigits) : -1;
}

int CompareUpperCopies(const char* a, const char* b) {
    // The copies go through the bounded copy, so a text that does not fit
    // compares as empty, as it always has.
    char ca[kCompareBuffer];
    char cb[kCompareBuffer];
    strcpy_s(ca, sizeof ca, a);
    strcpy_s(cb, sizeof cb, b);
    return std::strcmp(strupr(ca), strupr(cb));
}

}  // namespace

char* strupr(char* text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != '\0'; ++p)
        if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - 32);
    return text;
}

int strnicmp(const char* a, const char* b, std::uint32_t n) {
    const std::string pa(a ? a : "", a ? strnlen(a, n) : 0);
    const std::string pb(b ? b : "", b ? strnlen(b, n) : 0);
    return CompareUpperCopies(pa.c_str(), pb.c_str());
}

char* RTRIM(char* text) {
    if (text == nullptr) return text;
    std::size_t len = std::strlen(text);
    while (len > 0 && text[len - 1] == ' ') text[--len] = '\0';
    return text;
}

char* ChangeKomma2Point(char* text) {
    if (text == nullptr) return text;
    for (char* p = text; *p != '\0' && std::strchr(", 1234567890.-", *p) != nullptr; ++p)
        if (*p == ',') *p = '.';
    return text;
}

std::uint32_t ConvertFromHexToAscii(int /*unused*/, char* text) {
    if (text == nullptr) return 0;
    std::size_t len = std::strlen(text);
    // The length, not the terminating zero, bounds the scan: a "\x00" already
    // turned into a zero byte must not end the text early.
    for (std::size_t i = 0; i < len; ++i) {
        if (text[i] != '\\' || i + 3 >= len || text[i + 1] != 'x') continue;
        const int hi = HexDigitValue(text[i + 2]);
        const int lo = HexDigitValue(text[i + 3]);
        if (hi < 0 || lo < 0) continue;
        text[i] = static_cast<char>(hi * 16 + lo);
        std::memmove(text + i + 1, text + i + 4, len - (i + 4) + 1);
        len -= 3;
    }
    return static_cast<std::uint32_t>(len);
}

const char* GetFileNameOutOfFullPath(const char* path) {
    if (path == nullptr) return path;
    const char* slash = std::strrchr(path, '/');
    return slash != nullptr ? slash + 1 : path;
}

char* GetFileNameOutOfFullPath(char* path) {
    return const_cast<char*>(GetFileNameOutOfFullPath(static_cast<const char*>(path)));
}

}  // namespace qor
