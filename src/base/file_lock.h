// Locks between jobs. Many jobs run at once with one configuration: a file
// that several of them read, change and write back is changed by one job at a
// time, under an exclusive fcntl lock held from the read to the write (or to
// the rename of the new content). A job waits for a lock that another job
// holds in short pauses, but not without end: all the waits of one job
// together are bounded (FileLockWait). A wait that lasts two seconds says so
// once on standard error, naming the file; when the bound runs out the job
// ends (exit code 30) rather than change the file without the lock.
#pragma once

#include <chrono>
#include <string>
#include <string_view>

namespace qor {

// How long one job waits for locks that other jobs hold, all its waits
// together: ten minutes, or less when the environment variable
// QOR_LOCK_WAIT_MS gives a smaller number of milliseconds.
std::chrono::milliseconds FileLockWait();
// Sets the bound of the job's waits, counted from now: the waits so far and
// the files said to be waited for are forgotten, as at a job's start. Zero
// or less: the bound of the environment, the program's own. A seam for the
// end of a job whose locks stay taken.
void SetFileLockWait(std::chrono::milliseconds wait);
// The start of a job: the waits of the jobs before it in the process are no
// part of its bound, and a file waited for again is said again.
void ForgetLockWaits();

// There is no outcome for a wait that ran out: that ends the job.
enum class LockOutcome { kLocked, kFailed };

// Takes the exclusive lock of the whole open file (also beyond its present
// end), waiting while another process holds it. A wait of two seconds is
// said once on standard error ("waiting for NAME, locked by another job");
// when the job's bound of waiting runs out the job ends with exit code 30
// and an ERROR line naming the file. kFailed, with errno set, on any other
// error (nothing is said here: the caller knows what it goes without).
LockOutcome LockWholeFile(int fd, std::string_view name);

// The line for a lock that cannot be had at all (the lock file is a link, a
// directory or another user's file; fcntl fails): "WARNING: qor: cannot lock
// FILE (reason): what happens instead", and the same at level 10 in the log.
void WarnLockUnavailable(std::string_view file, int error, std::string_view instead);

// The lock of a file that jobs rewrite whole. It lies on a file of its own
// beside it (the name and ".lock", mode 0600, never removed by qor), since a
// rename gives the file itself a new inode, on which a waiting job's lock
// would count for nothing. A lock file that was removed or replaced while the
// job waited for it is locked anew under the name; and so that a lock file
// removed while a job holds it lets no other job in, the file itself, when
// it exists, is locked as well (an open-file lock, which the process keeps
// whatever else of the file it opens and closes). Locks are taken once per
// process: a second request for a file whose lock the process holds (under
// any spelling of its name) only counts, so nested updates never wait for
// themselves, and the lock goes when the last holder lets it go. When the
// lock file cannot be had at all, a WARNING line says so and the caller goes
// on without the lock.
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
