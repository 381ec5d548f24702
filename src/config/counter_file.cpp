/*
 * Hands out one locked descriptor on which a counter is read, then overwritten in place. Closing
 * it ends the lock, so the caller keeps it open until the write. Reads carry their own offset and
 * the write seeks to the start itself.
 */
#include "config/counter_file.h"

#include <fcntl.h>
#include <unistd.h>
#include <cerrno>

#include "base/file_helpers.h"
#include "base/file_lock.h"

namespace qor {

int OpenLockedCounterFile(const char* path, int* error) {
    *error = 0;
    if (path == nullptr || path[0] == '\0') {
        *error = ENOENT;
        return -1;
    }
    int fd;
    do {
        fd = ::open(path, O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    if (fd < 0) {
        *error = errno;
        return -1;
    }
    if (LockWholeFile(fd, path) == LockOutcome::kLocked) return fd;
    *error = errno;
    ::close(fd);
    return -1;
}

std::string ReadCounterText(int fd, std::size_t limit) {
    std::string text(limit, '\0');
    std::size_t have = 0;
    while (have < limit) {
        const ssize_t n = ::pread(fd, text.data() + have, limit - have, static_cast<off_t>(have));
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        have += static_cast<std::size_t>(n);
    }
    text.resize(have);
    // The number ends at a zero byte: what stands behind it is an older, longer content.
    const std::size_t zero = text.find('\0');
    if (zero != std::string::npos) text.resize(zero);
    return text;
}

// Writing "7" and a zero byte over "12345" leaves "345" behind the zero, and ReadCounterText gives
// "7"; without the zero it would give "72345".
bool WriteCounterBytes(int fd, const void* bytes, std::size_t count) {
    if (::lseek(fd, 0, SEEK_SET) != 0) return false;
    return WriteAllBytes(fd, bytes, count);
}

}  // namespace qor
