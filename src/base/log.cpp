#include "base/log.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/platform.h"

namespace qor {

namespace {

constexpr const char* kVersion = "10.01";
// A longer text is logged as an error that names it.
constexpr std::size_t kMaxLogText = 254;
// A log line is formatted into this many bytes (without its line feed), an
// ERROR.LOG line into this many.
constexpr std::size_t kMaxLogLine = 255;
constexpr std::size_t kMaxErrorLogLine = 765;

bool LineWritten(std::int32_t level) {
    return level == 10 || (BaseCommands().LogMode >= 0 && level <= BaseCommands().LogMode);
}

// With a stop at the end, lines up to level 50 are shown on the console too.
bool LineEchoed(std::int32_t level) { return BaseCommands().STOPPRGEND == 1 && level <= 50; }

// The log file and ERROR.LOG stay open while their paths stay the same: at a
// level above the default a job writes a great many lines, and opening and
// closing the files for each cost more than the line. Each line is one write
// of its own with its line feed, so that a reader (or another process
// appending to the same file: ERROR.LOG is shared by all jobs) never sees
// half a line.
struct OpenLogFile {
    int fd = -1;
    std::string path;
    void Close() {
        if (fd >= 0) ::close(fd);
        fd = -1;
        path.clear();
    }
    // Appends the line and its line feed; false when it could not be written.
    bool Append(const std::string& name, std::string_view line) {
        if (fd < 0 || path != name) {
            Close();
            const int opened = ::open(name.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (opened < 0) return false;  // the line is lost
            fd = opened;
            path = name;
        }
        char text[kMaxErrorLogLine + 1];
        const std::size_t n = std::min(line.size(), kMaxErrorLogLine);
        std::memcpy(text, line.data(), n);
        text[n] = '\n';
        if (WriteAllBytes(fd, text, n + 1)) return true;
        Close();  // a descriptor that failed is opened afresh for the next line
        return false;
    }
};
// The bounds of one job's log. A message is known by the place in the code
// that writes it.
struct PlaceKey {
    const char* file;
    std::uint32_t line;
    bool operator==(const PlaceKey&) const = default;
};
struct PlaceKeyHash {
    std::size_t operator()(const PlaceKey& k) const {
        return std::hash<const void*>()(k.file) ^ (static_cast<std::size_t>(k.line) * 0x9E3779B97F4A7C15ull);
    }
};
struct MessageCount {
    std::uint32_t written = 0;
    std::uint64_t leftOut = 0;
    std::int32_t level = 0;
    std::uint32_t order = 0;  // the count lines come in the order the messages first came
};
struct JobLogBounds {
    std::unordered_map<PlaceKey, MessageCount, PlaceKeyHash> messages;
    std::uint64_t bytes = 0;
    bool full = false;
    bool finishing = false;
};

// The log of the cycle that runs: the log file and ERROR.LOG, kept open from
// line to line while their paths stay the same, the bounds of what the cycle
// writes to them, and the calls up that name ERROR.LOG's path and the printer
// (registered at the cycle's start).
struct JobLog {
    OpenLogFile file;
    OpenLogFile errorFile;
    JobLogBounds bounds;
    LogHooks hooks;
};
JobLog g_log;

// Room the closing lines keep under kJobLogBytes: the line that says the log
// is full and the counts of the messages cut short.
constexpr std::uint64_t kClosingRoom = 16 * 1024;

// Whether a line of the place may be written under the bound of its message.
bool MessageMayWrite(const CodePlace& where, std::int32_t level) {
    if (g_log.bounds.finishing || BaseCommands().LogMode >= 100) return true;
    const PlaceKey key{where.file, where.line};
    auto [it, added] = g_log.bounds.messages.try_emplace(key);
    MessageCount& count = it->second;
    if (added) {
        count.level = level;
        count.order = static_cast<std::uint32_t>(g_log.bounds.messages.size());
    }
    if (count.written < kLinesOfOneMessage) {
        ++count.written;
        return true;
    }
    ++count.leftOut;
    return false;
}

// ctime's text of a second without its line end, and the clock in it (the
// word that holds the first ':', hh:mm:ss). The time is stamped on every log
// line and every page: each second is formatted once.
struct CtimeTexts {
    bool made = false;
    std::time_t second = 0;
    std::string text;
    std::string clock;
};

const CtimeTexts& CtimeText(std::time_t t) {
    static CtimeTexts texts;
    if (texts.made && texts.second == t) return texts;
    char buf[64] = {};
    ctime_r(&t, buf);
    std::string s(buf, strnlen(buf, 50));
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 32) s.pop_back();
    std::string clock;
    const std::size_t colon = s.find(':');
    if (colon != std::string::npos) {
        std::size_t b = s.rfind(' ', colon);
        b = (b == std::string::npos) ? 0 : b + 1;
        const std::size_t e = s.find(' ', colon);
        clock = s.substr(b, e == std::string::npos ? std::string::npos : e - b);
    }
    texts.made = true;
    texts.second = t;
    texts.text = std::move(s);
    texts.clock = std::move(clock);
    return texts;
}

// A directory and a file name in a path of 254 characters. Put together
// plainly when they fit (the path is asked for at every check of a file
// name); a longer one takes the formatting's rule: cut, and the cut logged.
std::string PathOf(const char* directory, const char* name) {
    std::string path(directory);
    path += name;
    if (path.size() < Text255::capacity()) return path;
    Text255 cut;
    cut.format("%s%s", directory, name);
    return cut.str();
}

std::string ErrorLogPathNow() {
    // Without the configuration's variables ERROR.LOG lies in the start-up
    // directory.
    Text255 path;
    if (g_log.hooks.errorLogPath != nullptr && g_log.hooks.errorLogPath(path)) return path.str();
    return PathOf(InitWorkingDirectory.c_str(), "ERROR.LOG");
}

std::string LogPathNow() {
    if (std::strchr(BaseCommands().LogFileName.c_str(), '/') != nullptr) return BaseCommands().LogFileName.str();
    return PathOf(WorkingDirectory.c_str(), BaseCommands().LogFileName.c_str());
}

// The ERROR.LOG line of a log line: the output, the printer (without the
// configuration's variables it has no name) and the time.
std::string ErrorLogLine(const char* logLine) {
    char printer[255] = {};
    const LogHooks& up = g_log.hooks;
    if (up.printerName == nullptr || !up.printerName(printer, sizeof printer)) std::strcpy(printer, "NULL");
    char line[kMaxErrorLogLine] = {};
    sprintf_s(line, sizeof line, "%s  OutFile:%s  Queue: %s", logLine, BaseCommands().OutputFileName.c_str(), printer);
    strcat_s(line, sizeof line, "  Time:");
    AddTimeToString(line, sizeof line, 0, 0);
    return line;
}

void WriteErrorLogLine(const std::string& line) {
    const std::string path = ErrorLogPathNow();
    // One more try on a descriptor opened afresh. The file is never made
    // anew: other jobs' lines are in it.
    if (!g_log.errorFile.Append(path, line)) g_log.errorFile.Append(path, line);
}

void NoteLogFull();

// Writes a log line, and for an error its ERROR.LOG line, while the job's log
// has room for both.
void WriteLine(const char* line, bool error) {
    const std::size_t logBytes = strnlen(line, kMaxLogLine) + 1;
    const std::string errorLine = error ? ErrorLogLine(line) : std::string();
    const std::uint64_t need = logBytes + (error ? errorLine.size() + 1 : 0);
    const std::uint64_t room = g_log.bounds.finishing ? kJobLogBytes : kJobLogBytes - kClosingRoom;
    if (g_log.bounds.bytes + need > room) {
        if (!g_log.bounds.full && !g_log.bounds.finishing) NoteLogFull();
        return;
    }
    g_log.bounds.bytes += need;
    g_log.file.Append(LogPathNow(), std::string_view(line, logBytes - 1));
    if (error) WriteErrorLogLine(errorLine);
}

// The text of a line at the level: time-stamped unless it is long.
void BuildLine(const std::string& text, char (&line)[kMaxLogLine]) {
    if (text.size() >= 240) {
        strcpy_s(line, sizeof line, text.c_str());
    } else {
        char stamp[64] = {};
        AddTimeToString(stamp, sizeof stamp, 0, 1);
        sprintf_s(line, sizeof line, "%s  %s", stamp, text.c_str());
    }
}

// The one line that tells that the job's log is full, from the room kept for
// the closing lines.
void NoteLogFull() {
    g_log.bounds.full = true;
    g_log.bounds.finishing = true;
    char line[kMaxLogLine] = {};
    BuildLine("LOG info: this job has logged 1 MB (log file and ERROR.LOG): its further lines are left out", line);
    WriteLine(line, true);
    g_log.bounds.finishing = false;
}

// The place of a message as the count line names it: the path from the
// source folder on.
std::string PlaceName(const char* file, std::uint32_t line) {
    std::string_view name(file);
    const std::size_t src = name.rfind("src/");
    if (src != std::string_view::npos) name.remove_prefix(src + 4);
    return std::string(name) + ":" + std::to_string(line);
}

}  // namespace

void SetLogHooks(const LogHooks& hooks) { g_log.hooks = hooks; }

namespace {

// Forced inline: DebugInLogFile runs on most steps of a job and should leave
// at once, whatever the optimiser makes of the other callers.
[[gnu::always_inline]] inline bool LineIdle(std::int32_t level, std::size_t longest) {
    if (WorkingDirectory.empty() || Commands == nullptr) return true;
    if (BaseCommands().LogFileName.empty()) {
        BaseCommands().LogMode = -1;
        BaseCommands().LogFileName = "log_file.txt";
    }
    if (BaseCommands().LogMode == -2) return true;
    // A job whose log is full only echoes.
    if (g_log.bounds.full && !g_log.bounds.finishing) return !LineEchoed(level);
    // A short text at a level that is neither written nor echoed: nothing to
    // do (a long one would become an error line).
    return longest <= kMaxLogText && !LineWritten(level) && !LineEchoed(level);
}

}  // namespace

bool LogLineIdle(std::int32_t level, std::size_t longest) { return LineIdle(level, longest); }

namespace {

// The line of a call that is not idle: kept out of DebugInLogFile, which most
// calls leave at once.
[[gnu::noinline]] void LogTheLine(std::string_view textIn, const LogLevelAt& at) {
    std::int32_t level = at.level;
    std::string text(textIn.substr(0, textIn.find('\0')));
    if (text.size() > kMaxLogText) {
        text = "LOG info: Logtext > MAX_STRING_LEN " + text.substr(0, 50);
        level = 10;
    }

    if (LineWritten(level) && !text.empty() && MessageMayWrite(at.where, level)) {
        char line[kMaxLogLine] = {};
        BuildLine(text, line);
        WriteLine(line, level == 10);
    }

    if (LineEchoed(level)) {
        ConsolePrint("%s\n", text.c_str());
    }
}

}  // namespace

void DebugInLogFile(std::string_view text, LogLevelAt at) {
    if (!LineIdle(at.level, text.size())) LogTheLine(text, at);
}

bool LogLevelActive(std::int32_t level) {
    if (WorkingDirectory.empty() || Commands == nullptr || BaseCommands().LogMode == -2) return false;
    // An empty log name puts the mode back to -1 before the line.
    if (BaseCommands().LogFileName.empty()) return level == 10 || LineEchoed(level);
    if (g_log.bounds.full && !g_log.bounds.finishing) return LineEchoed(level);
    return LineWritten(level) || LineEchoed(level);
}

void CloseLogFile() {
    g_log.file.Close();
    g_log.errorFile.Close();
}

void FinishJobLog() {
    g_log.bounds.finishing = true;
    if (!g_log.bounds.messages.empty() && !LogLineIdle(10, 0)) {
        std::vector<std::pair<PlaceKey, MessageCount>> cut;
        for (const auto& [key, count] : g_log.bounds.messages)
            if (count.leftOut > 0) cut.emplace_back(key, count);
        std::sort(cut.begin(), cut.end(), [](const auto& a, const auto& b) { return a.second.order < b.second.order; });
        for (const auto& [key, count] : cut) {
            LogF(count.level, "LOG info: %llu more lines of the message of %s left out",
                 static_cast<unsigned long long>(count.leftOut), PlaceName(key.file, key.line).c_str());
        }
    }
    CloseLogFile();
    g_log.bounds = JobLogBounds{};
}

std::string LogFilePath() {
    if (WorkingDirectory.empty() || Commands == nullptr || BaseCommands().LogFileName.empty()) return {};
    return LogPathNow();
}

std::string ErrorLogFilePath() {
    if (WorkingDirectory.empty() || Commands == nullptr) return {};
    return ErrorLogPathNow();
}

void LogF(LogLevelAt level, const char* fmt, ...) {
    // Without a working directory nothing is logged nor shown: the text need
    // not even be made.
    if (WorkingDirectory.empty() || Commands == nullptr) return;
    char buf[1024];
    std::va_list ap;
    va_start(ap, fmt);
    int n = std::vsnprintf(buf, sizeof buf, fmt, ap);
    va_end(ap);
    if (n < 0) return;
    DebugInLogFile(std::string_view(buf, std::strlen(buf)), level);
}


char* AddTimeToString(char* dst, std::size_t size, std::uint8_t dots, std::uint8_t clockOnly) {
    const WallTime now = CurrentTime();
    if (clockOnly == 0) strcat_s(dst, size, ".");
    const CtimeTexts& texts = CtimeText(now.seconds);
    if (dots == 1) {
        std::string text = texts.text;
        for (char& c : text)
            if (c == ':') c = '.';
        strcat_s(dst, size, text.c_str());
    } else if (clockOnly == 1) {
        // ":%04u" with the milliseconds.
        const unsigned ms = now.milliseconds % 10000;
        const char tail[6] = {':', static_cast<char>('0' + ms / 1000), static_cast<char>('0' + ms / 100 % 10),
                              static_cast<char>('0' + ms / 10 % 10), static_cast<char>('0' + ms % 10), '\0'};
        char clock[64];
        const std::size_t n = std::min(texts.clock.size(), sizeof clock - sizeof tail);
        std::memcpy(clock, texts.clock.data(), n);
        std::memcpy(clock + n, tail, sizeof tail);
        strcat_s(dst, size, clock);
    } else {
        strcat_s(dst, size, texts.text.c_str());
    }
    return dst;
}

int AddStringToLogFile(const char* file, const char* directory, const char* text) {
    Text255 path;
    path.format("%s%s", directory ? directory : "", file ? file : "");
    const char* from = text ? std::strchr(text, ' ') : nullptr;
    if (from == nullptr) from = text ? text : "";
    if (AddStringToFile(path.c_str(), from, 0, 1)) return 1;
    if (std::FILE* f = LJ_EraseFile(path.c_str())) {
        std::fclose(f);
        if (AddStringToFile(path.c_str(), from, 0, 1)) return 1;
    }
    DebugInLogFile("AddStringToLogFile failed", 10);
    return 0;
}

}  // namespace qor
