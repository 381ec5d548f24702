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
#include "config/variables.h"

namespace qor {

namespace {

constexpr const char* kVersion = "10.01";

std::string CtimeText(std::time_t t) {
    char buf[64] = {};
    ctime_r(&t, buf);
    std::string s(buf, strnlen(buf, 50));
    while (!s.empty() && static_cast<unsigned char>(s.back()) < 32) s.pop_back();
    return s;
}

void WriteErrorLogLine(const char* logLine) {
    Text255 path;
    if (GetPtrToVariable("#QOR_STARTUPFORMS_PATH#", 5) != nullptr) {
        path.format("#QOR_STARTUPFORMS_PATH#%s", "ERROR.LOG");
        ReplaceVariablesInFileName(path.data(), static_cast<std::uint32_t>(path.capacity()));
    } else {
        // Before the job driver names the start-up directory, the literal
        // variable name would become a stray file in the current directory.
        path.format("%s%s", InitWorkingDirectory.c_str(), "ERROR.LOG");
    }
    char printer[255] = {};
    if (GetPtrToVariable("#PRINTERNAME#", 5) != nullptr) {
        GetVariable("#PRINTERNAME#", printer, sizeof printer);
    } else {
        std::strcpy(printer, "NULL");
    }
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

void SetNewLogMode(const char* mode) {
    if (WorkingDirectory.empty() || Commands == nullptr || mode == nullptr) return;
    const std::int32_t old = BaseCommands().LogMode;
    BaseCommands().LogMode = static_cast<std::int32_t>(std::atol(mode));
    if (old < 0 && BaseCommands().LogMode >= 0) {
        if (std::strchr(BaseCommands().LogFileName.c_str(), '/') == nullptr) {
            Text255 full;
            full.format("%s%s", WorkingDirectory.c_str(), BaseCommands().LogFileName.c_str());
            BaseCommands().LogFileName = full.c_str();
        }
        char expanded[255];
        strcpy_s(expanded, sizeof expanded, BaseCommands().LogFileName.c_str());
        ReplaceVariablesInFileName(expanded, sizeof expanded);
        if (std::FILE* f = LJ_EraseFile(expanded)) {
            std::fclose(f);
            AddChangeVariable(0, "#VAR_LASTLOGFILENAME#", expanded, 5, 0);
        } else {
            BaseCommands().LogMode = -1;
        }
    }
    if (!BaseCommands().CommandLineArguments.empty()) {
        DebugInLogFile("Command Line Arguments:", 50);
        std::string_view args = BaseCommands().CommandLineArguments;
        for (std::size_t i = 0; i < args.size(); i += 235) DebugInLogFile(args.substr(i, 235), 50);
    }
    LogF(50, "Software Version %s  LogMode %s", kVersion, mode);
    LogF(50, "WorkingDir %s", WorkingDirectory.c_str());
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
