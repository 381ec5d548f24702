// Bounded copies into fixed text fields.
//
// Every fixed text field of the state records is a Text<N>. A text that does
// not fit (with its terminating zero) is never copied in part: the copy and the
// append log an error at level 10 and leave the destination empty, the block
// copy copies nothing, the bounded append reports failure, the formatter cuts.
#pragma once

#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace qor {

char* strcpy_s(char* dst, std::size_t size, const char* src);
char* strcat_s(char* dst, std::size_t size, const char* src);
int sprintf_s(char* dst, std::size_t size, const char* fmt, ...) __attribute__((format(printf, 3, 4)));
int vsprintf_s(char* dst, std::size_t size, const char* fmt, std::va_list args);
// The rare copy and append of a text that does not fit, kept out of Text's
// common path (which then needs no string of its own): strcpy_s and strcat_s
// of the text.
void CopyTooLongText(char* dst, std::size_t size, std::string_view s);
void AppendTooLongText(char* dst, std::size_t size, std::string_view s);

// A zero-terminated text of at most N-1 characters in N bytes.
template <std::size_t N>
struct Text {
    static_assert(N > 1);
    char buf[N] = {};

    static constexpr std::size_t capacity() { return N; }
    char* data() { return buf; }
    const char* c_str() const { return buf; }
    std::size_t size() const { return std::strlen(buf); }
    bool empty() const { return buf[0] == '\0'; }
    void clear() { buf[0] = '\0'; }
    operator std::string_view() const { return std::string_view(buf, size()); }
    std::string str() const { return std::string(buf, size()); }
    char& operator[](std::size_t i) { return buf[i]; }
    const char& operator[](std::size_t i) const { return buf[i]; }

    // strcpy_s rule: copies when the text fits, otherwise logs and empties.
    Text& assign(std::string_view s) {
        if (s.size() < N) {
            if (!s.empty()) std::memcpy(buf, s.data(), s.size());  // an empty view may hold no pointer
            buf[s.size()] = '\0';
        } else {
            CopyTooLongText(buf, N, s);
        }
        return *this;
    }
    Text& operator=(std::string_view s) { return assign(s); }
    Text& operator=(const char* s) { return assign(s ? std::string_view(s) : std::string_view()); }

    // strcat_s rule: appends when both fit, otherwise logs and empties.
    Text& append(std::string_view s) {
        std::size_t have = size();
        if (have + s.size() < N) {
            std::memcpy(buf + have, s.data(), s.size());
            buf[have + s.size()] = '\0';
        } else {
            AppendTooLongText(buf, N, s);
        }
        return *this;
    }
    Text& operator+=(std::string_view s) { return append(s); }

    // sprintf_s rule: cuts to N-1 characters and logs when the result is longer.
    int format(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        std::va_list ap;
        va_start(ap, fmt);
        int n = vsprintf_s(buf, N, fmt, ap);
        va_end(ap);
        return n;
    }

    bool operator==(std::string_view s) const { return std::string_view(*this) == s; }
};

using Text255 = Text<255>;
using Text510 = Text<510>;
using Text1020 = Text<1020>;
using Text2048 = Text<2048>;
using Text4096 = Text<4096>;

}  // namespace qor
