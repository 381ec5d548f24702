#include "io/external_programs.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/config_block_stage.h"
#include "io/io_fields.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "io/search_stage_output.h"
#include "io/port_records.h"
#include "io/refeed_files.h"

extern char** environ;

namespace qor {

namespace {

constexpr std::uint32_t kCommandSize = 765;

struct Moment {
    const char* section;
    std::uint32_t types;
};

// Index = moment; 0 is unused.
constexpr Moment kMoments[] = {
    {"", 0},
    {"CallAtEnd", CALL | CALLNOPRINT},
    {"CallAtFormFeed", CALLATNEXTFORMFEED},
    {"CallAtStartUp", CALLATSTARTUP},
    {"CallNow", CALLNOW},
};

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }
bool EndsShellWord(char c) { return IsBlank(c) || c == ';' || c == '&' || c == '|' || c == '<' || c == '>'; }

// Reads one shell word starting at i, as the shell passes it on: quotes
// removed, backslash escapes resolved. i ends behind the word.
std::string ReadShellWord(std::string_view s, std::size_t& i) {
    std::string word;
    while (i < s.size() && !EndsShellWord(s[i])) {
        char c = s[i++];
        if (c == '\'') {
            while (i < s.size() && s[i] != '\'') word += s[i++];
            if (i < s.size()) ++i;
        } else if (c == '"') {
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size() && std::strchr("\"\\$`", s[i + 1]) != nullptr) ++i;
                word += s[i++];
            }
            if (i < s.size()) ++i;
        } else if (c == '\\' && i < s.size()) {
            word += s[i++];
        } else {
            word += c;
        }
    }
    return word;
}

// Finds the record again by pointer and serial: a program's readback may have
// carried configuration that freed or made records meanwhile.
bool StillListed(const PortStruct* port, std::uint32_t serial) {
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if (p == port) return p->Serial == serial;
    }
    return false;
}

void Unlist(PortStruct* port) {
    for (PortStruct** link = &IoCommands().PortList; *link != nullptr; link = &(*link)->Next) {
        if (*link == port) {
            *link = port->Next;
            return;
        }
    }
}

// The readback file, resolved, when it lies under the working directory.
// Anything else could make the job print (and remove) a file elsewhere.
bool ResolveReadBack(const std::string& name, std::string& resolved) {
    if (WorkingDirectory.empty()) {
        LogF(10, "ReadBack file refused without a working directory: %.180s", name.c_str());
        return false;
    }
    char directory[PATH_MAX];
    char file[PATH_MAX];
    if (::realpath(WorkingDirectory.c_str(), directory) == nullptr) {
        LogF(10, "ReadBack: working directory not found errno %u", static_cast<unsigned>(errno));
        return false;
    }
    if (::realpath(name.c_str(), file) == nullptr) {
        DebugInLogFile("ReadBackFileNotAvailable", 50);
        return false;
    }
    std::string root(directory);
    if (root.back() != '/') root += '/';
    if (std::strncmp(file, root.c_str(), root.size()) != 0) {
        LogF(10, "ReadBack file outside the working directory refused: %.180s", name.c_str());
        return false;
    }
    resolved = file;
    return true;
}

// The bytes of a one-page job that prints a form alone (A4, portrait).
std::string FormOnlyJob() {
    return PclText([](PclWriter& w) {
        w.Uel().Raw("@PJL ENTER LANGUAGE=PCL\r\n").Reset();
        w.Page().PageSize(26).Orientation(kNoValue);
        w.Byte('\f').Reset().Uel();
    });
}

// A configuration block at the front of what a start-up program delivered
// (out: the road's search stage) is read as configuration; the rest stays in
// front of the input.
void ReadConfigurationFromRestBuffer(SearchStageOutput& out) {
    std::uint8_t* block = out.Rest().data();
    std::uint32_t length = out.RestLength();
    if (block == nullptr || length == 0) return;
    if (TestLanguage(block, &length, 0, "CallExtSw", 1) != 10) {
        out.CutRestTo(length);
        return;
    }
    length = ReadIniFiletoMemory(block, length, length, 0);
    out.CutRestTo(length);
    if (length != 0 && IoParse().DONOTPROCESSINCOMINGSTREAM == 0) return;
    out.DropRest();
    if (GetPtrToVariable("#FormNo#", kKindVariable) != nullptr) {
        const std::string job = FormOnlyJob();
        out.AppendToRest(reinterpret_cast<const std::uint8_t*>(job.data()), static_cast<std::uint32_t>(job.size()));
    }
}

