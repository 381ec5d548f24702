#include "job/convert.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/interrupt_cleanup.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/log_mode.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/port_records.h"
#include "base/text_helpers.h"
#include "job/job_driver.h"
#include "job/life_cycle.h"

namespace qor {

namespace {

constexpr const char* kBuildTime = "08.05.2014 15:30:23";
constexpr int kMaxArguments = 39;
constexpr int kMaxRestarts = 100;

bool ModuleEmulation() { return GetIntVariable("!DIMM_EMULATION!") != -1; }

// Job variables from switches; the document names are outside input.
void SetSwitchVariable(const char* name, const char* value, bool outside = false) {
    AddChangeVariableMarked(0, name, value, kKindVariable, 0, outside);
}

void ReplaceForFileName(std::string& s, std::string_view set, char with) {
    for (char& c : s) {
        auto u = static_cast<unsigned char>(c);
        if (u < 32 || u > 127 || set.find(c) != std::string_view::npos) c = with;
    }
}

void HandleSwitch(const char* arg, CycleFrame& frame, bool restartCycle) {
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    const char* value = arg[1] ? arg + 2 : arg + 1;
    const char digit = arg[1] ? arg[2] : '\0';
    const char* sub = digit ? arg + 3 : arg + 2;
    const bool gated = ModuleEmulation();

    switch (letter) {
        case 'C':
            if (!restartCycle) Command_FileName = value;
            return;
        case 'D': {
            if (std::strlen(value) > 235) {
                OperatorError("-d parameter too long: %zu characters, at most 235 (exit code 103)", std::strlen(value));
                ExitProcess(4711);
            }
            WorkingDirectory = value;
            if (WorkingDirectory.empty() || WorkingDirectory[WorkingDirectory.size() - 1] != '/')
                WorkingDirectory += "/";
            InitWorkingDirectory = WorkingDirectory.c_str();
            return;
        }
        case 'E':
            qor_FileName = value;
            return;
        case 'G':
            SetNewLogMode(value);
            DebugInLogFile("Start Time", 20);
            return;
        case 'M':
            if (std::strlen(arg) > 2) frame.mailer = value;
            return;
        case 'O': {
            if (WorkingDirectory.empty()) return;
            // -O, -Oi, -Oio: both copies; -Oo: only the output copy.
            const char* next = value;
            bool in = false;
            if (*next == '\0' || *next == 'i' || *next == 'I') {
                in = true;
                if (*next != '\0') ++next;
            }
            Text255 name;
            if (in) {
                name.format("%s%s", WorkingDirectory.c_str(), "in_data.prn");
                OpenArchiveFile(name.c_str(), DEBUG_INDATA, 0);
            }
            if (*next == '\0' || *next == 'o' || *next == 'O') {
                name.format("%s%s", WorkingDirectory.c_str(), "out_data.prn");
                OpenArchiveFile(name.c_str(), DEBUG_OUTDATA, 0);
            }
            return;
        }
        case 'P':
            switch (digit) {
                case '1':
                    if (!gated) {
                        std::string v(sub);
                        ReplaceForFileName(v, ":\";,<>|\\", IllegalCharInFileName());
                        SetSwitchVariable("#PRINTERNAME#", v.c_str());
                    }
                    return;
                case '2':
                    if (!gated) SetSwitchVariable("#PCNAME#", sub);
                    return;
                case '3':
                    if (!gated) SetSwitchVariable("#USERNAME#", sub);
                    return;
                case '4':
                    if (!gated) {
                        std::string v(sub);
                        ReplaceForFileName(v, "\"%", '_');
                        SetSwitchVariable("#PRINTDOCNAME#", v.c_str(), true);
                    }
                    return;
                case '5':
                    AddChangeIntVariable("#ACCTOTALPAGES#", static_cast<std::int32_t>(std::atol(sub)));
                    return;
                case '7':
                    AddChangeIntVariable("!DIMM_EMULATION!", 1);
                    return;
                case '9':
                    SetSwitchVariable("#VAR_TCPIP_PORT#", sub);
                    return;
                default:
                    return;
            }
        case 'Q':
            switch (digit) {
                case '0':
                    if (!gated) SetSwitchVariable("#PRINTERSHARENAME#", sub);
                    return;
                case '1':
                    if (!gated) SetSwitchVariable("#PRINTERDRIVERNAME#", sub);
                    return;
                case '3':
                    LogFileName() = sub;
                    return;
                case '5':
                    if (!gated) SetSwitchVariable("#AMOUTACTIVATEQUEUES#", sub);
                    return;
                case '6':
                    if (!gated) SetSwitchVariable("#PRINTDOCNAME_UNI#", sub, true);
                    return;
                case '7':
                    if (!gated) SetSwitchVariable("#HOSTNAME#", sub);
                    return;
                case '8':
                    frame.copyStdin = true;
                    return;
                default:  // Q2 does nothing
                    return;
            }
        case 'R':
            switch (digit) {
                case '1':
                    if (!gated) SetSwitchVariable("#DRIVERLOCATION#", sub);
                    return;
                case '2':
                    if (!gated) SetSwitchVariable("#DRIVERCOMMENT#", sub);
                    return;
                case '3':
                    if (!gated) SetSwitchVariable("#USERNAME_UNI#", sub);
                    return;
                default:
                    return;
            }
        case 'V':
            PrintBanner();
            ExitProcess(0);
        default:
            ConsolePrint("Invalid switch %s\n", arg);
            return;
    }
}

// Whether a switch that takes a value (right after its letter, after the
// digit for P, Q and R) came without one, as when a space stands before it.
bool ValueLeftEmpty(const std::string& arg) {
    if (arg.size() < 2 || arg[1] == '\0') return false;
    const char letter = static_cast<char>(std::toupper(static_cast<unsigned char>(arg[1])));
    const char* digits = letter == 'P' ? "123459" : letter == 'Q' ? "013567" : letter == 'R' ? "123" : nullptr;
    if (digits != nullptr) return arg.size() == 3 && arg[2] != '\0' && std::strchr(digits, arg[2]) != nullptr;
    return arg.size() == 2 && std::strchr("CDEGM", letter) != nullptr;
}

}  // namespace

void ReadArguments(int argc, char** argv, CycleFrame& frame, bool restartCycle) {
    int plain = 0;
    // A switch given with a space before its value ("-C file.ini") leaves the
    // switch empty and the value a further argument, which is dropped.
    std::string emptySwitch;
    const int last = argc - 1 < kMaxArguments ? argc - 1 : kMaxArguments;
    for (int i = 1; i <= last; ++i) {
        std::string arg = argv[i] ? argv[i] : "";
        if (arg.size() > 249) {
            DebugInLogFile("command line argument > MAX_STRING_LEN", 101);
        } else {
            DebugInLogFile(arg, 101);
        }
        if (arg.size() > 255) arg.resize(254);

        Text1020& text = CommandLineArguments();
        if (arg.size() + text.size() + 2 < 1020) {
            text += arg;
            text += ",";
        }

        if (arg.empty() || arg[0] != '-') {
            ++plain;
            if (plain == 1) {
                frame.inputName = arg;
            } else if (plain == 2) {
                frame.outputName = arg;
                SetJobOnStandardOutput(EqualNoCase(frame.outputName.c_str(), "STDOUT"));
            } else {
                if (!emptySwitch.empty() && !restartCycle)
                    OperatorWarning("switch %s has no value: the argument after it, \"%s\", is ignored "
                                    "(write the value right after the switch: %s%s)",
                                    emptySwitch.c_str(), arg.c_str(), emptySwitch.c_str(), arg.c_str());
                if (text.size() + 27 < 1020) text += "(Last cmd ignored),";
            }
            emptySwitch.clear();
            continue;
        }
        emptySwitch.clear();
        if (plain < 2 || frame.outputName.empty()) continue;
        if (ValueLeftEmpty(arg)) emptySwitch = arg;
        HandleSwitch(arg.c_str(), frame, restartCycle);
    }
}

namespace {

// Copies standard input into a new file under the start-up directory named
// after the current time; returns false when no file could be made. A copy
// that fails on the way ends the process with kExitJobFailed.
bool CopyStandardInput(CycleFrame& frame) {
    char timeText[64] = {};
    std::time_t now = CurrentTime().seconds;
    ctime_r(&now, timeText);
    Text255 name;
    name.format("%s%s", InitWorkingDirectory.c_str(), timeText);
    std::string s = name.str();
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= 32) s.pop_back();
    std::string dir = InitWorkingDirectory.str();
    std::string rest = s.substr(dir.size());
    ReplaceForFileName(rest, ":\";,<>|\\/?* ", IllegalCharInFileName());
    std::string base = dir + rest;

