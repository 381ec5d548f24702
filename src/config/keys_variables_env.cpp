// The configuration's keys that count only with a working directory: the
// variables file and store, the job counter, the variable keys and COUNTER,
// the process environment, CHECK_TELNO, STOPPRGEND, the character conversion
// file and the memory ceiling.
#include <unistd.h>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/own_files.h"
#include "base/text_helpers.h"
#include "config/char_conversion_table.h"
#include "config/config_fields.h"
#include "config/config_keys.h"
#include "config/config_sections.h"
#include "config/counter_file.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"

namespace qor {

using namespace keys;

namespace {

constexpr const char* kJobCounterVariable = "#JOB_COUNTER#";
constexpr std::size_t kJobCounterReadLimit = 509;

// The number at the start of the file plus one, written back as "%u  " and a
// zero byte, under the lock; false when the file cannot be had.
bool CountJob(const char* path, std::uint32_t* number) {
    NoteOwnFile(path);
    int error = 0;
    const int fd = OpenLockedCounterFile(path, &error);
    if (fd < 0) {
        WarnLockUnavailable(path, error, "the job counter gives this job no number");
        return false;
    }
    const std::string old = ReadCounterText(fd, kJobCounterReadLimit);
    *number = static_cast<std::uint32_t>(ts_atol(old.c_str())) + 1u;
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%u  ", *number);
    const bool written = WriteCounterBytes(fd, text, static_cast<std::size_t>(n) + 1);
    if (!written) LogF(10, "JOBCOUNTER file %s could not be written: error %u", path, static_cast<unsigned>(errno));
    ::close(fd);
    return written;
}

// JOBCOUNTER: counts once per cycle while it sets #JOB_COUNTER# itself; a
// counter kept in a variable of another name counts at every section reading.
void ReadJobCounterKeys(const char* section) {
    if (GetPtrToVariable(kJobCounterVariable, kKindVariable) != nullptr) return;
    char value[kValueSize];
    bool allowed = true;
    ForEachValue(section, "JOBCOUNTER", value, sizeof value, [&](char* v) {
        if (!allowed || !(allowed = KeyAllowedFromJob("JOBCOUNTER"))) return;
        // The variable name is taken as written: replacing variables in it
        // would name the variable after the counter's last value.
        std::string variable = kJobCounterVariable;
        if (char* semicolon = std::strchr(v, ';')) {
            *semicolon = '\0';
            if (semicolon[1] != '\0') variable = semicolon + 1;
        }
        ReplaceVariablesInFileName(v, kValueSize);
        std::uint32_t number = 0;
        if (!CountJob(v, &number)) return;
        AddChangeIntVariable(variable.c_str(), static_cast<std::int32_t>(number));
        if (LogMode() <= 99) LogF(50, "Actual %s %u", kJobCounterVariable, number);
    });
}

// GetEnvVariable: "NAME" or "NAME;VARIABLE"; the environment value is stored
// under the variable name, upper-cased and put in '#'.
void ReadGetEnvVariableKeys(const char* section) {
    char value[kValueSize];
    ForEachValue(section, "GetEnvVariable", value, sizeof value, [&](char* v) {
        const SubstitutionResult named = ReplaceVariables(v, kValueSize, SubstitutionOptions{});
        ReplaceHexIn(v);
        std::string envName = v;
        std::string variable;
        if (const std::size_t semicolon = envName.find(';'); semicolon != std::string::npos) {
            variable = envName.substr(semicolon + 1);
            envName.resize(semicolon);
        }
        if (variable.empty()) variable = envName;
        const char* env = envName.empty() ? nullptr : std::getenv(envName.c_str());
        if (env == nullptr) {
            LogF(10, "Env Variable %s not found", envName.c_str());
            return;
        }
        char content[kValueSize];
        strcpy_s(content, sizeof content, env);
        const SubstitutionResult r = ReplaceVariables(content, sizeof content, SubstitutionOptions{});
        const std::uint32_t length = ReplaceHexIn(content);
        for (char& c : variable)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
        if (variable.front() != '#' || variable.back() != '#') variable = "#" + variable + "#";
        SetVariableFromKey(variable.c_str(), content, kKindVariable, length, r.fromOutside || named.fromOutside);
    });
}

// The dialling number of a telephone number as written: the digits in their
// order; a '+' before the first digit becomes "00".
std::string DiallingNumber(std::string_view written) {
    std::string digits;
    bool plus = false;
    for (char c : written) {
        if (c >= '0' && c <= '9') {
            digits.push_back(c);
        } else if (c == '+' && digits.empty()) {
            plus = true;
        }
    }
    return plus ? "00" + digits : digits;
}

void ReadCheckTelnoKeys(const char* section) {
    char name[kValueSize];
    ForEachValue(section, "CHECK_TELNO", name, sizeof name, [&](char* v) {
        const char* current = GetPtrToVariable(v, kKindVariable);
        if (current == nullptr) return;
        const std::string number = DiallingNumber(current);
        SetVariableFromKey(v, number.c_str(), kKindVariable, 0, VariableIsFromOutside(v));
    });
}

bool NameGuardsTheProcess(std::string_view name) {
    return name.substr(0, 3) == "LD_" || name == "PATH" || name == "IFS" || name == "SHELL";
}

// SetEnvVariable: "NAME=VALUE" enters the process environment (and so reaches
// the external programs). The name must stand in the configuration itself;
// the loader and shell variables take no value that came from the job.
void ReadSetEnvVariableKeys(const char* section) {
    char value[kValueSize];
    bool allowed = true;
    ForEachValue(section, "SetEnvVariable", value, sizeof value, [&](char* v) {
        if (!allowed || !(allowed = KeyAllowedFromJob("SetEnvVariable"))) return;
        const std::string written = v;
        char* equals = std::strchr(v, '=');
        char name[kValueSize] = {};
        const std::size_t nameLength = equals == nullptr ? std::strlen(v) : static_cast<std::size_t>(equals - v);
        std::memcpy(name, v, nameLength);
        const std::string nameAsWritten = name;
        ReplaceVariables(name, sizeof name, SubstitutionOptions{});
        if (equals == nullptr || nameAsWritten != name) {
            // No '=' of its own, or a name made by a variable.
            LogF(10, "Error Env Variable %s not written", written.c_str());
            return;
        }
        ReplaceHexIn(name);
        char content[kValueSize] = {};
        std::strcpy(content, equals + 1);
        const SubstitutionResult r = ReplaceVariables(content, sizeof content, SubstitutionOptions{});
        ReplaceHexIn(content);
        if ((r.fromOutside || ReadingUntrustedJobConfiguration()) && NameGuardsTheProcess(name)) {
            LogF(10, "Error Env Variable %s not written", written.c_str());
            return;
        }
        if (name[0] == '\0' || ::setenv(name, content, 1) != 0) {
            LogF(10, "Error Env Variable %s not written", written.c_str());
        } else {
            LogF(50, "Env Variable %s written", written.c_str());
        }
    });
}

bool CountsCounterKey(const char* section) {
    if (EqualNoCase(section, "GLOBAL")) return true;
    const char* printer = GetPtrToVariable("#PRINTERNAME#", kKindVariable);
    if (printer != nullptr && EqualNoCase(section, printer)) return true;
    const char* user = GetPtrToVariable("#USERNAME#", kKindVariable);
    return user != nullptr && EqualNoCase(section, user);
}

void ReadCharConvertionFileKey(const char* section) {
    if (ConfigParse().CharConvertion != nullptr) return;
    char value[255];
    if (!ReadValue(section, "CHARCONVERTIONFILE", value, sizeof value) || !KeyAllowedFromJob("CHARCONVERTIONFILE"))
        return;
    ReplaceVariablesInFileName(value, sizeof value);
    ReplaceHexIn(value);
    ReadCharConvertionFile(value);
}

}  // namespace

void ReadVariablesEnvironmentHeapKeys(const char* section) {
    char value[kValueSize];
    // The store first: a variables file that the job reads and stores again
    // is held from the read on (ReadVariablesOfVariableFile).
    if (ReadValue(section, "VARIABLES_STORE", value, sizeof value) && KeyAllowedFromJob("VARIABLES_STORE")) {
        ConfigCommands().VARIABLES_STORE = value;
    }
    if (ReadValue(section, "VARIABLE_FILE", value, sizeof value) && KeyAllowedFromJob("VARIABLE_FILE")) {
        char encoding[kValueSize];
        ReadValue(section, "VARIABLE_FILE_ENCODING", encoding, sizeof encoding);
        ReadVariablesOfVariableFile(value, encoding);
    }
    ReadJobCounterKeys(section);
    ReadDeleteRenameVariablesOfIniFileSection(section);
    if (CountsCounterKey(section)) CheckSectionForCounterAndIncrease(section, Command_FileName.c_str());
    ReadGetEnvVariableKeys(section);
    ReadCheckTelnoKeys(section);
    ReadSetEnvVariableKeys(section);
    GetKeyOnOff(&StopProgramAtEnd(), section, "STOPPRGEND");
    ReadCharConvertionFileKey(section);

    if (ReadValue(section, "QOR_MAX_HEAP", value, sizeof value) && Number(value) > 0) {
        MaxHeap() = static_cast<std::uint32_t>(Number(value));
        LogF(50, "Max Read File Buffer for QOR ajusted to %s", value);
    }
}

}  // namespace qor
