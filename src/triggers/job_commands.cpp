// The elements of the job's command that act on the job as a whole: T
// (stapling line), ET (the program's own PJL job around each copy), EI and EJ
// (a separate PJL job before or after a copy), EB and EE (pages from numbered
// macro files at the start and end), F (the output becomes a macro file for
// mail merge) and the report-lines macro of #REPORTLINES#.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pjl_job_header.h"
#include "io/refeed_files.h"
#include "pcl/command_state_services.h"
#include "pcl/macros.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr char kEsc = 0x1B;
constexpr char kUel[] = "\x1b%-12345X";
constexpr std::uint32_t kUelLength = 9;
constexpr std::uint32_t kReportLinesMacro = 17598;
// The stapling table's sections are "-1", "0", "1", ...: a table never holds
// this many.
constexpr std::int32_t kMaxStaplingSections = 100000;
// The macro files of EB and EE are named by whole numbers.
constexpr double kMaxMacroFileNumber = 4294967295.0;

void Write(std::string_view text) {
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

void WritePlain(std::string_view text) {
    AddOutString(0, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    return text;
}

// The added pages of one EB or EE element with macro number n.
void AddedPagesOfElement(bool begin, double n) {
    const bool postScript = JobLanguageCode() == kLangPostScript;
    if (begin && !FilterEraseAllPjl()) {
        char notes[510] = {};
        DoAddTovarinNoteAfterUEL(-2, notes, sizeof notes);
        char staple[510] = {};
        GetStaplePJLCommand(staple, sizeof staple, FilterStapleCode());
        char text[255] = {};
        sprintf_s(text, sizeof text, "%c%c-12345X%s", kEsc, '%', notes);
        strcat_s(text, sizeof text, staple);
        strcat_s(text, sizeof text, postScript ? "@PJL ENTER LANGUAGE=POSTSCRIPT\n" : "@PJL ENTER LANGUAGE=PCL\n");
        Write(text);
        ClearFilterPageContent();
        SetFilterOutsideJob(false);
    }
    if (!postScript) {
        char select[255];
        sprintf_s(select, sizeof select, "%c&f%.0fY", kEsc, n);
        Add2ByteStuffAroundMacroCall(select, sizeof select, 1);
        DebugInLogFile(select, 50);
        Write(select);
    }
    if (!WorkingDirectory.empty() && MakroDownloadActive != 0) {
        char path[255] = {};
        sprintf_s(path, sizeof path, "%s%.0f.mac", WorkingDirectory.c_str(), n);
        // Only the file's bytes go out: what was queued for the filter
        // before stays queued.
        DataBuffer* queued = ReFeedChain();
        ReFeedChain() = nullptr;
        if (path[0] != '\0' && ReadFileToHeap(path, 3, nullptr) != nullptr) {
            DataBuffer* file = ReFeedChain();
            ReFeedChain() = nullptr;
            const bool complete = file != nullptr && file->HeapLen >= kUelLength &&
                                  std::memcmp(file->Data, kUel, kUelLength) == 0;
            DumpFullDataToOutPut(file, 0);
            ReFeedChain() = queued;
            if (complete) return;
        } else {
            FreeDataBufferChain(ReFeedChain());
            ReFeedChain() = queued;
        }
    }
    if (!postScript) {
        char run[255];
        sprintf_s(run, sizeof run, "%c&f2X", kEsc);
        Add2ByteStuffAroundMacroCall(run, sizeof run, 2);
        Write(run);
    }
    if (!begin) {
        const std::string eject = Format("%c&l0H", kEsc);
        DebugInLogFile(eject, 50);
        Write(eject);
        if (!FilterEraseAllPjl()) {
            Write(kUel);
            ClearFilterPageContent();
            SetFilterOutsideJob(true);
        }
    }
}

// The key of EI or EJ for a copy, found as an element head followed by
// something other than a further digit; null when there is none.
const char* FindCopyElement(const char* command, const std::string& key) {
    for (const char* at = std::strstr(command, key.c_str()); at != nullptr; at = std::strstr(at + 1, key.c_str())) {
        if ((at == command || at[-1] == ';') && at[key.size()] > '9') return at;
    }
    return nullptr;
}

void WriteReportLinesMacro() {
    char values[256] = {};
    GetVariable("#REPORTLINES#", values, 255);
    if (values[0] == '\0') return;
    const char* v = values;
    double first = ts_atof(v);
    v = GetNextArgument(v, ',');
    double step = ts_atof(v);
    v = GetNextArgument(v, ',');
    double thickness = ts_atof(v);
    v = GetNextArgument(v, ',');
    const int bars = std::atoi(v);
    v = GetNextArgument(v, ',');
    const int fill = std::atoi(v);
    v = GetNextArgument(v, ',');
    double length = ts_atof(v);
    v = GetNextArgument(v, ',');
    const int orientation = std::atoi(v);
    v = GetNextArgument(v, ',');
    const double across = ts_atof(v);
    if (bars <= 0) return;
    if (step == 0) step = 240;
    if (thickness <= 0) thickness = 120;
    if (length <= 0) length = 14400;
    WritePlain(Format("%c&f%uY%c&fX%c&fS%c&lE", kEsc, kReportLinesMacro, kEsc, kEsc, kEsc));
    if (fill > 0) {
        WritePlain(Format("%c*c%iG", kEsc, fill));
    } else {
        // A user-defined pattern: format 20, continuation 0, one bit per
        // pixel, reserved, height, width 8, 600 by 600 dpi, the rows.
        const bool sparse = fill < 0;
        const std::uint8_t height = sparse ? 2 : 4;
        std::string pattern = Format("%c*c%iW", kEsc, sparse ? 14 : 16);
        const std::uint8_t head[12] = {20, 0, 1, 0, 0, height, 0, 8, 0x02, 0x58, 0x02, 0x58};
        pattern.append(reinterpret_cast<const char*>(head), sizeof head);
        if (sparse) pattern.append("\x11\x44", 2);
        else pattern.append("\x01\x04\x10\x40", 4);
        WritePlain(pattern);
    }
    if (orientation == 90) {
        WritePlain(Format("%c&a%.2fv%.2fH%c*c%.1fv%.1fH", kEsc, across, first, kEsc, length, thickness));
    } else {
        WritePlain(Format("%c&a%.2fh%.2fV%c*c%.1fh%.1fV", kEsc, across, first, kEsc, length, thickness));
    }
    for (int i = 0; i < bars; ++i) {
        std::string bar = Format("%c*c%iP", kEsc, fill > 0 ? 2 : 4);
        if (i + 1 < bars) bar += orientation == 90 ? Format("%c&a+%.1fH", kEsc, step) : Format("%c&a+%.1fV", kEsc, step);
        WritePlain(bar);
    }
    WritePlain(Format("%c&f1S%c&f1X%c&f10X", kEsc, kEsc, kEsc));
}

void OpenMailMergeFile() {
    const std::int32_t number = FilterFormNumber();
    char path[255] = {};
    sprintf_s(path, sizeof path, "%s%lu.mac", WorkingDirectory.c_str(), static_cast<unsigned long>(number));
    if (WorkingDirectory.empty() || path[0] == '\0' || !RedirectOutputToFile(path)) {
        DebugInLogFile("Mail Merge WorkDir missing or Open failed", 10);
        SetFilterFormNumber(0);
        return;
    }
    LogF(50, "Mail Merge or Macro file created: %s", path);
    Write(Format("%c&f0X%c&fS%c&tP%c&pS%c&bM%c%%BIN;%c%%A%c*lR", kEsc, kEsc, kEsc, kEsc, kEsc, kEsc, kEsc, kEsc));
}

}  // namespace

const char* GetNextArgument(const char* text, char separator) {
    if (text == nullptr) return text;
    const char* at = std::strchr(text, separator);
    return at != nullptr ? at + 1 : text + std::strlen(text);
}

void QOR_HandleStapleElement() {
    if (ParseStruct == nullptr) return;
    Text2048& command = JobCommand();
    for (std::size_t i = 0; i < command.size(); ++i)
        if (command[i] >= 'a' && command[i] <= 'z') command[i] = static_cast<char>(command[i] - 32);
    const char* s = command.c_str();
    for (std::size_t i = 0; s[i] != '\0';) {
        if (s[i] == 'T') {
            const long n = ts_atol(s + i + 1);
            if (n >= -1) {
                SetFilterStapleCode(static_cast<std::int32_t>(n + 2));
                DebugInLogFile("Staple Command in QOR Found", 100);
            }
        }
        while (s[i] != '\0' && s[i] != ';') ++i;
        if (s[i] == ';') ++i;
    }
}

void InsertUELStartInfo() {
    SendBeginOfQOR_Job();
    char staple[510] = {};
    GetStaplePJLCommand(staple, sizeof staple, FilterStapleCode());
    if (staple[0] != '\0') Write(staple);
    DebugInLogFile("QOR_ET_MODE_WITHINCOPY performed", 50);
    const std::string enter = Format("@PJL ENTER LANGUAGE=PCL%c", '\n');
    AddStringToReFeed(enter.data(), static_cast<std::uint32_t>(enter.size()), nullptr, 0, 1);
    SetFilterOutsideJob(false);
}

void TestEICommand(const char* element) {
    if (ParseStruct == nullptr || element == nullptr || JobCommand().empty()) return;
    const char* command = JobCommand().c_str();
    std::string key = Format("%s%u", element, ActualCopyNumber());
    const char* found = FindCopyElement(command, key);
    if (found == nullptr) {
        const char* d = command[0] == 'D' ? command : std::strstr(command, ";D");
        if (d == nullptr) return;
        if (*d == ';') ++d;
        key = Format("%s%lu", element, static_cast<unsigned long>(ts_atol(d + 1 + (d[1] == '+' ? 1 : 0))));
        found = FindCopyElement(command, key);
        if (found == nullptr) return;
    }
    auto* saved = static_cast<char*>(ts_malloc(2048));
    if (saved == nullptr) return;
    std::memcpy(saved, command, JobCommand().size() + 1);
    const std::string behind(found + key.size());
    std::string single = Format("C%u", ActualCopyNumber()) + behind;
    const std::size_t end = single.find(';');
    if (end != std::string::npos) single.resize(end + 1);
    JobCommand() = single;
    LogF(50, "%s command performed", element);
    char notes[510] = {};
    DoAddTovarinNoteAfterUEL(-2, notes, sizeof notes);
    const std::string head = Format("%c%c-12345X@PJL JOB NAME=\"MYQORJOB\" DISPLAY=\"MY QOR JOB\"%c", kEsc, '%', '\n') +
                             notes + "@PJL ENTER LANGUAGE=PCL\n";
    AddStringToReFeed(head.data(), static_cast<std::uint32_t>(head.size()), nullptr, 0, 1);
    QOR_AddPrintCommands(3, 0, 0, 0);
    QOR_AddPrintCommands(1, 0, 0, 0);
    JobCommand() = saved;
    ts_free(saved);
    const std::string tail = Format("%c%%0A%c%%-12345X@PJL EOJ NAME=\"MYQORJOB\"\n%c%%-12345X", kEsc, kEsc, kEsc);
    AddStringToReFeed(tail.data(), static_cast<std::uint32_t>(tail.size()), nullptr, 0, 1);
}

void QOR_TestBeginEndAddedPages(const char* element) {
    if (ParseStruct == nullptr || element == nullptr || JobCommand().empty()) return;
    if (std::strlen(element) + 28 < 255) LogF(100, "QOR_TestBeginEndAddedPages(%s", element);
    const bool begin = std::strcmp(element, "EB") == 0;
    // The elements are read from a copy: the pages may feed text that
    // changes nothing of the command, but the copy keeps the walk safe.
    const std::string command = JobCommand().str();
    for (const char* at = GetNextECommand(command.c_str(), element); at != nullptr;
         at = GetNextECommand(at + 2, element)) {
        const double n = ts_atof(at + 2);
        if (n <= 0) continue;
        if (n > kMaxMacroFileNumber || std::nearbyint(n) < 1) {
            LogF(10, "QOR %s element: macro number %.0f out of range", element, n);
            continue;
        }
        AddedPagesOfElement(begin, n);
    }
}

char* GetStaplePJLCommand(char* buffer, std::uint32_t size, std::int32_t stapleCode) {
    DebugInLogFile("GetStaplePJLCommand()", 101);
    if (buffer == nullptr || size == 0) return buffer;
    buffer[0] = '\0';
    if (stapleCode == 0) return buffer;
    bool started = false;
    if (!JobConfigurationOpen() && PtrToIniHandler_struct == nullptr) {
        if (StartIniHandler("") == 0) return buffer;
        started = true;
    }
    char file[255] = {};
    sprintf_s(file, sizeof file, "%sstapling.ini", InitWorkingDirectory.c_str());
    for (std::int32_t section = -1; section < kMaxStaplingSections; ++section) {
        char name[16];
        sprintf_s(name, sizeof name, "%i", static_cast<int>(section));
        char value[510] = {};
        GetIniSetting(0, file, name, "Val", value, sizeof value);
        if (value[0] == '\0') break;
        if (ts_atol(value) != static_cast<long>(stapleCode) - 2) continue;
        GetIniSetting(0, file, name, "PJL", buffer, size);
        if (buffer[0] == '\0') strcpy_s(buffer, size, "@PJL COMMENT \"No Stapling\"");
        strcat_s(buffer, size, "\n");
        ConvertFromHexToAscii(1, buffer);
        SubstitutionOptions options;
        options.pjlStrings = true;
        ReplaceVariables(buffer, size, options);
        break;
    }
    if (started) ExitIniHandler();
    LogF(101, "  returns: %s", buffer);
    return buffer;
}

void QOR_WriteFormAndReportMacros() {
    if (ParseStruct == nullptr) return;
    if (FilterFormNumber() > 0) OpenMailMergeFile();
    WriteReportLinesMacro();
}

void QOR_ClearRegistrationOffsets() { ClearRegistrationOffsets(); }

}  // namespace qor
