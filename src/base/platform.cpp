#include "base/platform.h"

#include <sys/time.h>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#include "base/interrupt_cleanup.h"

namespace qor {

namespace {
std::function<WallTime()> g_testClock;
bool g_jobOnStdout = false;
}  // namespace

WallTime CurrentTime() {
    if (g_testClock) return g_testClock();
    timeval tv{};
    gettimeofday(&tv, nullptr);
    return WallTime{tv.tv_sec, static_cast<unsigned>(tv.tv_usec / 1000)};
}

void SetClockForTests(std::function<WallTime()> clock) { g_testClock = std::move(clock); }

[[noreturn]] void ExitProcess(int code) {
    // An end in the middle of a job (memory ran out) leaves no unfinished
    // file behind, as a stop by a signal does not.
    CleanUpUnfinishedFiles();
    std::fflush(stdout);
    std::fflush(stderr);
    std::exit(code);
}

void SetJobOnStandardOutput(bool on) { g_jobOnStdout = on; }
bool JobOnStandardOutput() { return g_jobOnStdout; }

void ConsolePrint(const char* fmt, ...) {
    std::va_list ap;
    va_start(ap, fmt);
    std::vfprintf(g_jobOnStdout ? stderr : stdout, fmt, ap);
    va_end(ap);
}

void ConsoleFlush() { std::fflush(g_jobOnStdout ? stderr : stdout); }

}  // namespace qor
