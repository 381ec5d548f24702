// Locks between jobs. Many jobs run at once with one configuration: a file
// that several of them read, change and write back is changed by one job at a
// time, under an exclusive fcntl lock held from the read to the write (or to
// the rename of the new content). A job waits for a lock that another job
// holds in short pauses, but not without end (FileLockWait).
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qor {

// How long a job waits for a lock that another job holds: ten minutes.
std::chrono::milliseconds FileLockWait();
// Tests only: another bound (a zero or negative value restores ten minutes).
void SetFileLockWaitForTests(std::chrono::milliseconds wait);

enum class LockOutcome { kLocked, kTimedOut, kFailed };

// Takes the exclusive lock of the whole open file (also beyond its present
// end), waiting while another process holds it, up to FileLockWait().
// kFailed, with errno set, on any other error (nothing is logged here).
LockOutcome LockWholeFile(int fd);

// The lock of a file that jobs rewrite whole. It lies on a file of its own
// beside it (the name and ".lock", mode 0600, never removed), since a rename
// gives the file itself a new inode, on which a waiting job's lock would
// count for nothing. Locks are taken once per process: a second request for
// a file whose lock the process holds (under any spelling of its name) only
// counts, so nested updates never wait for themselves, and the lock goes when
// the last holder lets it go. When the wait runs out or the lock file cannot
// be had, a level-10 line says so and the caller goes on without the lock.
class SharedFileLock {
public:
    explicit SharedFileLock(std::string_view path);
    ~SharedFileLock();
    SharedFileLock(const SharedFileLock&) = delete;
    SharedFileLock& operator=(const SharedFileLock&) = delete;
    bool Held() const { return held_; }

private:
    // The lock file's identity while held.
    unsigned long long device_ = 0;
    unsigned long long inode_ = 0;
    bool held_ = false;
};

// Takes the lock (as SharedFileLock) and keeps it until ReleaseSharedFile or
// the end of the cycle: for a file read at the start of a job and written
// back later. A second hold of the same file adds nothing. True when held.
bool HoldSharedFile(std::string_view path);
// Gives up the hold of the file (the lock stays while a SharedFileLock of it lives).
void ReleaseSharedFile(std::string_view path);
// True while this process holds the lock of the file.
bool SharedFileLocked(std::string_view path);
// The end of the cycle: every hold is given up.
void ReleaseAllSharedFiles();

}  // namespace qor
