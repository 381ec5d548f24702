// The log: every subsystem records what it does and what went wrong here.
//
// Levels: 10 errors (also copied to "ERROR.LOG"), 11 and 20 notes, 50
// information, 98 and 100 to 103 traces, 200 one trace of the command language.
#pragma once

#include <cstddef>
#include <cstdint>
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

// Logs the text at the level (see the log mode rules in the README).
void DebugInLogFile(std::string_view text, std::int32_t level);
// Whether a line of the level and at most `longest` characters would be
// neither written nor echoed, so that a frequent line need not be formatted.
// Names the log as a line would when no name is set.
bool LogLineIdle(std::int32_t level, std::size_t longest);
// Whether a line of the level would be written or echoed: frequent trace
// lines are not even formatted otherwise.
bool LogLevelActive(std::int32_t level);
// printf-style convenience: formats, then logs like DebugInLogFile.
void LogF(std::int32_t level, const char* fmt, ...) __attribute__((format(printf, 2, 3)));
// Closes the log file, which stays open from line to line while its path
// stays the same (the end of a cycle; the next line opens it again).
void CloseLogFile();
// Appends the current time to dst (see the time-stamp rules).
char* AddTimeToString(char* dst, std::size_t size, std::uint8_t dots, std::uint8_t clockOnly);
// Appends the text from its first blank on as a line to directory + file.
int AddStringToLogFile(const char* file, const char* directory, const char* text);

}  // namespace qor
