#include "base/log.h"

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

std::string CtimeText(std::time_t t) {
    char buf[64] = {};
    ctime_r(&t, buf);
    std::string s(buf, strnlen(buf, 50));
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 32) s.pop_back();
    return s;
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

void DebugInLogFile(std::string_view textIn, std::int32_t level) {
    if (WorkingDirectory.empty() || Commands == nullptr) return;
    if (BaseCommands().LogFileName.empty()) {
        BaseCommands().LogMode = -1;
        BaseCommands().LogFileName = "log_file.txt";
    }
    if (BaseCommands().LogMode == -2) return;

    std::string text(textIn.substr(0, textIn.find('\0')));
    if (text.size() > 254) {
        text = "LOG info: Logtext > MAX_STRING_LEN " + text.substr(0, 50);
        level = 10;
    }

    const bool write = level == 10 || (BaseCommands().LogMode >= 0 && level <= BaseCommands().LogMode);
    if (write && !text.empty()) {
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
        AddStringToFile(file.c_str(), line, 0, 1);
        if (level == 10) WriteErrorLogLine(line);
    }

    if (BaseCommands().STOPPRGEND == 1 && level <= 50) {
        ConsolePrint("%s\n", text.c_str());
    }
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
    std::string text = CtimeText(now.seconds);
    if (dots == 1) {
        for (char& c : text)
            if (c == ':') c = '.';
        strcat_s(dst, size, text.c_str());
    } else if (clockOnly == 1) {
        // The word that holds the first ':' is the clock (hh:mm:ss).
        std::size_t colon = text.find(':');
        std::string clock;
        if (colon != std::string::npos) {
            std::size_t b = text.rfind(' ', colon);
            b = (b == std::string::npos) ? 0 : b + 1;
            std::size_t e = text.find(' ', colon);
            clock = text.substr(b, e == std::string::npos ? std::string::npos : e - b);
        }
        char ms[16];
        std::snprintf(ms, sizeof ms, ":%04u", now.milliseconds % 10000);
        clock += ms;
        strcat_s(dst, size, clock.c_str());
    } else {
        strcat_s(dst, size, text.c_str());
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
