#include "base/interrupt_cleanup.h"

#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "base/log.h"

namespace qor {

namespace {

constexpr int kStopSignals[] = {SIGTERM, SIGINT, SIGHUP};
constexpr int kSlots = 64;
constexpr std::size_t kPathRoom = 1024;

enum : sig_atomic_t { kFree = 0, kRemove = 1, kCutBack = 2, kStopGroup = 3 };

// How long a stopped program may take to end before its group is killed, in
// steps of kGroupWaitStep.
constexpr int kGroupWaitSteps = 100;
constexpr long kGroupWaitStepNs = 10'000'000;

// A slot is filled first and marked last, and cleared by its mark first, so
// the handler never reads half a slot.
struct Slot {
    volatile sig_atomic_t kind = kFree;
    int fd = -1;
    off_t length = 0;
    pid_t group = 0;
    char path[kPathRoom] = {};
};
Slot g_slots[kSlots];

sig_atomic_t KindOf(const Slot& s) {
    const sig_atomic_t kind = s.kind;
    std::atomic_signal_fence(std::memory_order_acquire);
    return kind;
}

// Async-signal-safe: the noted programs' groups get the signal, and each
// program is waited for (a moment at most, then its group is killed), so none
// reads a file after it is removed.
void StopGroups(int signal) {
    bool ended[kSlots] = {};
    bool any = false;
    for (int i = 0; i < kSlots; ++i) {
        if (KindOf(g_slots[i]) != kStopGroup) continue;
        ::kill(-g_slots[i].group, signal);
        ::kill(-g_slots[i].group, SIGCONT);  // a stopped group could not end
        any = true;
    }
    for (int step = 0; any; ++step) {
        any = false;
        for (int i = 0; i < kSlots; ++i) {
            if (KindOf(g_slots[i]) != kStopGroup || ended[i]) continue;
            const pid_t r = ::waitpid(g_slots[i].group, nullptr, WNOHANG);
            if (r == 0 || (r < 0 && errno == EINTR)) {
                if (step < kGroupWaitSteps) {
                    any = true;
                    continue;
                }
                ::kill(-g_slots[i].group, SIGKILL);
                while (::waitpid(g_slots[i].group, nullptr, 0) < 0 && errno == EINTR) {
                }
            }
            ended[i] = true;  // reaped, or not a child of this process
        }
        if (any) {
            const timespec pause{0, kGroupWaitStepNs};
            ::nanosleep(&pause, nullptr);
        }
    }
}

// Async-signal-safe: reads the table, stops the programs, then calls unlink
// and ftruncate.
void CleanUpSlots(int signal) {
    const int savedErrno = errno;
    StopGroups(signal);
    for (Slot& s : g_slots) {
        const sig_atomic_t kind = s.kind;
        std::atomic_signal_fence(std::memory_order_acquire);
        if (kind == kRemove) {
            ::unlink(s.path);
        } else if (kind == kCutBack) {
            while (::ftruncate(s.fd, s.length) != 0 && errno == EINTR) {
            }
        }
    }
    errno = savedErrno;
}

void OnStopSignal(int signal) {
    CleanUpSlots(signal);
    // The signal's own end: the default action, raised again with the signal
    // let through (it is held back while its handler runs).
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::sigprocmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);  // not reached
}

int Note(sig_atomic_t kind, const char* path, int fd, off_t length, pid_t group = 0) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_slots[i];
        if (s.kind != kFree) continue;
        s.fd = fd;
        s.length = length;
        s.group = group;
        s.path[0] = '\0';
        if (path != nullptr) std::memcpy(s.path, path, std::strlen(path) + 1);
        std::atomic_signal_fence(std::memory_order_release);
        s.kind = kind;
        return i;
    }
    if (kind == kStopGroup) {
        LogF(10, "More than %d unfinished files: program %d is not stopped if the job is stopped", kSlots,
             static_cast<int>(group));
    } else {
        LogF(10, "More than %d unfinished files: %s is not removed if the job is stopped", kSlots,
             path != nullptr ? path : "a file being appended to");
    }
    return -1;
}

}  // namespace

void InstallInterruptCleanup() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    struct sigaction action {};
    action.sa_handler = &OnStopSignal;
    sigemptyset(&action.sa_mask);
    // One cleanup at a time: the other stop signals wait for it.
    for (int s : kStopSignals) sigaddset(&action.sa_mask, s);
    for (int s : kStopSignals) {
        struct sigaction previous {};
        // A signal the caller chose to ignore (nohup) stays ignored.
        if (::sigaction(s, nullptr, &previous) == 0 && previous.sa_handler == SIG_IGN) continue;
        ::sigaction(s, &action, nullptr);
    }
    // A write beyond the file-size limit fails (EFBIG) and is handled as a
    // failed write, instead of ending the process with nothing cleaned up.
    ::signal(SIGXFSZ, SIG_IGN);
}

int RemoveOnInterrupt(const char* path) {
    if (path == nullptr || path[0] == '\0') return -1;
    if (std::strlen(path) >= kPathRoom) {
        LogF(10, "Path too long to note: %.200s is not removed if the job is stopped", path);
        return -1;
    }
    return Note(kRemove, path, -1, 0);
}

int CutBackOnInterrupt(int fd, off_t length) {
    if (fd < 0 || length < 0) return -1;
    return Note(kCutBack, nullptr, fd, length);
}

int StopGroupOnInterrupt(pid_t group) {
    if (group <= 0) return -1;
    return Note(kStopGroup, nullptr, -1, 0, group);
}

void ForgetOnInterrupt(int& slot) {
    if (slot >= 0 && slot < kSlots) g_slots[slot].kind = kFree;
    slot = -1;
}

void CleanUpUnfinishedFiles() {
    const InterruptsDeferred deferred;
    CleanUpSlots(SIGTERM);
    for (Slot& s : g_slots) s.kind = kFree;
}

InterruptsDeferred::InterruptsDeferred() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int s : kStopSignals) sigaddset(&stop, s);
    blocked_ = ::sigprocmask(SIG_BLOCK, &stop, &previous_) == 0;
}

void InterruptsDeferred::RestoreInChild() const {
    for (int s : kStopSignals) {
        struct sigaction current {};
        if (::sigaction(s, nullptr, &current) != 0 || current.sa_handler != &OnStopSignal) continue;
        struct sigaction defaultAction {};
        defaultAction.sa_handler = SIG_DFL;
        sigemptyset(&defaultAction.sa_mask);
        ::sigaction(s, &defaultAction, nullptr);
    }
    if (blocked_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

InterruptsDeferred::~InterruptsDeferred() {
    if (blocked_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace qor