    // A fresh file, never one that exists or a link: the name gets the next
    // number while it is taken.
    int fd = -1;
    std::string candidate = base;
    {
        // The copy is this job's: a stop while it exists removes it.
        const InterruptsDeferred deferred;
        for (unsigned n = 1; n <= 9999 && fd < 0; ++n) {
            fd = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            if (fd >= 0 || errno != EEXIST) break;
            candidate = base + UniqueFileNameChar() + std::to_string(n);
        }
        if (fd >= 0) frame.stdinCopySlot = RemoveOnInterrupt(candidate.c_str());
    }
    if (fd < 0) {
        LogF(10, "  Create error file %s errno: %u", candidate.c_str(), static_cast<unsigned>(errno));
        return false;
    }
    char block[4096];
    int error = 0;
    for (;;) {
        ssize_t r = ::read(0, block, sizeof block);
        if (r < 0 && errno == EINTR) continue;
        if (r == 0) break;
        if (r < 0 || !WriteAllBytes(fd, block, static_cast<std::size_t>(r))) {
            error = errno;
            break;
        }
    }
    if (::close(fd) != 0 && error == 0) error = errno;
    if (error != 0) {
        // Standard input is partly read and cannot be read again: the job is
        // lost, and a part of it must not be converted as if it were whole.
        LogF(10, "copy of standard input into %s failed, errno %u: the job is not converted", candidate.c_str(),
             static_cast<unsigned>(error));
        ::unlink(candidate.c_str());
        ForgetOnInterrupt(frame.stdinCopySlot);
        ExitProcess(kExitJobFailed);
    }
    frame.stdinCopyName = candidate;
    frame.inputName = candidate;
    return true;
}

// Without a working directory it can write, a job prints but logs nothing
// and keeps no accounting: say so where a print queue shows it.
void ReportUnusableWorkingDirectory() {
    if (InitWorkingDirectory.empty()) return;
    if (::access(InitWorkingDirectory.c_str(), W_OK | X_OK) == 0) return;
    OperatorWarning("working directory -D%s cannot be used: %s; nothing is logged", InitWorkingDirectory.c_str(),
                    std::strerror(errno));
}

// Whether the output name names the input's file (through a link or another
// path too): opening it for the output would empty the job before it is read.
bool OutputIsTheInput(std::int32_t in, const char* outputName) {
    struct stat inStat {};
    struct stat outStat {};
    const int inFd = in == kStdHandle ? 0 : in;
    if (inFd < 0 || ::fstat(inFd, &inStat) != 0 || !S_ISREG(inStat.st_mode)) return false;
    if (::stat(outputName, &outStat) != 0) return false;
    return inStat.st_dev == outStat.st_dev && inStat.st_ino == outStat.st_ino;
}

}  // namespace

