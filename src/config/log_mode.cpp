#include "config/log_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "config/variables.h"

namespace qor {

void SetNewLogMode(const char* mode) {
    if (WorkingDirectory.empty() || Commands == nullptr || mode == nullptr) return;
    const std::int32_t old = LogMode();
    LogMode() = static_cast<std::int32_t>(std::atol(mode));
    if (old < 0 && LogMode() >= 0) {
        if (std::strchr(LogFileName().c_str(), '/') == nullptr) {
            Text255 full;
            full.format("%s%s", WorkingDirectory.c_str(), LogFileName().c_str());
            LogFileName() = full.c_str();
        }
        char expanded[255];
        strcpy_s(expanded, sizeof expanded, LogFileName().c_str());
        ReplaceVariablesInFileName(expanded, sizeof expanded);
        CloseLogFile();  // the file starts afresh: the next line opens it again
        if (std::FILE* f = LJ_EraseFile(expanded)) {
            std::fclose(f);
            AddChangeVariable(0, "#VAR_LASTLOGFILENAME#", expanded, 5, 0);
        } else {
            LogMode() = -1;
        }
    }
    if (!CommandLineArguments().empty()) {
        DebugInLogFile("Command Line Arguments:", 50);
        std::string_view args = CommandLineArguments();
        for (std::size_t i = 0; i < args.size(); i += 235) DebugInLogFile(args.substr(i, 235), 50);
    }
    LogF(50, "Software Version %s  LogMode %s", kProgramVersion, mode);
    LogF(50, "WorkingDir %s", WorkingDirectory.c_str());
}

bool ErrorLogPathFromVariables(Text255& path) {
    if (GetPtrToVariable("#QOR_STARTUPFORMS_PATH#", 5) == nullptr) return false;
    path.format("#QOR_STARTUPFORMS_PATH#%s", "ERROR.LOG");
    ReplaceVariablesInFileName(path.data(), static_cast<std::uint32_t>(path.capacity()));
    return true;
}

bool PrinterNameFromVariables(char* out, std::size_t size) {
    if (GetPtrToVariable("#PRINTERNAME#", 5) == nullptr) return false;
    GetVariable("#PRINTERNAME#", out, size);
    return true;
}

}  // namespace qor