// Reads the readback file into a chain of its own and hands it on: as job
// output, or at start-up (startUpInput given) in front of the unread input.
void ReadAndPrintReadBackFile(std::string name, std::uint8_t sectionNoInput, SearchStageOutput* startUpInput) {
    if (name.size() > 224) {
        DebugInLogFile("ReadAndPrintReadBackFile(...)", 50);
    } else {
        LogF(50, "ReadAndPrintReadBackFile(%s)", name.c_str());
    }
    std::erase(name, '"');
    std::string resolved;
    if (name.empty() || !ResolveReadBack(name, resolved)) return;

    DataBuffer* saved = ReFeedChain();
    ReFeedChain() = nullptr;
    DataBuffer* chain = ReadFileToHeap(resolved.c_str(), 2, nullptr);
    ReFeedChain() = saved;
    if (chain == nullptr) {
        DebugInLogFile("ReadBackFileNotAvailable", 50);
        return;
    }
    if (::unlink(resolved.c_str()) != 0)
        LogF(10, "ReadBack file not removed: %.180s errno %u", resolved.c_str(), static_cast<unsigned>(errno));
    while (DataBuffer* d = chain) {
        chain = d->Next;
        if (d->HeapAktLen < d->HeapLen) {
            const std::uint8_t* bytes = d->Data + d->HeapAktLen;
            const std::uint32_t count = d->HeapLen - d->HeapAktLen;
            if (startUpInput != nullptr) {
                startUpInput->AppendToRest(bytes, count);
            } else {
                AddOutString(1, bytes, count);
            }
        }
        ts_free(d);
    }
    if (startUpInput != nullptr && sectionNoInput) IoParse().DONOTPROCESSINCOMINGSTREAM = 1;
}

// Builds the command line of a record into command; false when it is empty
// or would have had to be cut (logged at level 10: a shortened command may
// have lost a redirection and do something else).
bool BuildCommand(const PortStruct* port, char* command, std::uint8_t moment) {
    strcpy_s(command, kCommandSize, port->Path.c_str());
    if (port->VariablesReplaced == 0 && !ReplaceVariablesInCommand(command, kCommandSize, true)) {
        LogF(10, "Call(%i): command line too long once its variables are in, not run: %.180s", moment, command);
        return false;
    }
    // An empty value comes in as a pair of quotes: a command made of nothing
    // else is empty.
    for (const char* c = command; *c != '\0'; ++c) {
        if (*c == '\'' && c[1] == '\'') ++c;
        else if (!IsBlank(*c)) return true;
    }
    return false;
}

// The section's CALLREADBACK, variables and escapes replaced; empty when unset.
std::string ConfiguredReadBack(const PortStruct* port) {
    if (port->SectionName.empty()) return {};
    char value[510] = {};
    ReadIniStringSetting(Command_FileName.c_str(), port->SectionName.c_str(), "CALLREADBACK", value, sizeof value);
    if (value[0] == '\0') return {};
    ReplaceVariablesInString(value, 0, sizeof value);
    std::uint32_t length = ConvertFromHexToAscii(0, value);
    std::string name(value, ::strnlen(value, length));
    AddChangeVariable(0, "#CALLREADBACK#", name.c_str(), kKindVariable, 0);
    return name;
}

void FlushPortFiles() {
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if (p->File != nullptr && std::fflush(p->File) != 0)
            LogF(10, "Write error %s errno %u", p->Path.c_str(), static_cast<unsigned>(errno));
    }
}

// A record found in the list, to be found again after a program ran.
struct ListedRecord {
    PortStruct* port;
    std::uint32_t serial;
};

}  // namespace

std::string ReadBackNameFromCommand(std::string_view command) {
    for (const char* option : {"-r", "-R"}) {
        std::size_t i = 0;
        while (i < command.size()) {
            while (i < command.size() && EndsShellWord(command[i])) ++i;
            if (i >= command.size()) break;
            const bool named = command.substr(i, 2) == option;
            std::string word = ReadShellWord(command, i);
            if (named) return word.substr(2);
        }
    }
    return {};
}

int RunShellCommand(const char* command, std::uint8_t moment) {
    posix_spawn_file_actions_t actions;
    posix_spawnattr_t attributes;
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
    // The job may be on standard output or come from standard input: the
    // program must neither write into it nor read from it.
    if (JobOnStandardOutput()) posix_spawn_file_actions_adddup2(&actions, 2, 1);
    if (ParseStruct != nullptr && InputHandle() == kStdHandle)
        posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    // The program starts with default signal handling (this process ignores
    // SIGPIPE) and nothing blocked.
    sigset_t defaults;
    sigset_t none;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    sigemptyset(&none);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    ConsoleFlush();
    char shell[] = "/bin/sh";
    char flag[] = "-c";
    std::string text(command);
    char* argv[] = {shell, flag, text.data(), nullptr};
    pid_t pid = 0;
    const int rc = posix_spawn(&pid, shell, &actions, &attributes, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    if (rc != 0) {
        LogF(10, "Call(%i): program could not be started errno %i", moment, rc);
        return -1;
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            LogF(10, "Call(%i): waiting for the program failed errno %u", moment, static_cast<unsigned>(errno));
            return -1;
        }
    }
    if (WIFEXITED(status)) {
        const int code = WEXITSTATUS(status);
        LogF(code == 0 ? 50 : 10, "Call(%i): exit status %i: %.180s", moment, code, command);
        return code;
    }
    if (WIFSIGNALED(status)) LogF(10, "Call(%i): ended by signal %i: %.180s", moment, WTERMSIG(status), command);
    return -1;
}

