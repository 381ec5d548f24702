#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "base/log.h"
#include "base/platform.h"

namespace qor {

namespace {

using Clock = std::chrono::steady_clock;

constexpr std::chrono::milliseconds kDefaultWait = std::chrono::minutes(10);
// A wait this long is no longer a moment's queueing: the operator is told.
constexpr std::chrono::seconds kSayWaitingAfter{2};

// The pause between two tries starts short, so that jobs that queue for a
// file each wait about as long as the one before them needs, and grows to a
// tenth of a second, so that a long wait costs next to nothing.
constexpr long kFirstPauseNanoseconds = 2L * 1000 * 1000;
constexpr long kLongestPauseNanoseconds = 100L * 1000 * 1000;

// The bound of all waits: ten minutes, or fewer milliseconds from the
// environment, so that tests of whole jobs need not wait that long.
std::chrono::milliseconds WaitFromEnvironment() {
    const char* text = std::getenv("QOR_LOCK_WAIT_MS");
    if (text == nullptr || text[0] < '0' || text[0] > '9') return kDefaultWait;
    char* end = nullptr;
    errno = 0;
    const long long ms = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != '\0' || ms <= 0 || ms >= kDefaultWait.count()) return kDefaultWait;
    return std::chrono::milliseconds(ms);
}

// The waits of the job that runs: their bound (read from the environment at
// the first need), what the job has waited for locks so far, and the files
// whose wait was said on standard error (once each per job).
struct LockWaits {
    std::optional<std::chrono::milliseconds> bound;
    Clock::duration waited{};
    std::vector<std::string> said;
};
// One lock file this process holds locked, with the file it guards.
struct HeldLock {
    std::string path;  // the guarded file as first asked for
    unsigned long long device;
    unsigned long long inode;
    int fd;
    // The guarded file itself, locked as an open file, or -1.
    int fileFd;
    unsigned long long fileDevice;
    unsigned long long fileInode;
    int scopes;  // SharedFileLock objects that hold it
    bool held;   // HoldSharedFile holds it
};

// The lock files this process holds and the waits of the job that runs.
struct Locks {
    std::vector<HeldLock> held;
    LockWaits waits;
};
Locks g_locks;

void Pause(long nanoseconds) {
    struct timespec left {0, nanoseconds};
    while (::nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

void SayWaiting(std::string_view name) {
    const std::string file(name);
    if (std::find(g_locks.waits.said.begin(), g_locks.waits.said.end(), file) != g_locks.waits.said.end()) return;
    g_locks.waits.said.push_back(file);
    LogF(50, "Waiting for %s, locked by another job", file.c_str());
    OperatorWarning("waiting for %s, locked by another job", file.c_str());
}

// The job has waited as long as it may: changing the file without the lock
// could lose another job's update, so the job ends instead.
[[noreturn]] void WaitRanOut(std::string_view name) {
    const std::string file(name);
    const double seconds = std::chrono::duration<double>(g_locks.waits.waited).count();
    LogF(10, "%s stayed locked by another job: the job ends after waiting %.1f s for locks", file.c_str(), seconds);
    OperatorError("%s stayed locked by another job; the job waited %.1f s for locks in all and ends (exit code %d)",
                  file.c_str(), seconds, kExitJobFailed);
    ExitProcess(kExitJobFailed);
}

// Tries the lock (command F_SETLK, or F_OFD_SETLK for a lock of the open
// file) until it is had, counting the time against the job's bound.
LockOutcome LockLoop(int fd, std::string_view name, int command = F_SETLK) {
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;  // the whole file, also beyond its present end
    lock.l_pid = 0;
    const Clock::time_point start = Clock::now();
    const Clock::duration before = g_locks.waits.waited;
    long pause = kFirstPauseNanoseconds;
    bool said = false;
    for (;;) {
        const int result = ::fcntl(fd, command, &lock);
        const int error = errno;
        const Clock::duration waited = Clock::now() - start;
        g_locks.waits.waited = before + waited;
        if (result == 0) return LockOutcome::kLocked;
        if (error == EINTR) continue;
        if (error != EAGAIN && error != EACCES) {
            errno = error;
            return LockOutcome::kFailed;
        }
        if (!said && waited >= kSayWaitingAfter) {
            SayWaiting(name);
            said = true;
        }
        if (g_locks.waits.waited >= FileLockWait()) WaitRanOut(name);
        Pause(pause);
        pause = std::min(pause * 2, kLongestPauseNanoseconds);
    }
}


std::string LockFileName(std::string_view path) { return std::string(path) + ".lock"; }

HeldLock* FindIdentity(unsigned long long device, unsigned long long inode) {
    for (HeldLock& l : g_locks.held)
        if (l.device == device && l.inode == inode) return &l;
    return nullptr;
}

// The lock this process holds for the file: found by its lock file, by the
// file itself (another name of it) or, when another job removed the lock
// file meanwhile, by the name asked for.
HeldLock* Find(std::string_view path) {
    struct stat st {};
    if (::stat(LockFileName(path).c_str(), &st) == 0)
        if (HeldLock* l = FindIdentity(st.st_dev, st.st_ino)) return l;
    if (::stat(std::string(path).c_str(), &st) == 0)
        for (HeldLock& l : g_locks.held)
            if (l.fileFd >= 0 && l.fileDevice == st.st_dev && l.fileInode == st.st_ino) return &l;
    for (HeldLock& l : g_locks.held)
        if (l.path == path) return &l;
    return nullptr;
}

// Whether the name still leads to the file that is open: a lock file removed
// (and perhaps made anew by another job) while this job waited for it is not
// the lock of the file any more, nor is a file replaced meanwhile the file.
bool StillUnderName(const std::string& name, const struct stat& open) {
    struct stat now {};
    return ::stat(name.c_str(), &now) == 0 && now.st_dev == open.st_dev && now.st_ino == open.st_ino;
}

// The guarded file itself, when it is a plain file this job may write, locked
// as an open file (a lock that closing another descriptor of the file does
// not drop), after the lock file: a job that made a new lock file while
// another job, whose lock file was removed, still changes the file waits here
// for it. -1 when there is no such file or the system has no such locks: the
// lock file alone guards it then.
int LockGuardedFile(const std::string& path, struct stat* st) {
    for (;;) {
        if (::lstat(path.c_str(), st) != 0 || !S_ISREG(st->st_mode)) return -1;
        const int fd = ::open(path.c_str(), O_RDWR | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) return -1;
        if (::fstat(fd, st) != 0 || !S_ISREG(st->st_mode) || LockLoop(fd, path, F_OFD_SETLK) != LockOutcome::kLocked) {
            ::close(fd);
            return -1;
        }
        if (StillUnderName(path, *st)) return fd;
        ::close(fd);  // replaced while this job waited: the new file is the one
    }
}

int OpenLockFile(const std::string& lockFile) {
    int fd;
    do {
        fd = ::open(lockFile.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
    } while (fd < 0 && errno == EINTR);
    return fd;
}

// The lock of the file, taken or counted; null when the caller goes on
// without it (said on standard error).
HeldLock* Acquire(std::string_view path) {
    const std::string lockFile = LockFileName(path);
    if (HeldLock* held = Find(path)) return held;
    for (;;) {
        const int fd = OpenLockFile(lockFile);
        struct stat st {};
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            const int error = errno;
            if (fd >= 0) ::close(fd);
            WarnLockUnavailable(lockFile, error, "changed without the lock");
            return nullptr;
        }
        if (LockLoop(fd, path) == LockOutcome::kFailed) {
            const int error = errno;
            ::close(fd);
            WarnLockUnavailable(lockFile, error, "changed without the lock");
            return nullptr;
        }
        if (StillUnderName(lockFile, st)) {
            struct stat file {};
            const int fileFd = LockGuardedFile(std::string(path), &file);
            g_locks.held.push_back(
                {std::string(path), st.st_dev, st.st_ino, fd, fileFd, file.st_dev, file.st_ino, 0, false});
            return &g_locks.held.back();
        }
        LogF(50, "Lock file %s was removed while waiting for it: locked again", lockFile.c_str());
        ::close(fd);
    }
}

// Closes the lock files that nothing holds any more (closing drops the lock).
void CloseUnused() {
    for (auto it = g_locks.held.begin(); it != g_locks.held.end();) {
        if (it->scopes > 0 || it->held) {
            ++it;
            continue;
        }
        if (it->fileFd >= 0) ::close(it->fileFd);
        ::close(it->fd);
        it = g_locks.held.erase(it);
    }
}

}  // namespace

std::chrono::milliseconds FileLockWait() {
    if (!g_locks.waits.bound) g_locks.waits.bound = WaitFromEnvironment();
    return *g_locks.waits.bound;
}

void SetFileLockWait(std::chrono::milliseconds wait) {
    g_locks.waits.bound = wait.count() > 0 ? wait : WaitFromEnvironment();
    ForgetLockWaits();
}

void ForgetLockWaits() {
    g_locks.waits.waited = Clock::duration::zero();
    g_locks.waits.said.clear();
}

LockOutcome LockWholeFile(int fd, std::string_view name) { return LockLoop(fd, name); }

void WarnLockUnavailable(std::string_view file, int error, std::string_view instead) {
    const std::string name(file);
    const std::string what(instead);
    LogF(10, "Lock of %s could not be had, errno %u: %s", name.c_str(), static_cast<unsigned>(error), what.c_str());
    OperatorWarning("cannot lock %s (%s): %s", name.c_str(), std::strerror(error), what.c_str());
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
    if (HeldLock* l = Find(path)) l->held = false;
    CloseUnused();
}

bool SharedFileLocked(std::string_view path) { return Find(path) != nullptr; }

void ReleaseAllSharedFiles() {
    for (HeldLock& l : g_locks.held) l.held = false;
    CloseUnused();
}

}  // namespace qor
