#include "config/log_mode.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variable_records.h"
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

namespace {

constexpr char kDirectoryName[] = "#QOR_STARTUPFORMS_PATH#";
constexpr char kErrorLogFile[] = "ERROR.LOG";

// That the list held no record of the printer's name when last asked: every
// error line asks, and without a name each question walked the whole list.
// It holds while no name is added, removed or renamed and the record of the
// cycle stands.
struct KeptPrinterNameAbsence {
    bool absent = false;
    std::uint32_t stamp = 0;
    const void* commands = nullptr;
};

// ERROR.LOG's path as the last substitution made it, and what it was made of,
// and whether the printer's name was missing. Every error line asks for both,
// and the substitution walks the whole list of variables for every name it
// looks for: a job that logs an error every few bytes spent a good part of its
// time there.
struct KeptErrorLogName {
    bool valid = false;
    std::uint32_t stamp = 0;
    const void* commands = nullptr;
    const SearchEntity* directory = nullptr;
    std::string value;
    bool fromOutside = false;
    char illegal = '\0';
    Text255 path;
    KeptPrinterNameAbsence printer;
};
KeptErrorLogName g_keptErrorLogName;

// Whether a kind-5 name other than the directory's occurs in the text.
bool OtherNameIn(std::string_view text, const SearchEntity* directory, bool countDirectory) {
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next) {
        if (e->Kind != kKindVariable || e->SearchItem.empty() || (e == directory && !countDirectory)) continue;
        if (text.find(std::string_view(e->SearchItem)) != std::string_view::npos) return true;
    }
    return false;
}

// The substitution of "#QOR_STARTUPFORMS_PATH#ERROR.LOG" comes down to one
// plain replacement by the directory's record when that is the only name in
// it, and no name occurs in the value with the file name behind it (nor across
// the two); the result then follows from the value, its origin and the
// illegal file-name character alone, while the list's names stand.
bool OnePlainReplacement(const SearchEntity* directory, std::string_view value, std::size_t capacity) {
    if (std::string_view(directory->SearchItem) != kDirectoryName) return false;
    if (value.size() + sizeof kErrorLogFile - 1 >= capacity) return false;
    std::string name(kDirectoryName);
    name += kErrorLogFile;
    if (OtherNameIn(name, directory, false)) return false;
    std::string replaced(value);
    replaced += kErrorLogFile;
    return !OtherNameIn(replaced, directory, true);
}

}  // namespace

bool ErrorLogPathFromVariables(Text255& path) {
    const char* directoryValue = GetPtrToVariable(kDirectoryName, 5);
    if (directoryValue == nullptr) return false;
    // The record the look-up found (and moved to the front) is the one the
    // substitution meets first.
    const SearchEntity* directory = ConfigCommands().SearchList;
    KeptErrorLogName& kept = g_keptErrorLogName;
    // The substitution's trace line: when it would be written the full path
    // is taken, so the log stays the same; so it is while the log has no
    // name, which the substitution gives it.
    const bool traced = BaseCommands().LogFileName.empty() || LogLevelActive(101);
    if (!traced && kept.valid && kept.commands == static_cast<const void*>(Commands) && kept.directory == directory &&
        directoryValue == directory->StoredWord && kept.fromOutside == (directory->FromOutside != 0) &&
        kept.illegal == IllegalCharInFileName() && VariableText(directory) == kept.value) {
        // A name added or removed since (a job adds them between its error
        // lines) leaves the path as it was while the substitution is still
        // the one plain replacement: only that is looked at again.
        if (kept.stamp != SearchListStamp()) {
            if (!OnePlainReplacement(directory, kept.value, path.capacity())) {
                kept.valid = false;
            } else {
                kept.stamp = SearchListStamp();
            }
        }
        if (kept.valid) {
            path = kept.path.c_str();
            return true;
        }
    }
    path.format("%s%s", kDirectoryName, kErrorLogFile);
    ReplaceVariablesInFileName(path.data(), static_cast<std::uint32_t>(path.capacity()));
    kept.valid = directoryValue == directory->StoredWord &&
                 OnePlainReplacement(directory, VariableText(directory), path.capacity());
    if (kept.valid) {
        kept.stamp = SearchListStamp();
        kept.commands = Commands;
        kept.directory = directory;
        kept.value = VariableText(directory);
        kept.fromOutside = directory->FromOutside != 0;
        kept.illegal = IllegalCharInFileName();
        kept.path = path.c_str();
    }
    return true;
}

namespace {

constexpr char kPrinterName[] = "#PRINTERNAME#";

}  // namespace

bool PrinterNameFromVariables(char* out, std::size_t size) {
    KeptPrinterNameAbsence& kept = g_keptErrorLogName.printer;
    if (kept.absent && kept.stamp == SearchListStamp() && kept.commands == static_cast<const void*>(Commands))
        return false;
    // The look-up of GetPtrToVariable, which moves the record found to the front.
    const SearchEntity* record = FindVariableRecord(kPrinterName, kKindVariable, false, true);
    kept = {record == nullptr, SearchListStamp(), Commands};
    if (record == nullptr || record->StoredWord[0] == '\0') return false;
    GetVariable(kPrinterName, out, size);
    return true;
}

}  // namespace qor