namespace {

// Whether programs may be listed for the moment: the check of every page
// end, kept short in front of the work.
[[gnu::always_inline]] inline bool ProgramsListed(std::uint8_t moment) {
    // Called at every page end: a line no level writes is not even formatted.
    if (LogLevelActive(100)) LogF(100, "CallExternalSoftWare(%i)", moment);
    if (Commands == nullptr || ParseStruct == nullptr || moment < kCallAtEnd || moment > kCallNow) return false;
    AddProcessTime(0);
    return IoCommands().PortList != nullptr;
}

// The programs of the moment; at start-up startUpInput is the road's search
// stage, which takes what they deliver, at the other moments null.
[[gnu::noinline]] void RunExternalSoftWare(std::uint8_t moment, SearchStageOutput* startUpInput) {
    if (moment == kCallAtEnd) {
        if (IoParse().CLOSEARCHIVESBEFORECALL) CloseArchiveFiles(OUTARCHIVE);
        if (IoParse().CLOSEPORTSBEFORECALL) CloseArchiveFiles(OUTPORT);
    }

    const char* section = kMoments[moment].section;
    ReadDeleteRenameVariablesOfIniFileSection(section);
    CheckSectionForCounterAndIncrease(section, Command_FileName.c_str());
    std::uint8_t sectionNoInput = 0;
    if (moment == kCallAtStartUp) GetKeyOnOff(&sectionNoInput, section, "DONOTPROCESSINCOMINGSTREAM");
    CheckAndDoSleep(Command_FileName.c_str(), section);
    if (IoCommands().PortList == nullptr) return;

    // The records of this moment as the walk finds them; records made while
    // it runs (at the head of the list) wait for their own moment.
    std::vector<ListedRecord> due;
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if ((p->Type & kMoments[moment].types) != 0) due.push_back({p, p->Serial});
    }

    for (const ListedRecord& entry : due) {
        PortStruct* port = entry.port;
        if (!StillListed(port, entry.serial)) continue;
        char* command = static_cast<char*>(ts_malloc(kCommandSize));
        if (command == nullptr) {
            DebugInLogFile("Malloc Error CallExternalSoftWare", 10);
            return;
        }
        if (!BuildCommand(port, command, moment)) {
            ts_free(command);
            continue;
        }

        TotalEraseWriteBuffer();
        FlushPortFiles();
        // The program may read the archives: they are closed while it runs
        // and opened again afterwards, so later output still reaches them.
        std::vector<ListedRecord> closed;
        if (moment == kCallAtEnd) {
            for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
                if ((p->Type == INARCHIVE || p->Type == OUTARCHIVE) && p->File != nullptr) {
                    CloseArchiveFileForNow(p);
                    closed.push_back({p, p->Serial});
                }
            }
        }

        std::string readBack = ConfiguredReadBack(port);
        StoreVariablesToFile(0);

        Text255 line;
        line.format("Call(%i):   %.240s", moment, command);
        DebugInLogFile(line.c_str(), 50);
        DebugInLogFile("System-Call is now used", 50);
        RunShellCommand(command, moment);

        for (const ListedRecord& c : closed) {
            if (StillListed(c.port, c.serial)) ReopenPortFile(c.port);
        }

        if (readBack.empty()) readBack = ReadBackNameFromCommand(command);
        ts_free(command);
        if (!readBack.empty()) ReadAndPrintReadBackFile(readBack, sectionNoInput, startUpInput);

        if (StillListed(port, entry.serial)) {
            if (moment == kCallAtEnd) {
                if (port->Type == CALLNOPRINT) {
                    IoCommands().NOPRINTING = 1;
                    DebugInLogFile("NO PRINTING", 50);
                }
            } else {
                Unlist(port);
                ts_destroy(port);
            }
        }
        if (startUpInput != nullptr) ReadConfigurationFromRestBuffer(*startUpInput);
    }
}

}  // namespace

void CallExternalSoftWare(std::uint8_t moment) {
    if (ProgramsListed(moment) && moment != kCallAtStartUp) RunExternalSoftWare(moment, nullptr);
}

void CallStartUpSoftWare(SearchStageOutput& input) {
    if (ProgramsListed(kCallAtStartUp)) RunExternalSoftWare(kCallAtStartUp, &input);
}

}  // namespace qor
