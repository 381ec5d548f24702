// Counter files kept between jobs (the job counter, the OMR sequence
// counters): each is read and rewritten in place under an exclusive fcntl
// lock held from the read to the write, so two jobs never take the same
// number. The wait for the lock is bounded (base/file_lock.h): when the job's
// bound runs out, the job ends there.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace qor {

// Opens the counter file for reading and writing, creating it (mode 0600, no
// symbolic link followed) when it is missing, and takes the exclusive lock,
// waiting while another job holds it. A new file reads as empty, which counts
// as "0". Returns the descriptor, or -1 with *error set to the system error
// when the file cannot be opened or locked (the caller says what it then goes
// without: WarnLockUnavailable).
int OpenLockedCounterFile(const char* path, int* error);

// Reads at most limit bytes from the start of the file (as text).
std::string ReadCounterText(int fd, std::size_t limit);

// Writes the bytes from the start of the file (nothing behind them is cut);
// true when all were written.
bool WriteCounterBytes(int fd, const void* bytes, std::size_t count);

}  // namespace qor