void PrintBanner() {
    ConsolePrint("\n");
    ConsolePrint("\nVersion %s from %s\n", kProgramVersion, kBuildTime);
    ConsolePrint("\n\n");
    ConsoleFlush();
}

void OpenMainIOFiles(char* inputName, char* outputName) {
    if (outputName[0] == '\0') std::strcpy(outputName, "PARSE.PRN");
    OutputFileName() = outputName;
    InputFileName() = inputName;

    // The input first: a job that cannot start leaves an existing output
    // file as it was (opening the output empties it).
    std::int32_t in;
    if (EqualNoCase(inputName, "STDIN")) {
        in = kStdHandle;
    } else {
        in = ::open(inputName, O_RDONLY | O_CLOEXEC);
        int reason = errno;
        struct stat st {};
        if (in >= 0 && ::fstat(in, &st) == 0 && S_ISDIR(st.st_mode)) {
            ::close(in);
            in = -1;
            reason = EISDIR;
        }
        if (in < 0) {
            OperatorError("Could not open input file %s: %s", inputName, std::strerror(reason));
            PrintBanner();
            ExitProcess(2);
        }
    }
    std::int32_t out;
    if (EqualNoCase(outputName, "STDOUT")) {
        out = kStdHandle;
    } else {
        if (OutputIsTheInput(in, outputName)) {
            OperatorError("output file %s is the job's input: refused, the input stays as it was", outputName);
            if (in >= 0) ::close(in);
            ExitProcess(23);
        }
        out = ::open(outputName, O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        if (out < 0) {
            OperatorError("output file %s cannot be opened: %s", outputName, std::strerror(errno));
            if (in >= 0) ::close(in);
            ExitProcess(23);
        }
    }
    OutputHandle() = out;
    InputHandle() = in;
}

namespace {

// An input of no bytes converts to nothing, which the exit code does not
// tell: a file of size 0, or a stream that gave no byte.
bool InputWasEmpty() {
    // An input that failed to read is an error of its own, not an empty job.
    if (InputReadFailed()) return false;
    const std::int32_t handle = InputHandle();
    if (handle < 0 && handle != kStdHandle) return false;
    struct stat st {};
    const int fd = handle == kStdHandle ? STDIN_FILENO : handle;
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode)) return st.st_size == 0;
    return InputBytesRead() == 0;
}

}  // namespace

