// The log: every subsystem records what it does and what went wrong here.
//
// Levels: 10 errors (also copied to "ERROR.LOG"), 11 and 20 notes, 50
// information, 98 and 100 to 103 traces, 200 one trace of the command language.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/bounded_text.h"

namespace qor {

// What the log needs from the configuration above it (registered by the job
// floor): the path of "ERROR.LOG" and the printer's name, each false while the
// configuration has none. Without them ERROR.LOG lies in the start-up
// directory and the printer is "NULL".
struct LogHooks {
    bool (*errorLogPath)(Text255& path) = nullptr;
    bool (*printerName)(char* out, std::size_t size) = nullptr;
};
void SetLogHooks(const LogHooks& hooks);

// What one job may log: the first kLinesOfOneMessage lines that one place in
// the code writes (below level 100; at 100 and above, asked-for tracing, every
// line), then one line at the job's end with the count of those left out; and
// at most kJobLogBytes over the log file and ERROR.LOG together. A job of
// unknown sequences would otherwise fill the disk.
inline constexpr std::uint32_t kLinesOfOneMessage = 100;
inline constexpr std::uint64_t kJobLogBytes = 1024 * 1024;

// The level of a line with the place in the code that writes it, which the
// bound of lines counts by (a place's text may carry the job's bytes).
// (The compiler's built-ins rather than std::source_location, which the
// clang of the fuzzing build lacks with this standard library.)
struct CodePlace {
    const char* file;
    std::uint32_t line;
};
struct LogLevelAt {
    LogLevelAt(std::int32_t value, const char* file = __builtin_FILE(), std::uint32_t line = __builtin_LINE())
        : level(value), where{file, line} {}
    std::int32_t level;
    CodePlace where;
};

// Logs the text at the level (see the log mode rules in the README).
void DebugInLogFile(std::string_view text, LogLevelAt level);
// Whether a line of the level and at most `longest` characters would be
// neither written nor echoed, so that a frequent line need not be formatted.
// Names the log as a line would when no name is set.
bool LogLineIdle(std::int32_t level, std::size_t longest);
// Whether a line of the level would be written or echoed: frequent trace
// lines are not even formatted otherwise.
bool LogLevelActive(std::int32_t level);
// printf-style convenience: formats, then logs like DebugInLogFile.
void LogF(LogLevelAt level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Closes the log file and ERROR.LOG, which stay open from line to line while
// their paths stay the same (the next line opens them again).
void CloseLogFile();
// The end of a job's log: the count of the lines each message had left out,
// the files closed, and the next job's bounds begun afresh.
void FinishJobLog();
// The log file's path as lines are written to it now, and ERROR.LOG's; empty
// without a working directory.
std::string LogFilePath();
std::string ErrorLogFilePath();
// Appends the current time to dst (see the time-stamp rules).
char* AddTimeToString(char* dst, std::size_t size, std::uint8_t dots, std::uint8_t clockOnly);
// Appends the text from its first blank on as a line to directory + file.
int AddStringToLogFile(const char* file, const char* directory, const char* text);

}  // namespace qor
