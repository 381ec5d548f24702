// The UEL (ESC % - 12345 X): each job of the input begins with one. The
// handler resets the page state for the new job, lines the analyse buffer up
// so that the UEL and the PJL header behind it stand in one buffer, tests the
// language of the job that follows, and rewrites its PJL header while it is
// still in the buffer: the print settings configured for the conversion,
// stapling, copy counts, the program's own job line and comment lines.
#include <cstdint>
#include <cstring>
#include <string>

#include "barcode/barcode_services.h"
#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/subsystem_table.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "pcl/colour.h"
#include "pcl/command_language_calls.h"
#include "pcl/escape_handlers.h"
#include "pcl/escape_helpers.h"
#include "pcl/page_break.h"
#include "pcl/pcl_fields.h"
#include "pcl/uel_rewrite_state.h"
#include "road/analyse_feed.h"

namespace qor {

namespace {

constexpr auto kUelLength = static_cast<std::uint32_t>(kUel.size());

void EmptySequence() {
    PclParseFields& ps = PclParse();
    ps.EscSEQCount = 0;
    ps.EscSEQ[0] = 0;
    ps.EscActive = 0;
    ps.EscConfirmed = 0;
    ps.EscFreeEscape = 0;
}

// The first header line that begins with the prefix, or an empty text.
std::string HeaderLine(const char* prefix) {
    char line[257];
    GetPJLCommandArgument(prefix, line, sizeof line);
    return line;
}

bool FirstLineHolds(const char* prefix, const char* text) { return HeaderLine(prefix).find(text) != std::string::npos; }

// Step 1: the page state of the new job.
void ResetPageState() {
    PclParseFields& ps = PclParse();
    ps.Hmi = 0.0f;
    ps.TextParsingMethod = 0;
    ps.RectangleWidth = -1.0f;
    ps.RectangleHeight = -1.0f;
    ResetPageStateForNewJob();
}

// Step 4: the job's copy count becomes the command language's, once per
// cycle; the printer must not make the copies as well.
void TakeQuantity() {
    if (!UseQtyFactor()) return;
    if (PclParse().QOR_QtyTaken == 0) {
        const std::string line = HeaderLine("@PJL SET QTY");
        const std::size_t equals = line.find('=');
        if (equals != std::string::npos) {
            const std::int32_t n = ts_atoi(line.c_str() + equals + 1);
            if (n > 0) {
                PclParse().QOR_QtyTaken = static_cast<std::uint32_t>(n);
                if (RepeatEachPage() > 0 && CommandMode() == 2) {
                    SetRepeatEachPage(n);
                } else {
                    SetRepeatFullDataStream(n);
                    AddChangeIntVariable("#QORCOPYFACTOR_K#", n);
                }
            }
        }
    }
    DeletePJLCommand("@PJL SET QTY");
}

enum class Alignment { InPlace, ReadAgain };

// Step 8: unless the UEL stands at the front of a full buffer, the UEL and
// everything behind it go in front of the next buffer, so that the header is
// read whole from there. A UEL with a full buffer's worth of bytes behind it
// stays where it is as well: moving them would make an input of many UELs
// cost time that grows with the square of its size.
Alignment AlignBuffer(std::uint32_t& pos) {
    DataBuffer* buf = AnalyseChain();
    const std::uint32_t most = MaxReadBuffer() < 16384 ? MaxReadBuffer() : 16384;
    const std::uint32_t rest = buf->HeapLen - pos;  // the "X" and what follows
    if ((pos <= kUelLength && buf->HeapLen >= most) || rest > most) return Alignment::InPlace;

    auto* aside = static_cast<std::uint8_t*>(ts_malloc(static_cast<std::uint64_t>(rest) + 3));
    if (aside == nullptr) {
        DebugInLogFile("Malloc Error at UEL", 10);
        return Alignment::InPlace;
    }
    std::memcpy(aside, buf->Data + pos, rest);
    buf->HeapAktLen = buf->HeapLen;
    GetNextBufferToAnalyse(0);

    DataBuffer* next = AnalyseChain();
    const std::uint32_t unread =
        next != nullptr && next->HeapAktLen < next->HeapLen ? next->HeapLen - next->HeapAktLen : 0;
    const std::uint64_t length = static_cast<std::uint64_t>(rest) + kUelLength + unread;
    DataBuffer* fresh = length < 0xFFFFFFF0ull ? GetNewDataBuffer(static_cast<std::uint32_t>(length)) : nullptr;
    if (fresh == nullptr) {
        ts_free(aside);
        DebugInLogFile("ReMalloc Error at UEL", 10);
        ExitProcess(22);
    }
    // Byte 0 is never read: the driver steps from it to the UEL at 1.
    std::memcpy(fresh->Data + 1, kUel.data(), kUelLength - 1);
    std::memcpy(fresh->Data + kUelLength, aside, rest);
    if (unread > 0) std::memcpy(fresh->Data + kUelLength + rest, next->Data + next->HeapAktLen, unread);
    ts_free(aside);
    UelRewriteOfCycle().bytesExamined += length;
    fresh->HeapLen = static_cast<std::uint32_t>(length);
    if (next != nullptr) {
        fresh->Kind = next->Kind;
        fresh->Next = next->Next;
        ts_free(next);
    }
    SetAnalyseChain(fresh);

    if (AnalyseUnreadCount() != 0) {
        // The UEL's first eight bytes are read again, and the driver steps
        // over byte 0: the count of bytes taken stays exact (the sum wraps
        // back when the UEL began the cycle).
        PclParse().AnalysedByteCount -= 9;
        EmptySequence();
        fresh->HeapAktLen = 0;
        NewJobOutputState();
        return Alignment::ReadAgain;
    }
    // The input has ended: the header is handled where it now stands.
    SetAnalyseUnreadCount(1);
    fresh->HeapAktLen = kUelLength;
    pos = kUelLength;
    return Alignment::InPlace;
}

// Step 14: a later job that is not converted passes through unchanged with
// the rest of the input: nothing of it is lost.
EscEnd PassRestOfInput(std::int32_t language) {
    PclParseFields& ps = PclParse();
    ps.PassRestUnchanged = 1;
    ps.PjlHeaderFirstPageState = 0;
    SetRepeatFullDataStream(0);
    AddChangeIntVariable("#QORCOPYFACTOR_K#", 0);
    DataMode() = kDataModePassThrough;
    TurnOffAllEmulations();
    LogF(50, "UEL: the next job (language %i) is not converted", static_cast<int>(language));
    DebugInLogFile("  Data is passed through", 100);
    NewJobOutputState();
    return EscEnd::Tail;
}

void InsertSetting(const char* prefix, const char* line) {
    DeletePJLCommand(prefix);
    AddStapleCommandInPJL(line, 1, 0);
}

// Step 15: the header of a job that is converted.
void RewriteHeader(std::uint32_t pos) {
    PclParseFields& psPcl = PclParse();
    const PclCommandsFields& cmd = PclCommands();
    static constexpr const char* kEconomode[] = {"ON", "OFF"};
    static constexpr const char* kQuality[] = {"DRAFT", "NORMAL", "HIGH"};
    static constexpr const char* kRender[] = {"COLOR", "GRAYSCALE"};
    const bool economode = cmd.ECONOMODE == 1 || cmd.ECONOMODE == 2;
    const bool quality = cmd.PRINTQUALITY >= 1 && cmd.PRINTQUALITY <= 3;
    const bool planes = cmd.PLANESINUSE == 1;
    const bool render = cmd.RENDERMODE == 1 || cmd.RENDERMODE == 2;

    bool cleanup = false;
    if (economode || quality || planes || render) {
        // The job's own JOB and EOJ lines go; the program's own stay.
        if (!FirstLineHolds("@PJL JOB", "QOR_JOB")) {
            DeletePJLCommand("@PJL JOB");
            cleanup = true;
        }
        if (!FirstLineHolds("@PJL EOJ", "QOR_JOB")) {
            DeletePJLCommand("@PJL EOJ");
            cleanup = true;
        }
    }
    // "@PJL SET <name>=<value>" and its line end, put in place of the job's own.
    auto set = [](std::string_view setting, std::string_view value) {
        Text510 line;
        PclFixedBuffer text(line.data(), line.capacity());
        PclFixedWriter(text).Raw(setting).Byte('=').Raw(value).Byte('\n');
        InsertSetting(std::string(setting).c_str(), line.c_str());
    };
    if (economode) set("@PJL SET ECONOMODE", kEconomode[cmd.ECONOMODE - 1]);
    if (quality) set("@PJL SET PRINTQUALITY", kQuality[cmd.PRINTQUALITY - 1]);
    if (planes) set("@PJL SET PLANESINUSE", "1");
    if (render) set("@PJL SET RENDERMODE", kRender[cmd.RENDERMODE - 1]);
    if (!psPcl.JOBLANGUAGE.empty()) set("@PJL SET LANG", psPcl.JOBLANGUAGE.c_str());
    if (cleanup) DeletePJLCommand("@PJL");

    // A job of an OMR mail run starts on a front side.
    const std::int32_t pages = GetIntVariable("#ACCTOTALPAGES#");
    if (OmrPageSide() == 1 && pages > 0 && pages % 2 == 1) {
        AddChangeIntVariable("#ACCTOTALPAGES#", pages + 1);
        RaiseOmrReadPageCounter();
    }

    char resetPageCount[255] = {};
    GetVariable("#RESET_PAGECOUNT#", resetPageCount, sizeof resetPageCount);
    if (ts_atoi(resetPageCount) == 0) {
        SetActualPrintPageNumber(1);
        psPcl.additionalPageBreakCount = 0;
        reset_pagebreak_vars();
        // Further UELs before the next page keep the count of the job that ended.
        if (PageCountBeforeUelReset() == 0) SetPageCountBeforeUelReset(GetIntVariable("#PAGECOUNT#"));
        AddChangeIntVariable("#PAGECOUNT#", 1);
    } else if (ActualPrintPageNumber() % 2 == 0 && GetIntVariable("#VAR_SIMPLEXDUPLEX#") > 0) {
        SetActualPrintPageNumber(ActualPrintPageNumber() + 1);
    }

    char staple[510] = {};
    GetStaplePJLCommand(staple, sizeof staple, psPcl.QOR_StapleCode);
    if (staple[0] != '\0') AddStapleCommandInPJL(staple, 0, 0);

    if (ReversePrinting() == 1) {
        // The program ends this job itself once the pages are reordered.
        if (!HeaderLine("@PJL JOB").empty()) DeletePJLCommand("@PJL JOB");
        if (!HeaderLine("@PJL EOJ").empty()) DeletePJLCommand("@PJL EOJ NAME");
        if (psPcl.OwnJobLineWritten == 0) {
            psPcl.OwnJobLineWritten = 1;
            AddStapleCommandInPJL("@PJL JOB NAME=\"QOR_JOB\" START=1      DISPLAY=\"MY QOR JOB\"\n", 1, 0);
        }
    }

    const DataBuffer* buf = AnalyseChain();
    const bool headerFollows = pos + 1 < buf->HeapLen && buf->Data[pos + 1] == '@';
    if (!headerFollows && QOR_PrintCommandsFirstPage(2) != 0) {
        ++psPcl.QOR_SkipPageCounter;
        psPcl.PjlHeaderFirstPageState = 0;
    }
}

// Step 16: the UEL and the PJL lines right behind it leave the job.
EscEnd EraseAllPjl(std::uint32_t pos) {
    DataBuffer* buf = AnalyseChain();
    if (buf->HeapLen - pos > 5) {
        std::uint32_t p = pos + 1;
        while (p + 4 <= buf->HeapLen && std::memcmp(buf->Data + p, "@PJL", 4) == 0) {
            std::uint32_t lf = p;
            while (lf + 1 < buf->HeapLen && buf->Data[lf] != '\n') ++lf;
            PclParse().AnalysedByteCount += lf - buf->HeapAktLen;
            buf->HeapAktLen = lf;  // the driver steps over the line feed
            p = lf + 1;
        }
    }
    EmptySequence();
    if (PclParse().QOR_FirstPageInsertPos == 2) {
        PclParse().QOR_FirstPageInsertPos = 8;
        QOR_PrintCommandsFirstPage(8);
    }
    NewJobOutputState();
    return EscEnd::Done;
}

// Step 17: the program's comment lines follow the UEL.
EscEnd AppendCommentLines() {
    PclParseFields& ps = PclParse();
    char comments[255] = {};
    DoAddTovarinNoteAfterUEL(-2, comments, sizeof comments);
    const std::size_t extra = std::strlen(comments);
    NewJobOutputState();
    if (ps.EscSEQCount + extra < sizeof ps.EscSEQ) {
        std::memcpy(ps.EscSEQ + ps.EscSEQCount, comments, extra + 1);
        ps.EscSEQCount += static_cast<std::uint32_t>(extra);
        return EscEnd::Tail;
    }
    // Too long for the sequence buffer: the UEL is written first, then the lines.
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(kUel.data()), kUelLength);
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(comments), static_cast<std::uint32_t>(extra));
    EmptySequence();
    return EscEnd::Done;
}

}  // namespace

