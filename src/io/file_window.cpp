/*
 * Serves positioned file reads from one reused buffer: a request inside the held range costs no
 * system call, others refill from the requested offset.
 */
#include "io/file_window.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace qor {

int ReadFileBytes(int fd, std::uint8_t* into, std::uint32_t n, std::uint64_t offset, std::uint32_t* got) {
    std::uint32_t have = 0;
    int failure = 0;
    while (have < n) {
        const ssize_t r = ::pread(fd, into + have, n - have, static_cast<off_t>(offset + have));
        if (r > 0) {
            have += static_cast<std::uint32_t>(r);
            continue;
        }
        if (r < 0 && errno == EINTR) continue;
        // A return of 0 means end of file and leaves errno unset, hence the separate -1.
        failure = r < 0 ? errno : -1;
        break;
    }
    if (got != nullptr) *got = have;
    return failure;
}

const std::uint8_t* FileWindow::Read(int fd, std::uint64_t offset, std::uint32_t n, std::uint64_t fileLength,
                                     int& failure) {
    failure = 0;
    if (length_ != 0 && offset >= start_ && offset + n <= start_ + length_) return bytes_.data() + (offset - start_);
    bytes_.resize(kSize);
    // Near the end the window shrinks: fileLength 200000 and offset 131072 give 68928 bytes.
    const auto want = static_cast<std::uint32_t>(std::min<std::uint64_t>(kSize, fileLength - offset));
    std::uint32_t got = 0;
    failure = ReadFileBytes(fd, bytes_.data(), want, offset, &got);
    // The reused buffer still holds older bytes behind got.
    std::memset(bytes_.data() + got, 0, want - got);
    start_ = offset;
    length_ = want;
    return bytes_.data();
}

// The range counts as held at once, so a later Read inside it returns the caller's bytes without
// touching fd.
std::uint8_t* FileWindow::Fill(std::uint64_t offset, std::uint32_t n) {
    bytes_.resize(kSize);
    start_ = offset;
    length_ = std::min(n, kSize);
    return bytes_.data();
}

}  // namespace qor
