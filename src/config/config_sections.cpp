#include "config/config_sections.h"

#include <time.h>
#include <cerrno>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/config_fields.h"
#include "config/config_hooks.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/subsystem_table.h"
#include "config/variables.h"

namespace qor {

namespace {

constexpr std::uint32_t kValueSize = 510;
// Stands for a missing user or printer name when the default sections are compared.
constexpr const char* kNoName = "yxaaaabc";

void SleepSeconds(unsigned seconds) {
    struct timespec left {static_cast<time_t>(seconds), 0};
    while (nanosleep(&left, &left) != 0 && errno == EINTR) {
    }
}

// The reading of sections under way: how deep sections call sections and
// whether the block being read came untrusted from the job, both given back
// as each reading ends; and the pause of a SLEEP key, which tests replace.
struct SectionReading {
    std::uint32_t nesting = 0;
    bool untrustedBlock = false;
    std::function<void(unsigned)> sleeper = SleepSeconds;
};
SectionReading g_reading;

// Keys of a configuration block in the job that reach beyond the job: they run
// programs, send mail, set the environment, choose another configuration file,
// or create, write, read or delete files and directories by name.
bool KeyReachesBeyondTheJob(std::string_view key) {
    static constexpr const char* kRefused[] = {
        "CALL", "CALLNOPRINT", "CALLATNEXTFORMFEED", "CALLATSTARTUP", "CALLNOW",  // programs
        "ENABLE_EMAIL",                                                           // mail (and EMAIL*)
        "SetEnvVariable", "INIFILE",
        "OUTARCHIVEDIR", "INARCHIVEDIR", "DEBUG_INDATA", "DEBUG_OUTDATA",  // archives and copies
        "WKDIR", "LOG_MODE_FILENAME", "VARIABLES_STORE", "VARIABLE_FILE", "JOBCOUNTER", "WRITENOW",
        "CHARCONVERTIONFILE", "DB_OPEN", "ACC_FILE", "INSYMBOLSET", "INSERTPRINTFILESATFORMFEED",
        "INSERTPRINTFILESATJOBEND", "INSERTPRINTFILESATJOBENDDONOTHING",
    };
    if (StartsNoCase(key, "EMAIL")) return true;
    for (const char* k : kRefused)
        if (EqualNoCase(key, k)) return true;
    return false;
}

// A lookup that tells an absent key from an empty value.
bool LookupValue(const char* file, const char* section, const char* key, char* out, std::uint32_t size) {
    GetIniSetting(0, file, section, key, out, size);
    return PtrToIniHandler_struct != nullptr && !PtrToIniHandler_struct->FoundKeyName.empty();
}

// The index-th value (from 0) of a key, looked up anew: a caller whose work
// between two values makes lookups of its own finds its place again this way.
bool LookupNthValue(const char* file, const char* section, const char* key, std::uint32_t index, char* out,
                    std::uint32_t size) {
    if (!LookupValue(file, section, key, out, size)) return false;
    for (std::uint32_t i = 0; i < index; ++i)
        if (GetNextSetting(out, size) == 0) return false;
    return true;
}

// A signed decimal number: leading blanks, an optional sign, the digits; 0 when
// no digit begins it; saturated.
long ReadNumber(const char* s) {
    while (*s == ' ') ++s;
    bool negative = false;
    if (*s == '+' || *s == '-') negative = *s++ == '-';
    long long v = 0;
    for (; *s >= '0' && *s <= '9'; ++s) {
        if (v < 1000000000000LL) v = v * 10 + (*s - '0');
    }
    if (negative) v = -v;
    if (v > 2147483647LL) v = 2147483647LL;
    if (v < -2147483647LL) v = -2147483647LL;
    return static_cast<long>(v);
}

void PauseSeconds(unsigned seconds) { g_reading.sleeper(seconds); }


std::string VariableValue(const char* name) {
    const char* p = GetPtrToVariable(name, kKindVariable);
    return p == nullptr ? std::string() : std::string(p, strnlen(p, 254));
}

bool SectionExists(const char* section) {
    char name[kValueSize];
    GetIniSetting(0, Command_FileName.c_str(), nullptr, nullptr, name, sizeof name);
    if (PtrToIniHandler_struct == nullptr || PtrToIniHandler_struct->ErrorCode != kIniNoError) return false;
    do {
        if (EqualNoCase(name, section)) return true;
    } while (GetNextSetting(name, sizeof name) == 1);
    return false;
}

// Every TRIGGERSECTION value once, in file order; the trigger evaluation makes
// lookups of its own, so each value is looked up anew.
void ObeyTriggerSections(const char* section) {
    char value[kValueSize];
    for (std::uint32_t applied = 0;
         LookupNthValue(Command_FileName.c_str(), section, "TRIGGERSECTION", applied, value, sizeof value); ++applied) {
        if (value[0] != '\0' && ConfigUp().analyseTrigger != nullptr) ConfigUp().analyseTrigger(value);
    }
}

// Step w: the end of a section and its chaining keys.
void SectionEnd(const char* section, std::uint8_t mode) {
    if (mode == 1) ObeyTriggerSections(section);
    CheckAndDoSleep(Command_FileName.c_str(), section);

    std::string next;
    std::uint8_t exitOn = 0;
    GetKeyOnOff(&exitOn, section, "EXIT");
    if (exitOn == 1) {
        next = kNeverOpenedIniSuffix;
    } else {
        char file[kValueSize];
        GetIniSetting(0, Command_FileName.c_str(), section, "INIFILE", file, sizeof file);
        if (file[0] != '\0') ReplaceVariablesInFileName(file, sizeof file);
        if (file[0] != '\0' && KeyAllowedFromJob("INIFILE")) next = file;
    }
    if (next.empty()) {
        char activate[kValueSize];
        GetIniSetting(0, Command_FileName.c_str(), section, "ACTIVATESECTION", activate, sizeof activate);
        if (activate[0] == '\0') return;
        CheckSectionForCounterAndIncrease(activate, Command_FileName.c_str());
        ReadKeysFromINIFile(activate, mode);
        return;
    }

    std::uint8_t restart = 0;
    const std::int32_t out = OutputHandle();
    if (out != kStdHandle && out != kNoHandle && InputHandle() != kStdHandle) {
        if (Command_FileName == kMemoryIniFileName) {
            // The restarted cycle reads the same job and its block again, which
            // asks for the restart again: the switch happens at once instead.
            char value[kValueSize];
            GetIniSetting(0, Command_FileName.c_str(), section, "RESTART", value, sizeof value);
            if (value[0] != '\0')
                LogF(10, "RESTART in [%s] of the configuration block in the job ignored: it would restart without end",
                     section);
        } else {
            GetKeyOnOff(&restart, section, "RESTART");
        }
    }
    // A name too long for the field leaves it empty (every later lookup finds
    // nothing) rather than naming a shortened, different file.
    if (next.find('/') != std::string::npos) {
        Command_FileName = next;
    } else {
        Command_FileName = WorkingDirectory.str() + next;
    }
    if (restart == 1) {
        ConfigParse().RestartRequested = 1;
        return;
    }
    ReadAllDefaultSectionsFromIniFile(1);
}

struct NestingGuard {
    NestingGuard() { ++g_reading.nesting; }
    ~NestingGuard() { --g_reading.nesting; }
    NestingGuard(const NestingGuard&) = delete;
    NestingGuard& operator=(const NestingGuard&) = delete;
};

// TRUST_JOB_CONFIGURATION=ON in "GLOBAL" of the configuration file lets a
// block in the job use every key.
bool JobConfigurationTrusted(const Text255& file) {
    if (file.empty() || file == kMemoryIniFileName) return false;
    char value[kValueSize];
    GetIniSetting(0, file.c_str(), "GLOBAL", "TRUST_JOB_CONFIGURATION", value, sizeof value);
    return StartsNoCase(value, "ON");
}


// The step of the section reader that a place belongs to; its gate decides
// whether the place counts (tested when the reader reaches the step, so that
// a key read earlier in the same section can open or close it).
enum class Step : std::uint8_t { kA, kB, kC, kD, kE, kF, kG, kH, kI, kJ, kK, kL, kM, kN, kO, kP, kQ, kS, kT, kU, kV };

Step StepOf(KeyPlace place) {
    using P = KeyPlace;
    if (place <= P::kSetTrigger) return Step::kA;
    if (place <= P::kFileNameCharacters) return Step::kB;
    if (place <= P::kLogMode) return Step::kC;
    if (place <= P::kVariablesEnvironmentHeap) return Step::kD;
    if (place <= P::kJobKillCompression) return Step::kE;
    if (place <= P::kAccounting) return Step::kF;
    if (place <= P::kHexOutput) return Step::kG;
    if (place <= P::kMacroEraseTrayMaps) return Step::kH;
    if (place <= P::kJobLanguage) return Step::kI;
    if (place <= P::kReportLines) return Step::kJ;
    if (place <= P::kCommandLanguage) return Step::kK;
    if (place <= P::kOmr) return Step::kL;
    if (place <= P::kTriggerPositions) return Step::kM;
    if (place <= P::kCobraBox) return Step::kN;
    if (place <= P::kScaling) return Step::kO;
    if (place <= P::kArchivesAndCalls) return Step::kP;
    if (place <= P::kGraphicWrap) return Step::kQ;
    if (place <= P::kSkipUntilEnd) return Step::kS;
    if (place <= P::kInsertFiles) return Step::kT;
    if (place <= P::kDBaseLookup) return Step::kU;
    return Step::kV;
}

bool StepOpen(Step step, bool global) {
    switch (step) {
        case Step::kB:
            return global;
        case Step::kD:
            return !WorkingDirectory.empty();
        case Step::kF:
        case Step::kP:
        case Step::kT:
            return !keys::ModuleEmulation();
        case Step::kH:
        case Step::kJ:
        case Step::kN:
        case Step::kU:
            return !keys::PostScriptJob();
        default:
            return true;
    }
}

// Gates of single places inside their step.
bool PlaceOpen(KeyPlace place, const char* section) {
    switch (place) {
        case KeyPlace::kProcessSearchKeys:
            return EqualNoCase(section, "PASSTHROUGH");
        case KeyPlace::kSetTrigger:
            return ConfigCommands().TriggerList != nullptr;
        case KeyPlace::kMail:
            return !keys::PostScriptJob();
        default:
            return true;
    }
}

// Reads the places first to last (both included), step by step.
void ReadPlaces(KeyPlace first, KeyPlace last, const char* section, bool global) {
    bool open = false;
    Step current{};
    for (auto p = static_cast<std::uint8_t>(first); p <= static_cast<std::uint8_t>(last); ++p) {
        const auto place = static_cast<KeyPlace>(p);
        const Step step = StepOf(place);
        if (p == static_cast<std::uint8_t>(first) || step != current) {
            current = step;
            open = StepOpen(step, global);
        }
        if (open && PlaceOpen(place, section)) ReadKeysAtPlace(place, section);
    }
}

}  // namespace

void SetSleeper(std::function<void(unsigned)> sleeper) { g_reading.sleeper = sleeper ? std::move(sleeper) : SleepSeconds; }

bool ReadingUntrustedJobConfiguration() { return g_reading.untrustedBlock; }

bool KeyAllowedFromJob(const char* key) {
    if (!g_reading.untrustedBlock || key == nullptr || !KeyReachesBeyondTheJob(key)) return true;
    LogF(10, "Key %s of the configuration block in the job skipped (TRUST_JOB_CONFIGURATION is not ON)", key);
    return false;
}

namespace {

// A switch whose value is neither ON nor OFF keeps what it had: say so at the
// line of the value.
void ReportNeitherOnNorOff(const std::uint8_t* sw, const char* key, const char* value, const std::string& file,
                           std::uint32_t line) {
    const std::string name = key != nullptr ? key : "";
    std::string shown = IsSecretKey(name) ? std::string("****") : std::string(value);
    if (shown.size() > 40) shown = shown.substr(0, 40) + "...";
    const char* kept = sw == nullptr ? "as it was" : *sw == 1 ? "ON" : *sw == 0 ? "OFF" : "as it was";
    ReportConfigurationLine(file, line, name + "=" + shown + " is neither ON nor OFF: " + name + " stays " + kept);
}

}  // namespace

std::uint32_t GetKeyOnOff(std::uint8_t* sw, const char* section, const char* key) {
    char value[kValueSize];
    GetIniSetting(0, Command_FileName.c_str(), section, key, value, sizeof value);
    if (value[0] == '\0') return 0;
    std::string file;
    std::uint32_t line = 0;
    const bool placed = FoundValuePlace(file, line);
    ReplaceVariablesInString(value, 0, sizeof value);
    if (StartsNoCase(value, "ON")) {
        if (sw != nullptr) *sw = 1;
        LogF(50, "  [%s] %s = ON", section ? section : "", key ? key : "");
        return 1;
    }
    if (StartsNoCase(value, "OFF")) {
        if (sw != nullptr) *sw = 0;
        LogF(50, "  [%s] %s = OFF", section ? section : "", key ? key : "");
        return 1;
    }
    if (placed) ReportNeitherOnNorOff(sw, key, value, file, line);
    return 0;
}

void ReadIniStringSetting(const char* file, const char* section, const char* key, char* out, std::uint32_t size) {
    if (out == nullptr || size == 0) return;
    out[0] = '\0';
    char value[kValueSize];
    GetIniSetting(0, file, section, key, value, sizeof value);
    if (value[0] == '\0') return;
    strcpy_s(out, size, value);
    const std::size_t sectionLength = section ? std::strlen(section) : 0;
    const std::size_t keyLength = key ? std::strlen(key) : 0;
    if (sectionLength + keyLength + std::strlen(value) + 10 < 255) {
        LogF(50, "  [%s] %s = %s", section ? section : "", key ? key : "",
             key != nullptr && IsSecretKey(key) ? "****" : value);
    }
}

void ReadSetTriggerKeys(const char* file, const char* section) {
    if (Commands == nullptr) return;
    char value[kValueSize];
    GetIniSetting(0, file, section, "SETTRIGGER", value, sizeof value);
    if (PtrToIniHandler_struct == nullptr || PtrToIniHandler_struct->FoundKeyName.empty()) return;
    do {
        std::string_view name(value);
        std::uint8_t state = 1;
        if (std::size_t colon = name.rfind(':'); colon != std::string_view::npos) {
            std::string_view rest = name.substr(colon + 1);
            if (StartsNoCase(rest, "OFF")) {
                state = 0;
                name = name.substr(0, colon);
            } else if (StartsNoCase(rest, "ON")) {
                name = name.substr(0, colon);
            }
        }
        for (SearchEntity* e = ConfigCommands().TriggerList; e != nullptr; e = e->Next)
            if (EqualNoCase(e->SearchItem.c_str(), name)) e->Found = state;
    } while (GetNextSetting(value, sizeof value) == 1);
}

void CheckAndDoSleep(const char* file, const char* section) {
    char value[kValueSize];
    ReadIniStringSetting(file, section, "Sleep", value, sizeof value);
    if (value[0] == '\0') return;
    ReplaceVariablesInString(value, 0, sizeof value);
    const long n = ReadNumber(value);
    if (n < 1 || n > 239) return;
    LogF(50, "Sleeping %s and %li seconds", section ? section : "", n);
    PauseSeconds(static_cast<unsigned>(n));
}

void ReadKeysFromINIFile(const char* section, std::uint8_t mode) {
    if (section == nullptr || section[0] == '\0' || ParseStruct == nullptr || Commands == nullptr) return;
    // Each section a job reads: the line is formatted only when it is logged
    // (or so long that it becomes an error line).
    const std::size_t longest =
        Command_FileName.size() + std::strlen(section) + std::strlen("ReadKeysFromINIFile(, , Mode )") + 3;
    if (!LogLineIdle(100, longest))
        LogF(100, "ReadKeysFromINIFile(%s, %s, Mode %i)", Command_FileName.c_str(), section, mode);
    if (ConfigCommands().DataMode != kDataModeNormal) return;
    if (g_reading.nesting >= kMaxSectionNesting) {
        LogF(10, "Configuration sections nested deeper than %u levels: [%s] not read", kMaxSectionNesting, section);
        return;
    }
    NestingGuard nested;

    const bool global = EqualNoCase(section, "GLOBAL");
    if (InputHandle() != kStdHandle && global) ReadKeysAtPlace(KeyPlace::kPreciseMode, section);
    if (Command_FileName.empty() || !SectionExists(section)) return;

    ReadPlaces(KeyPlace::kWorkingDirectory, KeyPlace::kGraphicWrap, section, global);  // a to q

    // r: PASSTHROUGH ends the reading of this section, chaining keys included.
    char passThrough[kValueSize];
    GetIniSetting(0, Command_FileName.c_str(), section, "PASSTHROUGH", passThrough, sizeof passThrough);
    if (StartsNoCase(passThrough, "ON")) {
        DebugInLogFile("Passthrough == TRUE", 50);
        ReadKeysFromINIFile("PASSTHROUGH", 0);
        ConfigCommands().DataMode = kDataModePassThrough;
        return;
    }
    if (StartsNoCase(passThrough, "OFF")) {
        DebugInLogFile("Passthrough == FALSE", 50);
        ConfigCommands().DataMode = kDataModeConvertNoSearch;
        return;
    }

    ReadPlaces(KeyPlace::kSkipUntilEnd, KeyPlace::kOverwriteInOutFile, section, global);  // s to v
    SectionEnd(section, mode);                                                           // w
}

std::int32_t ReadAllDefaultSectionsFromIniFile(std::uint8_t collect) {
    std::int32_t result = 0;
    if (collect == 1 && ConfigUp().getSearchEntities != nullptr)
        result = static_cast<std::int32_t>(ConfigUp().getSearchEntities());
    ReadKeysFromINIFile("GLOBAL", 1);

    const std::string user = VariableValue("#USERNAME#");
    if (!user.empty()) ReadKeysFromINIFile(user.c_str(), 1);
    const std::string userCompared = user.empty() ? kNoName : user;

    const std::string printer = VariableValue("#PRINTERNAME#");
    const std::string printerCompared = printer.empty() ? kNoName : printer;
    if (!EqualNoCase(printerCompared, userCompared)) ReadKeysFromINIFile(printer.c_str(), 1);

    const std::string driver = VariableValue("#PRINTERDRIVERNAME#");
    if (!EqualNoCase(driver, userCompared) && !EqualNoCase(driver, printerCompared))
        ReadKeysFromINIFile(driver.c_str(), 1);

    ReadKeysFromINIFile(VariableValue("#VAR_TCPIP_PORT#").c_str(), 1);
    return collect == 1 ? result : 0;
}

void ReadConfigurationBlock(std::span<const std::uint8_t> block, std::uint8_t mode) {
    if (ParseStruct == nullptr || block.empty()) return;
    Text255 savedFile;
    savedFile = Command_FileName.c_str();
    // Blocks from a start-up program are trusted; a block in the job only
    // when the configuration file says so.
    const bool untrusted = mode == 1 && !JobConfigurationTrusted(savedFile);
    SetMemoryIniFile(block.data(), static_cast<std::uint32_t>(block.size()));
    Command_FileName = kMemoryIniFileName;
    const ConfigHooks& up = ConfigUp();
    const std::uint8_t preparseBefore =
        mode == 1 && up.preparseBeforeJobBlock != nullptr ? up.preparseBeforeJobBlock() : 0;
    const bool wasUntrusted = g_reading.untrustedBlock;
    g_reading.untrustedBlock = wasUntrusted || untrusted;
    ReadAllDefaultSectionsFromIniFile(0);
    g_reading.untrustedBlock = wasUntrusted;
    Command_FileName = savedFile.c_str();
    if (mode == 1 && up.preparseAfterJobBlock != nullptr) up.preparseAfterJobBlock(preparseBefore);
}

}  // namespace qor
