#include "base/platform.h"

#include <sys/time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "base/interrupt_cleanup.h"

namespace qor {

namespace {
WallTime SystemTime() {
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return WallTime{tv.tv_sec, static_cast<unsigned>(tv.tv_usec / 1000)};
}

// The clock (a test's own, or the system's) and where console lines go.
struct Platform {
    std::function<WallTime()> clock = SystemTime;
    bool jobOnStdout = false;
};
Platform g_platform;
}  // namespace

WallTime CurrentTime() { return g_platform.clock(); }

void SetClock(std::function<WallTime()> clock) { g_platform.clock = clock ? std::move(clock) : SystemTime; }

[[noreturn]] void ExitProcess(int code) {
    // An end in the middle of a job (memory ran out) leaves no unfinished
    // file behind, as a stop by a signal does not.
    CleanUpUnfinishedFiles();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void SetJobOnStandardOutput(bool on) { g_platform.jobOnStdout = on; }
bool JobOnStandardOutput() { return g_platform.jobOnStdout; }

void ConsolePrint(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::vfprintf(g_platform.jobOnStdout ? stderr : stdout, fmt, ap);
    va_end(ap);
}

void ConsoleFlush() { std::fflush(g_platform.jobOnStdout ? stderr : stdout); }

namespace {

// One write, so that the lines of jobs running at once never mix.
void OperatorLine(const char* prefix, const char* fmt, std::va_list ap) {
    std::string line = prefix;
    std::va_list count;
    va_copy(count, ap);
    const int n = std::vsnprintf(nullptr, 0, fmt, count);
    va_end(count);
    if (n > 0) {
        const std::size_t at = line.size();
        line.resize(at + static_cast<std::size_t>(n) + 1);
        std::vsnprintf(line.data() + at, static_cast<std::size_t>(n) + 1, fmt, ap);
        line.resize(at + static_cast<std::size_t>(n));
    }
    line += '\n';
    std::fflush(stderr);
    std::size_t done = 0;
    while (done < line.size()) {
        const ssize_t w = ::write(2, line.data() + done, line.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return;
        done += static_cast<std::size_t>(w);
    }
}

}  // namespace

void OperatorError(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    OperatorLine("ERROR: qor: ", fmt, ap);
    va_end(ap);
}

void OperatorWarning(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    OperatorLine("WARNING: qor: ", fmt, ap);
    va_end(ap);
}

void QueueStatusLine(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    OperatorLine("", fmt, ap);
    va_end(ap);
}

}  // namespace qor
