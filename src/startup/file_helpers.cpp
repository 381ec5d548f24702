/*
 * Appends text to files and creates emptied files through raw descriptors, so that the open flags
 * can refuse a symbolic link as the last path component and give new files mode 0600. Failures
 * come back as 0 or null; only the creating call also logs them.
 */
#include "startup/file_helpers.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "startup/log.h"

namespace qor {

namespace {

bool WriteAll(int fd, const char* p, std::size_t n) {
    while (n > 0) {
        // write may take fewer bytes than asked, so the loop moves on by what was taken; a signal
        // before the first byte is simply retried.
        ssize_t w = ::write(fd, p, n);
        if (w < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        p += w;
        n -= static_cast<std::size_t>(w);
    }
    return true;
}

}  // namespace

int AddStringToFile(const char* path, const char* bytes, std::uint32_t count, std::uint8_t lineFeed) {
    if (path == nullptr || bytes == nullptr) return 0;
    int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return 0;
    // A count of 0 measures the text, so bytes must then be zero-terminated; an empty text still
    // creates the file.
    std::size_t n = count ? count : std::strlen(bytes);
    bool ok = WriteAll(fd, bytes, n);
    if (ok && lineFeed == 1) ok = WriteAll(fd, "\n", 1);
    ::close(fd);
    return ok ? 1 : 0;
}

std::FILE* LJ_EraseFile(const char* path) {
    if (path == nullptr) return nullptr;
    int fd = ::open(path, O_RDWR | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    std::FILE* f = fd >= 0 ? ::fdopen(fd, "w+b") : nullptr;
    if (f == nullptr) {
        // errno is saved first because close and the logging may overwrite it.
        int err = errno;
        if (fd >= 0) ::close(fd);
        // A path of 216 characters or more is left out of the message, which keeps the log line
        // short.
        if (std::strlen(path) >= 216) {
            LogF(101, "  Create error file LJ_EraseFile : %u", static_cast<unsigned>(err));
        } else {
            LogF(101, "  Create error file %s errno: %u", path, static_cast<unsigned>(err));
        }
    }
    return f;
}

}  // namespace qor
