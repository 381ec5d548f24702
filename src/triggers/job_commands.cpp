// The elements of the job's command that act on the job as a whole: T
// (stapling line), ET (the program's own PJL job around each copy), EI and EJ
// (a separate PJL job before or after a copy), EB and EE (pages from numbered
// macro files at the start and end), F (the output becomes a macro file for
// mail merge) and the report-lines macro of #REPORTLINES#.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <string_view>

#include "base/base_fields.h"
#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/pcl_bytes.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "io/refeed_files.h"
#include "pcl/command_state_services.h"
#include "pcl/macros.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr auto kUelLength = static_cast<std::uint32_t>(kUel.size());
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

// A piece of PCL written through write(PclFixedWriter&), cut to 511 bytes:
// values from the command can be long.
template <class Write>
std::string Piece(Write write) {
    PclShortText<512> piece;
    write(piece.writer());
    return std::string(piece.view());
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
        PclFixedBuffer start(text);
        PclFixedWriter(start).Uel().Text(notes);
        strcat_s(text, sizeof text, staple);
        strcat_s(text, sizeof text, postScript ? "@PJL ENTER LANGUAGE=POSTSCRIPT\n" : "@PJL ENTER LANGUAGE=PCL\n");
        Write(text);
        ClearFilterPageContent();
        SetFilterOutsideJob(false);
    }
    if (!postScript) {
        char select[255];
        PclFixedBuffer macro(select);
        PclFixedWriter(macro).Macro().MacroId(num::Fixed(n, 0));
        Add2ByteStuffAroundMacroCall(select, sizeof select, 1);
        DebugInLogFile(select, 50);
        Write(select);
    }
    if (!WorkingDirectory.empty() && MakroDownloadActive != 0) {
        char path[255] = {};
        PclFixedBuffer file(path);
        PclFixedWriter(file).Text(WorkingDirectory.c_str()).Number(num::Fixed(n, 0)).Raw(".mac");
        // Only the file's bytes go out: what was queued for the filter
        // before stays queued.
        DataBuffer* queued = ReFeedChain();
        ReFeedChain() = nullptr;
        if (path[0] != '\0' && ReadFileToHeap(path, 3, nullptr) != nullptr) {
            DataBuffer* file = ReFeedChain();
            ReFeedChain() = nullptr;
            const bool complete = file != nullptr && file->HeapLen >= kUelLength &&
                                  std::memcmp(file->Data, kUel.data(), kUelLength) == 0;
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
        PclFixedBuffer macro(run);
        PclFixedWriter(macro).MacroControl(pcl_macro::kExecute);
        Add2ByteStuffAroundMacroCall(run, sizeof run, 2);
        Write(run);
    }
    if (!begin) {
        const std::string eject = PclText([](PclWriter& w) { w.Page().Tray(0); });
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
    // Recorded into their macro, from the cursor kept, with no top margin.
    WritePlain(PclText([](PclWriter& w) {
        w.Macro().MacroId(kReportLinesMacro);
        w.MacroControl(kNoValue).PushCursor().Page().TopMargin(kNoValue);
    }));
    if (fill > 0) {
        WritePlain(PclText([&](PclWriter& w) { w.Rectangle().PatternId(fill); }));
    } else {
        // A user-defined pattern: format 20, continuation 0, one bit per
        // pixel, reserved, height, width 8, 600 by 600 dpi, the rows.
        const bool sparse = fill < 0;
        const std::uint8_t height = sparse ? 2 : 4;
        std::string pattern = PclText([&](PclWriter& w) { w.Rectangle().PatternData(sparse ? 14 : 16); });
        const std::uint8_t head[12] = {20, 0, 1, 0, 0, height, 0, 8, 0x02, 0x58, 0x02, 0x58};
        pattern.append(reinterpret_cast<const char*>(head), sizeof head);
        if (sparse) pattern.append("\x11\x44", 2);
        else pattern.append("\x01\x04\x10\x40", 4);
        WritePlain(pattern);
    }
    // The first bar's place and size: across and along the page as turned.
    const bool turned = orientation == 90;
    WritePlain(Piece([&](PclFixedWriter& w) {
        auto place = w.Cursor();
        if (turned) place.ToY(num::Fixed(across, 2)).ToX(num::Fixed(first, 2));
        else place.ToX(num::Fixed(across, 2)).ToY(num::Fixed(first, 2));
        auto size = w.Rectangle();
        if (turned) size.Height(num::Fixed(length, 1)).Width(num::Fixed(thickness, 1));
        else size.Width(num::Fixed(length, 1)).Height(num::Fixed(thickness, 1));
    }));
    for (int i = 0; i < bars; ++i) {
        // A shaded (2) or patterned (4) bar, then the step to the next.
        std::string bar = PclText([&](PclWriter& w) { w.Rectangle().Fill(fill > 0 ? 2 : 4); });
        if (i + 1 < bars)
            bar += Piece([&](PclFixedWriter& w) { turned ? w.MoveRight(num::Fixed(step, 1)) : w.MoveDown(num::Fixed(step, 1)); });
        WritePlain(bar);
    }
    WritePlain(PclText([](PclWriter& w) {
        w.PopCursor().MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
    }));
}

void OpenMailMergeFile() {
    const std::int32_t number = FilterFormNumber();
    char path[255] = {};
    PclFixedBuffer file(path);
    PclFixedWriter(file).Text(WorkingDirectory.c_str()).Number(static_cast<unsigned long>(number)).Raw(".mac");
    if (WorkingDirectory.empty() || path[0] == '\0' || !RedirectOutputToFile(path)) {
        DebugInLogFile("Mail Merge WorkDir missing or Open failed", 10);
        SetFilterFormNumber(0);
        return;
    }
    LogF(50, "Mail Merge or Macro file created: %s", path);
    // The file holds a macro that starts from the PCL defaults it sets.
    Write(PclText([](PclWriter& w) {
        w.MacroControl(pcl_macro::kStartDefinition).PushCursor().TextParsingMethod(kNoValue);
        w.Palette().SelectPalette(kNoValue);
        w.Sequence("&b").Param(kNoValue, 'M');
        w.EnterHpgl2(kNoValue).Raw("IN;").EnterPcl(kNoValue);
        w.Sequence("*l").Param(kNoValue, 'R');
    }));
}

}  // namespace

