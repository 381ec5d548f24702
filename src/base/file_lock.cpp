#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <vector>

#include "base/log.h"

namespace qor {

namespace {

constexpr std::chrono::milliseconds kDefaultWait = std::chrono::minutes(10);
std::chrono::milliseconds g_wait = kDefaultWait;

// The pause between two tries starts short, so that jobs that queue for a
// file each wait about as long as the one before them needs, and grows to a
// tenth of a second, so that a long wait costs next to nothing.
constexpr long kFirstPauseNanoseconds = 2L * 1000 * 1000;
constexpr long kLongestPauseNanoseconds = 100L * 1000 * 1000;

void Pause(long nanoseconds) {
    struct timespec left {0, nanoseconds};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// One lock file this process holds locked.
struct HeldLock {
    unsigned long long device;
    unsigned long long inode;
    int fd;
    int scopes;  // SharedFileLock objects that hold it
    bool held;   // HoldSharedFile holds it
};
std::vector<HeldLock> g_locks;

std::string LockFileName(std::string_view path) { return std::string(path) + ".lock"; }

HeldLock* FindIdentity(unsigned long long device, unsigned long long inode) {
    for (HeldLock& l : g_locks)
        if (l.device == device && l.inode == inode) return &l;
    return nullptr;
}

HeldLock* Find(const std::string& lockFile) {
    struct stat st {};
    if (::stat(lockFile.c_str(), &st) != 0) return nullptr;
    return FindIdentity(st.st_dev, st.st_ino);
}

// The lock of the file, taken or counted; null when the caller goes on
// without it (logged at level 10).
HeldLock* Acquire(std::string_view path) {
    const std::string lockFile = LockFileName(path);
    if (HeldLock* held = Find(lockFile)) return held;
    int fd;
    do {
        fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    struct stat st {};
    if (fd < 0 || ::fstat(fd, &st) != 0) {
        LogF(10, "Lock file %s could not be had, errno %u: changed without the lock", lockFile.c_str(),
             static_cast<unsigned>(errno));
        if (fd >= 0) ::close(fd);
        return nullptr;
    }
    switch (LockWholeFile(fd)) {
        case LockOutcome::kLocked:
            g_locks.push_back({st.st_dev, st.st_ino, fd, 0, false});
            return &g_locks.back();
        case LockOutcome::kTimedOut:
            LogF(10, "%.*s stayed locked by another job: changed without the lock", static_cast<int>(path.size()),
                 path.data());
            break;
        case LockOutcome::kFailed:
            LogF(10, "Lock of %s failed, errno %u: changed without the lock", lockFile.c_str(),
                 static_cast<unsigned>(errno));
            break;
    }
    ::close(fd);
    return nullptr;
}

// Closes the lock files that nothing holds any more (closing drops the lock).
void CloseUnused() {
    for (auto it = g_locks.begin(); it != g_locks.end();) {
        if (it->scopes > 0 || it->held) {
            ++it;
            continue;
        }
        ::close(it->fd);
        it = g_locks.erase(it);
    }
}

}  // namespace

std::chrono::milliseconds FileLockWait() { return g_wait; }

void SetFileLockWaitForTests(std::chrono::milliseconds wait) {
    g_wait = wait.count() > 0 ? wait : kDefaultWait;
}

LockOutcome LockWholeFile(int fd) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, also beyond its present end
    const auto deadline = std::chrono::steady_clock::now() + g_wait;
    long pause = kFirstPauseNanoseconds;
    for (;;) {
        if (::fcntl(fd, F_SETLK, &lock) == 0) return LockOutcome::kLocked;
        if (errno == EINTR) continue;
        if (errno != EAGAIN && errno != EACCES) return LockOutcome::kFailed;
        if (std::chrono::steady_clock::now() >= deadline) return LockOutcome::kTimedOut;
        Pause(pause);
        pause = std::min(pause * 2, kLongestPauseNanoseconds);
    }
}

SharedFileLock::SharedFileLock(std::string_view path) {
    if (HeldLock* l = Acquire(path)) {
        ++l->scopes;
        device_ = l->device;
        inode_ = l->inode;
        held_ = true;
    }
}

SharedFileLock::~SharedFileLock() {
    if (!held_) return;
    if (HeldLock* l = FindIdentity(device_, inode_)) --l->scopes;
    CloseUnused();
}

bool HoldSharedFile(std::string_view path) {
    HeldLock* l = Acquire(path);
    if (l == nullptr) return false;
    l->held = true;
    return true;
}

void ReleaseSharedFile(std::string_view path) {
    if (HeldLock* l = Find(LockFileName(path))) l->held = false;
    CloseUnused();
}

bool SharedFileLocked(std::string_view path) { return Find(LockFileName(path)) != nullptr; }

void ReleaseAllSharedFiles() {
    for (HeldLock& l : g_locks) l.held = false;
    CloseUnused();
}

}  // namespace qor
