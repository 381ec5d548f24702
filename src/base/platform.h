// The few process services that tests need to control: the clock, the process
// exit and where console messages go.
#pragma once

#include <cstdint>
#include <ctime>
#include <functional>

namespace qor {

struct WallTime {
    std::time_t seconds = 0;
    unsigned milliseconds = 0;
};

// The wall clock. Every date, time stamp and unique name reads it here.
WallTime CurrentTime();
// Replaces the clock that CurrentTime reads, for a run that must not depend
// on the time (tests, fuzz targets); an empty function restores the system's.
void SetClock(std::function<WallTime()> clock);

#if defined(__x86_64__) && defined(__GNUC__)
// Whether the processor has AVX2, for the scans that look at 32 or 64 bytes
// a step; asked once.
inline bool ProcessorHasAvx2() {
    static const bool avx2 = __builtin_cpu_supports("avx2") != 0;
    return avx2;
}
#endif

// Exit code of a job that failed after it started: the output could not be
// written or the input could not be read. A lost job must not look like success.
constexpr int kExitJobFailed = 30;
// Exit code of a job lost to a configuration that keeps restarting the cycle.
constexpr int kExitRestartLoop = 31;

// Ends the process with the given code after flushing the standard streams.
// The shell sees only the low 8 bits (4711 arrives as 103).
[[noreturn]] void ExitProcess(int code);

// Console messages go to standard output, except while the job itself is
// written to standard output: then they go to standard error.
void SetJobOnStandardOutput(bool on);
bool JobOnStandardOutput();
void ConsolePrint(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void ConsoleFlush();

// A line for whoever runs qor: a print queue logs only the lines of standard
// error that begin with "ERROR:" or "WARNING:". Always on standard error
// (never among the job's bytes), "ERROR: qor: " or "WARNING: qor: " before
// the text, the line written in one piece. A warning says the job goes on.
void OperatorError(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void OperatorWarning(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
// A line that a print queue reads as it stands ("PAGE: total 3"), on standard
// error in one piece, without a prefix.
void QueueStatusLine(const char* fmt, ...) __attribute__((format(printf, 1, 2)));

}  // namespace qor