const char* GetNextArgument(const char* text, char separator) {
    if (text == nullptr) return text;
    const char* at = std::strchr(text, separator);
    return at != nullptr ? at + 1 : text + std::strlen(text);
}

void QOR_HandleStapleElement() {
    if (ParseStruct == nullptr) return;
    Text2048& command = EditJobCommand();
    for (std::size_t i = 0; i < command.size(); ++i)
        if (command[i] >= 'a' && command[i] <= 'z') command[i] = static_cast<char>(command[i] - 32);
    const char* s = command.c_str();
    for (std::size_t i = 0; s[i] != '\0';) {
        if (s[i] == 'T') {
            const long n = ts_atol(s + i + 1);
            // The code is the number plus 2: a number past what the code
            // holds names no stapling, as one below -1 does.
            if (n >= -1 && n <= std::numeric_limits<std::int32_t>::max() - 2) {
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
    const std::string enter = "@PJL ENTER LANGUAGE=PCL\n";
    AddStringToReFeed(enter.data(), static_cast<std::uint32_t>(enter.size()), nullptr, 0, 1);
    SetFilterOutsideJob(false);
}

void TestEICommand(const char* element) {
    if (ParseStruct == nullptr || element == nullptr || JobCommand().empty()) return;
    const char* command = JobCommand().c_str();
    std::string key = element;
    PclWriter(key).Number(ActualCopyNumber());
    const char* found = FindCopyElement(command, key);
    if (found == nullptr) {
        const char* d = command[0] == 'D' ? command : std::strstr(command, ";D");
        if (d == nullptr) return;
        if (*d == ';') ++d;
        key = element;
        PclWriter(key).Number(static_cast<unsigned long>(ts_atol(d + 1 + (d[1] == '+' ? 1 : 0))));
        found = FindCopyElement(command, key);
        if (found == nullptr) return;
    }
    auto* saved = static_cast<char*>(ts_malloc(2048));
    if (saved == nullptr) return;
    std::memcpy(saved, command, JobCommand().size() + 1);
    const std::string behind(found + key.size());
    std::string single = "C";
    PclWriter(single).Number(ActualCopyNumber()).Raw(behind);
    const std::size_t end = single.find(';');
    if (end != std::string::npos) single.resize(end + 1);
    SetJobCommand(single);
    LogF(50, "%s command performed", element);
    char notes[510] = {};
    DoAddTovarinNoteAfterUEL(-2, notes, sizeof notes);
    const std::string head = PclText([](PclWriter& w) { w.Uel().Raw("@PJL JOB NAME=\"MYQORJOB\" DISPLAY=\"MY QOR JOB\"\n"); }) +
                             notes + "@PJL ENTER LANGUAGE=PCL\n";
    AddStringToReFeed(head.data(), static_cast<std::uint32_t>(head.size()), nullptr, 0, 1);
    QOR_AddPrintCommands(3, 0, 0, 0);
    QOR_AddPrintCommands(1, 0, 0, 0);
    SetJobCommand(saved);
    ts_free(saved);
    const std::string tail =
        PclText([](PclWriter& w) { w.EnterPcl(0).Uel().Raw("@PJL EOJ NAME=\"MYQORJOB\"\n").Uel(); });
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
    PclFixedBuffer path(file);
    PclFixedWriter(path).Text(InitWorkingDirectory.c_str()).Raw("stapling.ini");
    for (std::int32_t section = -1; section < kMaxStaplingSections; ++section) {
        char name[16];
        PclFixedBuffer number(name);
        PclFixedWriter(number).Number(static_cast<int>(section));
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
