#include "base/interrupt_cleanup.h"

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

enum : sig_atomic_t { kFree = 0, kRemove = 1, kCutBack = 2 };

// A slot is filled first and marked last, and cleared by its mark first, so
// the handler never reads half a slot.
struct Slot {
    volatile sig_atomic_t kind = kFree;
    int fd = -1;
    off_t length = 0;
    char path[kPathRoom] = {};
};
Slot g_slots[kSlots];

// Async-signal-safe: reads the table, calls unlink and ftruncate.
void CleanUpSlots() {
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
}

void OnStopSignal(int signal) {
    CleanUpSlots();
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

int Note(sig_atomic_t kind, const char* path, int fd, off_t length) {
    for (int i = 0; i < kSlots; ++i) {
        Slot& s = g_slots[i];
        if (s.kind != kFree) continue;
        s.fd = fd;
        s.length = length;
        s.path[0] = '\0';
        if (path != nullptr) std::memcpy(s.path, path, std::strlen(path) + 1);
        std::atomic_signal_fence(std::memory_order_release);
        s.kind = kind;
        return i;
    }
    LogF(10, "More than %d unfinished files: %s is not removed if the job is stopped", kSlots,
         path != nullptr ? path : "a file being appended to");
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

void ForgetOnInterrupt(int& slot) {
    if (slot >= 0 && slot < kSlots) g_slots[slot].kind = kFree;
    slot = -1;
}

void CleanUpUnfinishedFiles() {
    const InterruptsDeferred deferred;
    CleanUpSlots();
    for (Slot& s : g_slots) s.kind = kFree;
}

InterruptsDeferred::InterruptsDeferred() {
    sigset_t stop;
    sigemptyset(&stop);
    for (int s : kStopSignals) sigaddset(&stop, s);
    blocked_ = ::sigprocmask(SIG_BLOCK, &stop, &previous_) == 0;
}

InterruptsDeferred::~InterruptsDeferred() {
    if (blocked_) ::sigprocmask(SIG_SETMASK, &previous_, nullptr);
}

}  // namespace qor
