// The program's own PJL lines in the job output: the comment and resolution
// lines behind a UEL, and the PJL job that the program opens and closes
// around the output when the command language asks for it.
#include <cstring>
#include <string>
#include <string_view>

#include "base/bounded_text.h"
#include "base/globals.h"
#include "base/log.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/output_sink.h"
#include "io/page_order.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "io/pjl_text.h"

namespace qor {

namespace {

// A PJL line of the program holds at most this many characters (the 255-byte
// texts it is built in).
constexpr std::size_t kMaxLine = 254;

void Write(std::string_view text) {
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text.data()), static_cast<std::uint32_t>(text.size()));
}

// Whether the job's command string asks for the resolution: "E<d>" at its
// start or right after an 'E' or 'e', or "ET<d>" anywhere.
bool AsksForResolution(std::string_view command, char digit) {
    const std::string e{'E', digit};
    if (command.substr(0, 2) == e) return true;
    for (std::size_t at = command.find(e); at != std::string_view::npos; at = command.find(e, at + 1))
        if (at > 0 && (command[at - 1] == 'E' || command[at - 1] == 'e')) return true;
    return command.find(std::string{'E', 'T', digit}) != std::string_view::npos;
}

std::string_view ResolutionLine() {
    const std::string_view command = IoParse().QOR_JobCommand;
    if (AsksForResolution(command, '3')) return "@PJL SET RESOLUTION=300\n";
    if (AsksForResolution(command, '6')) return "@PJL SET RESOLUTION=600\n";
    return {};
}

// The comment and resolution lines, at most 254 characters in all. A date
// too long for the room is cut inside its quotes.
std::string TovarinNote() {
    std::string text;
    const std::string_view resolution = ResolutionLine();
    if (IoParse().ADD_PJL_TOVARIN_COMMENT) {
        text = "@PJL COMMENT \"Job processed by qor\"\n";
        if (const char* date = GetPtrToVariable("#DATESERIAL#", kKindVariable)) {
            const std::size_t room = kMaxLine - text.size() - resolution.size();
            text += QuotedPjlLine("@PJL COMMENT ", std::string("at ") + date, "\n", room);
        }
    }
    text += resolution;
    return text;
}

}  // namespace

char* DoAddTovarinNoteAfterUEL(std::int32_t target, char* buffer, std::uint32_t size) {
    if (ParseStruct == nullptr) return target == -2 ? buffer : nullptr;
    const std::string text = TovarinNote();
    if (target == -2) {
        if (buffer == nullptr || size == 0) return buffer;
        strcpy_s(buffer, size, text.c_str());
        return buffer;
    }
    if (text.empty()) return nullptr;
    if (target == -1) Write(text);
    else WriteOutputToDescriptor(target, text.data(), text.size());
    return nullptr;
}

void SendBeginOfQOR_Job() {
    if (ParseStruct == nullptr) return;
    Write(PclText([](PclWriter& w) { w.Uel().Raw("@PJL JOB NAME=\"QOR_JOB\" START=1     DISPLAY=\"MY QOR JOB\"\n"); }));
    if (const char* name = GetPtrToVariable("#PRINTDOCNAME#", kKindVariable))
        Write(QuotedPjlLine("@PJL SET JOBNAME=", name, "\n", kMaxLine));
    if (const char* user = GetPtrToVariable("#USERNAME#", kKindVariable))
        Write(QuotedPjlLine("@PJL SET USERNAME=", user, "\n", kMaxLine));
    DoAddTovarinNoteAfterUEL(-1, nullptr, 0);
    AddChangeIntVariable("#ACCTOTALPAGES#", 0);
    DebugInLogFile("PJL JOB added (ET command)", 50);
    PageStateAtJobFrame();
}

void SendEndOfQOR_Job() {
    if (ParseStruct == nullptr) return;
    CheckForEvenOddPages();
    Write(PclText([](PclWriter& w) { w.EnterPcl(0).Uel().Raw("@PJL EOJ NAME=\"QOR_JOB\"\n").Uel(); }));
    PageStateAtJobFrame();
    DebugInLogFile("PJL EOJ added (ET command)", 50);
}

}  // namespace qor
