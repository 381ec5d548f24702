// The configuration's own keys of a section: WKDIR, SETTRIGGER, the file name
// characters and the log mode.
#include "config/config_keys.h"

#include <cstddef>
#include <cstring>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "config/log_mode.h"
#include "config/search_entity.h"
#include "config/variables.h"

namespace qor {

using namespace keys;

namespace {

void ReadWorkingDirectoryKey(const char* section) {
    char value[kValueSize];
    if (!ReadValue(section, "WKDIR", value, sizeof value) || !KeyAllowedFromJob("WKDIR")) return;
    const std::size_t n = std::strlen(value);
    // SectionEnd joins this directory and a file name without a separator, so the slash is added
    // here, unless the value already fills the buffer.
    if (value[n - 1] != '/' && n + 1 < sizeof value) {
        value[n] = '/';
        value[n + 1] = '\0';
    }
    ReplaceVariablesInFileName(value, sizeof value);
    ReplaceHexIn(value);
    // StepOpen tests this field when the reader reaches the variables, environment and heap keys:
    // while it is empty, that group is passed over.
    WorkingDirectory = value;
    SetVariableFromKey("#QOR_FORMS_PATH#", WorkingDirectory.c_str(), kKindVariable, 0);
}

// ReadPlaces comes here only while TriggerList has items, as there is nothing to switch otherwise.
void ReadSetTriggerKey(const char* section) { ReadSetTriggerKeys(Command_FileName.c_str(), section); }

// Just the first character of each value counts. ReadPlaces opens this place for GLOBAL alone.
void ReadFileNameCharacterKeys(const char* section) {
    char value[kValueSize];
    if (ReadValue(section, "ILLEGALCHARINFILENAME", value, sizeof value))
        IllegalCharInFileName() = value[0];
    if (ReadValue(section, "UNIQUEFILENAMECHAR", value, sizeof value)) UniqueFileNameChar() = value[0];
}

void ReadLogKeys(const char* section) {
    char mode[kValueSize];
    if (!ReadValue(section, "LOG_MODE", mode, sizeof mode)) return;
    char name[255];
    ReadIniStringSetting(Command_FileName.c_str(), section, "LOG_MODE_FILENAME", name, sizeof name);
    if (name[0] != '\0' && KeyAllowedFromJob("LOG_MODE_FILENAME")) {
        ReplaceVariablesInFileName(name, sizeof name);
        // Stored before SetNewLogMode is called, so that the name is in place when the mode
        // changes.
        LogFileName() = name;
    }
    SetNewLogMode(mode);
}

// ReadPlaces walks the places by number, so a reader's place and not its row decides when it runs.
constexpr KeyReader kReaders[] = {
    {KeyPlace::kWorkingDirectory, &ReadWorkingDirectoryKey},
    {KeyPlace::kSetTrigger, &ReadSetTriggerKey},
    {KeyPlace::kFileNameCharacters, &ReadFileNameCharacterKeys},
    {KeyPlace::kLogMode, &ReadLogKeys},
    {KeyPlace::kVariablesEnvironmentHeap, &ReadVariablesEnvironmentHeapKeys},
};

// The keys of its readers above.
constexpr std::string_view kKeysOfEverySection[] = {
    "WKDIR", "SETTRIGGER", "ILLEGALCHARINFILENAME", "UNIQUEFILENAMECHAR", "LOG_MODE", "LOG_MODE_FILENAME",
    "VARIABLE_FILE", "VARIABLE_FILE_ENCODING", "VARIABLES_STORE", "JOBCOUNTER", "VARIABLE", "DELETE_VARIABLE",
    "RENAME_VARIABLE", "VARIABLE_ENCODING", "COUNTER", "GetEnvVariable", "CHECK_TELNO", "SetEnvVariable",
    "STOPPRGEND", "CHARCONVERTIONFILE", "QOR_MAX_HEAP",
};
// The section reader's own: PASSTHROUGH and the section end's chaining keys
// (config_sections.cpp).
constexpr std::string_view kSectionReaderKeys[] = {
    "PASSTHROUGH", "TRIGGERSECTION", "Sleep", "EXIT", "INIFILE", "RESTART", "ACTIVATESECTION",
};
// Looked up by JobConfigurationTrusted in the configuration file itself, before the job's block
// takes its place.
constexpr std::string_view kGlobalKeys[] = {
    "TRUST_JOB_CONFIGURATION",
};
// A null name stands for the keys of every section.
constexpr SectionKeyNames kKeyNames[] = {
    {nullptr, kKeysOfEverySection},
    {nullptr, kSectionReaderKeys},
    {"GLOBAL", kGlobalKeys},
    // Read as configuration when a job passes unchanged; its keys are those of
    // every section.
    {"PASSTHROUGH", {}},
};

}  // namespace

// This span and the next view constant arrays that last as long as the program, so callers may
// keep them.
std::span<const KeyReader> ConfigKeyReaders() { return kReaders; }

std::span<const SectionKeyNames> ConfigKeyNames() { return kKeyNames; }

}  // namespace qor
