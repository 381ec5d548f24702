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
// A log line is formatted into this many bytes (without its line feed).
constexpr std::size_t kMaxLogLine = 255;

bool LineWritten(std::int32_t level) {
    return level == 10 || (BaseCommands().LogMode >= 0 && level <= BaseCommands().LogMode);
}

// With a stop at the end, lines up to level 50 are shown on the console too.
bool LineEchoed(std::int32_t level) { return BaseCommands().STOPPRGEND == 1 && level <= 50; }

// The log file stays open while its path stays the same: at a level above the
// default a job writes a great many lines, and opening and closing the file
// for each cost more than the line. Each line is one write of its own with
// its line feed, so that a reader (or another process appending to the same
// file) never sees half a line.
struct OpenLogFile {
    int fd = -1;
    std::string path;
};
OpenLogFile openLog;

void AppendLogLine(const char* path, const char* line) {
    if (openLog.fd < 0 || openLog.path != path) {
        CloseLogFile();
        const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return;  // the line is lost
        openLog.fd = fd;
        openLog.path = path;
    }
    char text[kMaxLogLine + 1];
    const std::size_t n = strnlen(line, kMaxLogLine);
    std::memcpy(text, line, n);
    text[n] = '\n';
    // A descriptor that failed is opened afresh for the next line.
    if (!WriteAllBytes(openLog.fd, text, n + 1)) CloseLogFile();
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

LogHooks g_hooks;

void WriteErrorLogLine(const char* logLine) {
    // Without the configuration's variables ERROR.LOG lies in the start-up
    // directory, and the printer has no name.
    Text255 path;
    if (g_hooks.errorLogPath == nullptr || !g_hooks.errorLogPath(path))
        path.format("%s%s", InitWorkingDirectory.c_str(), "ERROR.LOG");
    char printer[255] = {};
    if (g_hooks.printerName == nullptr || !g_hooks.printerName(printer, sizeof printer)) std::strcpy(printer, "NULL");
    char line[765] = {};
    sprintf_s(line, sizeof line, "%s  OutFile:%s  Queue: %s", logLine, BaseCommands().OutputFileName.c_str(), printer);
    strcat_s(line, sizeof line, "  Time:");
    AddTimeToString(line, sizeof line, 0, 0);
    if (!AddStringToFile(path.c_str(), line, 0, 1)) {
        if (std::FILE* f = LJ_EraseFile(path.c_str())) {
            std::fclose(f);
            AddStringToFile(path.c_str(), line, 0, 1);
        }
    }
}

}  // namespace

void SetLogHooks(const LogHooks& hooks) { g_hooks = hooks; }

bool LogLineIdle(std::int32_t level, std::size_t longest) {
    if (WorkingDirectory.empty() || Commands == nullptr) return true;
    if (BaseCommands().LogFileName.empty()) {
        BaseCommands().LogMode = -1;
        BaseCommands().LogFileName = "log_file.txt";
    }
    if (BaseCommands().LogMode == -2) return true;
    // A short text at a level that is neither written nor echoed: nothing to
    // do (a long one would become an error line).
    return longest <= kMaxLogText && !LineWritten(level) && !LineEchoed(level);
}

void DebugInLogFile(std::string_view textIn, std::int32_t level) {
    if (LogLineIdle(level, textIn.size())) return;

    std::string text(textIn.substr(0, textIn.find('\0')));
    if (text.size() > kMaxLogText) {
        text = "LOG info: Logtext > MAX_STRING_LEN " + text.substr(0, 50);
        level = 10;
    }

    if (LineWritten(level) && !text.empty()) {
        char line[255] = {};
        if (text.size() >= 240) {
            strcpy_s(line, sizeof line, text.c_str());
        } else {
            char stamp[64] = {};
            AddTimeToString(stamp, sizeof stamp, 0, 1);
            sprintf_s(line, sizeof line, "%s  %s", stamp, text.c_str());
        }
        Text255 file;
        if (std::strchr(BaseCommands().LogFileName.c_str(), '/') != nullptr) {
            file = BaseCommands().LogFileName.c_str();
        } else {
            file.format("%s%s", WorkingDirectory.c_str(), BaseCommands().LogFileName.c_str());
        }
        AppendLogLine(file.c_str(), line);
        if (level == 10) WriteErrorLogLine(line);
    }

    if (LineEchoed(level)) {
        ConsolePrint("%s\n", text.c_str());
    }
}

bool LogLevelActive(std::int32_t level) {
    if (WorkingDirectory.empty() || Commands == nullptr || BaseCommands().LogMode == -2) return false;
    // An empty log name puts the mode back to -1 before the line.
    if (BaseCommands().LogFileName.empty()) return level == 10 || LineEchoed(level);
    return LineWritten(level) || LineEchoed(level);
}

void CloseLogFile() {
    if (openLog.fd >= 0) ::close(openLog.fd);
    openLog.fd = -1;
    openLog.path.clear();
}

void LogF(std::int32_t level, const char* fmt, ...) {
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