int QorMain(int argc, char** argv) {
    // A queue that cancels the job must not find incomplete files of it.
    InstallInterruptCleanup();
    BeginJob();
    Command_FileName.clear();
    bool restart = false;
    bool wait = false;
    bool firstCycle = true;
    int restarts = 0;

    do {
        if (firstCycle) Command_FileName.clear();
        InitGlobalProgrammeVariables();
        InitMainAllStructs();

        CycleFrame frame;
        WorkingDirectory.clear();
        qor_FileName.clear();
        InitCommandValues(-1);

        if (argc > 0 && argv[0] != nullptr) {
            frame.programDirectory = std::string_view(argv[0]).substr(0, 254);
            std::string_view p = frame.programDirectory;
            std::size_t cut = p.find_last_of("/\\");
            frame.programDirectory = cut == std::string_view::npos ? std::string_view() : p.substr(0, cut + 1);
        }
        if (argc > 1) ReadArguments(argc, argv, frame, !firstCycle);
        if (firstCycle) ReportUnusableWorkingDirectory();

        InitConverter(-1);

        if (frame.inputName.empty()) {
            ConsolePrint("NO INPUT FILE GIVEN\n");
            PrintBanner();
            ExitProcess(3);
        }
        SetMailerCommand(frame.mailer.c_str());

        if (frame.copyStdin && EqualNoCase(frame.inputName.c_str(), "STDIN") && !InitWorkingDirectory.empty())
            CopyStandardInput(frame);

        OpenMainIOFiles(frame.inputName.data(), frame.outputName.data());
        ProgramDirectory() = frame.programDirectory.c_str();
        ReportUnreadableConfigurationFile(Command_FileName.c_str());

        CallFilter();
        if (firstCycle && InputWasEmpty()) OperatorWarning("the input %s is empty: nothing to convert", frame.inputName.c_str());

        wait = StopProgramAtEnd() == 1;
        ExitConverter(1);

        const std::uint8_t noPrinting = NoPrinting();
        const std::int32_t logMode = LogMode();
        InitCommandValues(1);
        InitCommandValues(0);
        LogMode() = logMode;

        CloseOutputFile();
        if (InputHandle() != kStdHandle && InputHandle() >= 0) ::close(InputHandle());

        if ((noPrinting == 1 || RestartRequested() == 1) && !WorkingDirectory.empty() &&
            !EqualNoCase(frame.outputName.c_str(), "STDOUT")) {
            int result = std::remove(frame.outputName.c_str());
            LogF(100, "output file %s removed, Result %i", frame.outputName.c_str(), result);
        }

        restart = RestartRequested() == 1;
        // Configurations that restart each other must not run forever, and
        // the job they lose must not end as a success.
        const bool restartLoop = restart && restarts + 1 >= kMaxRestarts;
        if (restartLoop)
            LogF(10, "Restart requested %d times: the configuration keeps restarting the job, which is not converted",
                 kMaxRestarts);

        if (!frame.stdinCopyName.empty()) {
            const InterruptsDeferred deferred;
            if (std::remove(frame.stdinCopyName.c_str()) != 0)
                LogF(10, "remove file: %s failed %i", frame.stdinCopyName.c_str(), errno);
            ForgetOnInterrupt(frame.stdinCopySlot);
        }

        if (TotalNeededHeap != StateRecordsSize())
            LogF(20, "TotalNeededHeap At End: %" PRIu64 "\n", TotalNeededHeap - StateRecordsSize());
        DebugInLogFile("Stop Time", 20);

        ExitMainAllStructs();
        ExitGlobalProgrammeVariables();
        // A job whose output could not be written or whose input could not be
        // read ends here, torn down, and never as a success (nor with a restart).
        ExitIfOutputFailed();
        ExitIfInputFailed();
        firstCycle = false;
        if (restartLoop) {
            ConsolePrint("qor: restart requested %d times, stopped\n", kMaxRestarts);
            ExitProcess(kExitRestartLoop);
        }
        if (restart) ++restarts;
    } while (restart);

    if (wait) (void)std::getchar();
    return 0;
}

}  // namespace qor
