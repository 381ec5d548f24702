// A file's bytes read through a small buffer used again and again. On a
// virtual machine every page of a mapping, and every page of fresh memory,
// costs dearly when first touched; a buffer that stays in the processor's
// cache costs nothing of the kind, so the held job's bytes that lie in a
// file (the input file, the held job's temporary file) are read this way.
#pragma once

#include <cstdint>
#include <vector>

namespace qor {

// Reads n bytes at offset of fd, going on after short reads and
// interruptions: 0 all were read, -1 the file ended early, otherwise the
// errno of the failed read; *got tells how many came.
int ReadFileBytes(int fd, std::uint8_t* into, std::uint32_t n, std::uint64_t offset, std::uint32_t* got);

class FileWindow {
public:
    // The largest read; a larger window was measured slower, not faster.
    static constexpr std::uint32_t kSize = 128 * 1024;

    // The n bytes (1 to kSize) at offset of the file fd, which holds
    // fileLength bytes (offset + n at most that), read together with those
    // after them while they fit; valid until the next call. What the file
    // does not give reads as zeros, and failure tells why: 0 all were read,
    // -1 the file ended early, otherwise the errno of the failed read.
    const std::uint8_t* Read(int fd, std::uint64_t offset, std::uint32_t n, std::uint64_t fileLength, int& failure);
    // The buffer, for n bytes (at most kSize) put together by the caller,
    // which stand for the bytes at offset from now on.
    std::uint8_t* Fill(std::uint64_t offset, std::uint32_t n);

private:
    std::vector<std::uint8_t> bytes_;
    std::uint64_t start_ = 0;
    std::uint32_t length_ = 0;
};

}  // namespace qor
