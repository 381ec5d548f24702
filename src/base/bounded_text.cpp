/*
 * Copies, appends and formats C strings into buffers of a given size. Copy and append measure the
 * text first and empty the destination when it does not fit, while the formatter keeps the cut
 * text. An overflow is reported through DebugInLogFile at level 10.
 */
#include "base/bounded_text.h"

#include <cstdio>

#include "base/log.h"

namespace qor {

char* strcpy_s(char* dst, std::size_t size, const char* src) {
    if (dst == nullptr || size == 0) return dst;
    if (src == nullptr) {
        dst[0] = '\0';
        return dst;
    }
    std::size_t len = std::strlen(src);
    // The terminating zero needs a byte too: with size 255 a text of 254 characters is copied, one
    // of 255 empties the field.
    if (len < size) {
        std::memmove(dst, src, len + 1);
    } else {
        dst[0] = '\0';
        DebugInLogFile("strcpy_s(InStr too long)", 10);
    }
    return dst;
}

void CopyTooLongText(char* dst, std::size_t size, std::string_view s) { strcpy_s(dst, size, std::string(s).c_str()); }

void AppendTooLongText(char* dst, std::size_t size, std::string_view s) { strcat_s(dst, size, std::string(s).c_str()); }

char* strcat_s(char* dst, std::size_t size, const char* src) {
    if (dst == nullptr || size == 0 || src == nullptr) return dst;
    std::size_t have = strnlen(dst, size);
    std::size_t len = std::strlen(src);
    // strnlen gives size when dst holds no zero within its room; that counts as not fitting.
    if (have < size && have + len < size) {
        std::memmove(dst + have, src, len + 1);
    } else {
        dst[0] = '\0';
        DebugInLogFile("strcat_s(InStr + OutStr too long)", 10);
    }
    return dst;
}

int vsprintf_s(char* dst, std::size_t size, const char* fmt, std::va_list args) {
    if (dst == nullptr || size == 0 || fmt == nullptr) return -1;
    int n = std::vsnprintf(dst, size, fmt, args);
    if (n < 0) {
        dst[0] = '\0';
        return -1;
    }
    if (static_cast<std::size_t>(n) >= size) {
        // Only report, never recurse through a second overflow.
        static thread_local int depth = 0;
        if (depth == 0) {
            ++depth;
            DebugInLogFile("sprintf_s(OutStr too long:)", 10);
            if (std::strlen(dst) < 255) DebugInLogFile(dst, 10);
            --depth;
        }
    }
    // The length of the whole text, so a result of size or more tells the caller that dst was cut.
    return n;
}

int sprintf_s(char* dst, std::size_t size, const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    int n = vsprintf_s(dst, size, fmt, ap);
    va_end(ap);
    return n;
}

}  // namespace qor