std::uint64_t UelBytesExamined() { return UelRewriteOfCycle().bytesExamined; }

EscEnd HandleUelSequence(std::uint32_t /*key*/, std::uint8_t /*c*/) {
    PclCommandsFields& ps = PclCommands();
    PclParseFields& psPcl = PclParse();
    DataBuffer* buf = AnalyseChain();
    if (buf == nullptr || buf->Data == nullptr || buf->HeapAktLen >= buf->HeapLen) return EscEnd::Tail;
    std::uint32_t pos = buf->HeapAktLen;  // the "X"

    ResetPageState();
    // A UEL the program fed back itself passes as it is.
    if (buf->Kind == 1) return EscEnd::Tail;

    ps.QOR_LeftOffsetAddition = 0;
    ps.QOR_TopOffsetAddition = 0;
    TakeQuantity();

    if (EtMode() != 0) {
        // Job lines the program wrote itself earlier go.
        if (FirstLineHolds("@PJL JOB", "QOR_JOB")) DeletePJLCommand("@PJL JOB");
        else if (FirstLineHolds("@PJL EOJ", "QOR_JOB")) DeletePJLCommand("@PJL EOJ");
    }
    if (psPcl.QOR_ECommandFlag == 1 && QOR_AddPrintCommands(16, 0, 0, 0) != 0) {
        // The command language's text comes first; the UEL is read again behind it.
        AddStringToReFeed(kUel.data(), kUelLength, nullptr, 0, 1);
        EmptySequence();
        NewJobOutputState();
        return EscEnd::Done;
    }
    if (psPcl.QOR_FirstPageDone == 1) psPcl.QOR_FirstPageDone = 0;

    if (AlignBuffer(pos) == Alignment::ReadAgain) return EscEnd::Done;
    buf = AnalyseChain();

    if (CommandMode() == 2) {
        QOR_AddPrintCommands(4, 0, 0, 0);
        psPcl.QOR_FirstPageDone = 0;
    }
    for (FontSelection& font : psPcl.Fonts) EraseFonts(&font);

    if (psPcl.QOR_FormNumber > 0) {
        // Printing onto a mail-merge form: the job's UEL is dropped.
        EmptySequence();
        psPcl.PjlHeaderFirstPageState = 1;
        NewJobOutputState();
        return EscEnd::Done;
    }
    if (psPcl.QOR_FirstPageInsertPos == 2) psPcl.PjlHeaderFirstPageState = 1;

    SetFirstBlockReadOfJob(0);
    std::uint8_t* job = buf->Data + pos + 1;
    const std::uint32_t rest = buf->HeapLen - pos - 1;
    const std::uint32_t window = LanguageWindowAfterUel(job, rest);
    UelRewriteOfCycle().bytesExamined += window;
    std::uint32_t length = window;
    const std::int32_t language = TestLanguage(job, &length, 1, "UEL found in parser", 1);
    if (length < window) {
        // A job ticket taken out of the header: the bytes behind the window close up.
        std::memmove(job + length, job + window, rest - window);
        buf->HeapLen -= window - length;
    }

    if (!LaterJobLanguageConverted(language)) return PassRestOfInput(language);
    RewriteHeader(pos);

    if (psPcl.ERASEALLPJL) return EraseAllPjl(pos);
    return AppendCommentLines();
}

void NewJobOutputState() {
    PclParse().PageHasContent = 0;
    PclParse().PjlHeaderText = 1;
}

}  // namespace qor
