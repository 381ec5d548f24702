// Set-up of a job: its variables, the default sections, the pre-parsing pass,
// the start-up programs and the start-up macro file.
#include "job/job_setup.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/config_state.h"
#include "config/config_sections.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/external_programs.h"
#include "io/input_source.h"
#include "io/io_state.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "pcl/pcl_fields.h"
#include "pcl/preparser.h"
#include "road/input_road.h"

namespace qor {

namespace {

// An existing variable of that name is changed, a missing one is added.
void SetText(const char* name, const char* value) { AddChangeVariable(0, name, value, kKindVariable, 0); }

std::string RandomFromDevice() {
    // The four bytes alone are read: a stream would fill its buffer of some
    // kilobytes from the device at every job.
    const int device = ::open("/dev/urandom", O_RDONLY | O_CLOEXEC);
    // Without the device the job still starts: the null pointer gives the fixed text "00000000".
    if (device < 0) return RandomNumberText(nullptr);
    unsigned char bytes[4] = {};
    std::size_t got = 0;
    // A read may deliver fewer bytes than asked for, so each pass continues at bytes + got: after
    // 3 bytes the next pass asks for 1. A read interrupted by a signal is tried again; end of file
    // or another error ends the loop.
    while (got < sizeof bytes) {
        const ssize_t n = ::read(device, bytes + got, sizeof bytes - got);
        if (n > 0) {
            got += static_cast<std::size_t>(n);
        } else if (n == 0 || errno != EINTR) {
            break;  // a byte that cannot be read counts as 0
        }
    }
    ::close(device);
    return RandomNumberText(bytes);
}

// An empty file name or a null program directory leaves its variables untouched, so they are not
// set to an empty text.
void DefineNameVariables() {
    const char* in = InputFileName().c_str();
    if (in[0] != '\0') {
        SetText("#IN_QOR_FILENAME#", in);
        SetText("#IN_QOR_FILENAMEWITHOUTPATH#", GetFileNameOutOfFullPath(in));
    }
    const char* out = OutputFileName().c_str();
    if (out[0] != '\0') {
        SetText("#OUT_QOR_FILENAME#", out);
        SetText("#OUT_QOR_FILENAMEWITHOUTPATH#", GetFileNameOutOfFullPath(out));
    }
    SetText("#RANDOM#", RandomFromDevice().c_str());
    if (ProgramDirectory() != nullptr) SetText("#QOR_PROG_PATH#", ProgramDirectory());
}

void DefineJobVariables() {
    char start[50] = {};
    AddTimeToString(start, sizeof start, 0, 0);
    SetText("#VAR_START_TIME#", start);
    AddProcessTime(0);

    // Any value other than -1 here skips the file names, the random number and the program path
    // together.
    if (GetIntVariable("!DIMM_EMULATION!") == -1) DefineNameVariables();

    if (!WorkingDirectory.empty()) {
        SetText("#QOR_FORMS_PATH#", WorkingDirectory.c_str());
        SetText("#QOR_STARTUPFORMS_PATH#", WorkingDirectory.c_str());
    }
    char version[255];
    strcpy_s(version, sizeof version, kProgramVersion);
    SetText("#VERSION_NO#", version);
    for (const char* counter : {"#VAR_BARCODE_COUNTER#", "#VAR_FORMSLOAD_COUNTER#", "#VAR_UNICODE_CHAR_COUNTER#",
                                "#VAR_UNICODE_CHARMISS_COUNTER#", "#VAR_UNICODE_DOLLAR_COUNTER#", "#ACCTOTALPAGES#"})
        AddChangeIntVariable(counter, 0);
    SetText("#VAR_QORCOMMAND_USED#", "FALSE");
    SetText("#VAR_UNICODE_USED#", "FALSE");
    SetText("#VAR_INFILESIZE#", "0");
    SetText("#INIT_COMMANDFILE#", Command_FileName.c_str());
    AddChangeIntVariable("#VAR_ACTROWNO#", 0);
    AddChangeIntVariable("#VAR_ACTCOLNO#", 0);
    AddVariableDates();
}

// NoPrinting is forced to 0 while the macro file loads and put back afterwards. The early return
// covers only the value 1, so another nonzero value can be the one restored.
void SendStartUpMacroFile() {
    if (InitWorkingDirectory.empty() || NoPrinting() == 1) return;
    const std::uint8_t saved = NoPrinting();
    SetNoPrinting(0);
    std::uint8_t loaded = 0;
    LoadFont2("job_init.mac", &loaded, 0);
    if (loaded != 0) TotalEraseWriteBuffer();
    SetNoPrinting(saved);
}

}  // namespace

// The first byte is the lowest: 01 00 00 00 gives "00000001", and FF FF FF FF is -1, which also
// gives "00000001".
std::string RandomNumberText(const unsigned char* bytes) {
    if (bytes == nullptr) return "00000000";
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    const std::int32_t value = static_cast<std::int32_t>(bits);
    // The absolute value of the most negative number does not exist; it stays
    // negative, as the number itself.
    const std::int32_t magnitude = value == INT32_MIN ? value : (value < 0 ? -value : value);
    // Eight is the least width, not the limit: 2147483647 keeps its ten digits, and the longest
    // text, "-2147483648", takes 12 bytes with its end mark.
    char text[16];
    std::snprintf(text, sizeof text, "%08d", static_cast<int>(magnitude));
    return text;
}

// The order matters: the variables are defined before the INI handler starts, and the default
// sections are read before the pre-parsing pass. The start-up programs have already run when a
// missing analyse chain ends the set-up.
bool SetUpJob() {
    PclParseFields& ps = PclParse();
    ps.FirstPageInsertState = 0;
    ps.IniHandlerStarted = 0;
    ps.RasterInData = 0;
    DebugInLogFile("Call Filter", 100);

    DefineJobVariables();

    ps.IniHandlerStarted = StartIniHandler("");
    // The sections are read only when the handler reported 1; PREPARSING is left as it stood
    // unless both steps succeed.
    if (ps.IniHandlerStarted == 1 && ReadAllDefaultSectionsFromIniFile(1) == 1) ps.PREPARSING = 1;

    // Called whatever PREPARSING holds; the chunk list tested next shows whether page variables
    // are needed.
    PreParsing();
    if (PreparseChunkList() != nullptr) {
        SetText("#ACTREADPAGECOUNTER#", "1");
        SetText("#PAGEBREAK#", PclText([](PclWriter& w) { w.Mark(-1985); }).c_str());
    }

    CallStartUpSoftWare(JobInputRoad().search);

    // Leaving here skips both the macro file and the closing process time entry.
    if (AnalyseChain() == nullptr) return false;
    SendStartUpMacroFile();
    AddProcessTime(0);
    return true;
}

}  // namespace qor
