// The end of a job, once the input, the analyse chain and the refeed chain are
// all spent: the job-end chain in its fixed order.
#include "job/job_end.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_services.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/number_helpers.h"
#include "base/tracked_memory.h"
#include "config/char_conversion_table.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/accounting.h"
#include "io/email.h"
#include "io/external_programs.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/job_end_deliveries.h"
#include "io/output_sink.h"
#include "io/page_order.h"
#include "io/pcl_writer.h"
#include "io/pjl_job_header.h"
#include "io/port_records.h"
#include "io/refeed_files.h"
#include "pcl/char_conversion.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo.h"
#include "prescribe/prescribe_fields.h"
#include "triggers/command_language.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

void Write(const char* text, std::size_t length) {
    AddOutString(1, reinterpret_cast<const std::uint8_t*>(text), static_cast<std::uint32_t>(length));
}

// Writes the refeed chain unchanged instead of interpreting it.
void DumpReFeedChain() {
    DataBuffer* chain = ReFeedChain();
    ReFeedChain() = nullptr;
    DumpFullDataToOutPut(chain, 0);
}

void EraseLoadedMacros() {
    char comments[255] = {};
    DoAddTovarinNoteAfterUEL(-2, comments, sizeof comments);
    char text[255] = {};
    PclFixedBuffer job(text);
    PclFixedWriter w(job);
    w.Uel().Raw("@PJL\r\n").Text(comments).Raw("@PJL ENTER LANGUAGE=PCL\r\n");
    w.Reset().MacroControl(pcl_macro::kDeleteAll).Uel();
    Write(text, std::strlen(text));
    DebugInLogFile("All Macros are erased", 50);
    PclParse().PageHasContent = 0;
}

// The macro files that the job's command string marks for deletion (F-, O-
// and G- followed by the macro number) are removed from the working directory.
void RemoveMarkedMacroFiles() {
    const char* command = JobCommand().c_str();
    if (command[0] == '\0') return;
    // Without a working directory there are no macro files of the filter; the
    // job's numbers must not remove files from wherever the process runs.
    if (WorkingDirectory.empty()) return;
    for (const char* prefix : {"F-", "O-", "G-"}) {
        for (const char* at = std::strstr(command, prefix); at != nullptr; at = std::strstr(at + 2, prefix)) {
            const unsigned long id = static_cast<unsigned long>(ts_atol(at + 2));
            char path[255] = {};
            sprintf_s(path, sizeof path, "%s%lu.mac", WorkingDirectory.c_str(), id);
            std::remove(path);
        }
    }
}

void WriteExitText() {
    Text510& text = TriggersCommands().QOR_EXIT_JOB;
    if (text.empty()) return;
    ReplaceVariablesInString(text.data(), 0, static_cast<std::uint32_t>(text.capacity()));
    ReadFontSeqOutOfString(text.c_str());
    Write(text.c_str(), text.size());
    text.clear();
}

void WriteBarcodeReport() {
    BarcodeParseFields& ps = BarcodeParse();
    if (ps.BARCODEANALYZE == 0 || ps.BarcodeAnalyzeList == nullptr) return;
    BC_Analyze_Headline(ps.BarcodeAnalyzeList);
    int lines = 0;
    for (BarcodeAnalyzeRecord* r = ps.BarcodeAnalyzeList; r != nullptr; r = r->Next) {
        if (barcodeanalyze_renderline(r) != 0) ++lines;
        if (lines == 45 && r->Next != nullptr) {
            lines = 0;
            BC_Analyze_Headline(r->Next);
        }
    }
}

void SendEndMacroFile() {
    if (GetIntVariable("!DIMM_EMULATION!") != -1 || WorkingDirectory.empty()) return;
    char path[255] = {};
    sprintf_s(path, sizeof path, "%sjob_exit.mac", WorkingDirectory.c_str());
    if (ReadFileToHeap(path, 3, nullptr) != nullptr) DumpReFeedChain();
}

// A job whose output could not be written (or whose input could not be read)
// fails: it is not booked as printed.
void BookTheJob() {
    if (!OutputWriteFailed() && !InputReadFailed()) {
        DoAccounting();
        return;
    }
    if (WorkingDirectory.empty()) return;  // no record would have been written
    DebugInLogFile("Accounting record not written: the job was lost", 10);
    OperatorWarning("accounting record not written: the job was lost");
}

// A print queue's filter asks for the page count with QOR_PAGE_LOG=1 (CUPS
// takes it from a "PAGE: total N" line for its page log). Only the cycle whose
// output is handed on tells it: not one that restarts, nor a failed output.
void ReportPageCountToQueue() {
    const char* asked = std::getenv("QOR_PAGE_LOG");
    if (asked == nullptr || std::strcmp(asked, "1") != 0) return;
    if (RestartRequested() == 1 || OutputWriteFailed()) return;
    const std::int32_t pages = GetIntVariable("#ACCTOTALPAGES#");
    QueueStatusLine("PAGE: total %d", pages < 0 ? 0 : pages);
}

}  // namespace

void EndJob() {
    PclParseFields& psPcl = PclParse();
    AddProcessTime(0);
    // Bytes the conversion table still holds for a longer match are the
    // job's last text: write them before the output is flushed.
    if (CharConvertion() != nullptr && CharConvertion()->PendingCount > 0)
        DoConvertionCharactersWithTable(0, 1);
    OutputWriteBufferToFile();
    SetDoNotPrintDataStream(2);

    if (CommandMode() == 2) {
        QOR_AddPrintCommands(0, 0, 0, 0);
        if (ReFeedChain() != nullptr) DumpReFeedChain();
    }
    TestEICommand("EJ");
    QOR_TestBeginEndAddedPages("EE");

    if (psPcl.QOR_FormNumber > 0) {
        // The form definition ends, the cursor back where it was.
        const std::string close = PclText([](PclWriter& w) {
            w.Macro().CursorStack(1).MacroControl(pcl_macro::kStopDefinition).MacroControl(pcl_macro::kMakePermanent);
        });
        Write(close.data(), close.size());
    } else {
        if (!psPcl.LoadedMacroIds.empty() && PclCommands().ERASEMACROS == 1) EraseLoadedMacros();
        if (EtMode() != 0 && psPcl.QOR_StapleCode == 0) SendEndOfQOR_Job();
    }

    RemoveMarkedMacroFiles();

    CloseArchiveFiles(1);
    CheckForEvenOddPages();
    AddProcessTime(0);

    WriteExitText();
    WriteBarcodeReport();

    OutputWriteBufferToFile();
    DoWriteHPsFiles();
    CallExternalSoftWare(kCallAtEnd);

    SendEndMacroFile();

    DoBookletPrinting();
    DoReversePrinting();
    if (psPcl.QOR_StapleCode != 0) SendEndOfQOR_Job();
    InsertStoredFiles(2);
    if (KyoAutoMacroValue() > 0) StoreAMCRValueToFile();

    AddProcessTime(0);
    AddProcessTime(0);
    SendOuteMail();
    StoreVariablesToFile(0);
    if (LogMode() > 99) StoreVariablesToFile(1);
    AddProcessTime(0);

    if (AccountingOn() == 1) BookTheJob();
    ReportPageCountToQueue();
    if (psPcl.IniHandlerStarted == 1) {
        ExitIniHandler();
        psPcl.IniHandlerStarted = 0;
    }
    DebugInLogFile("EXIT FILTER<<<<", 100);
}

}  // namespace qor
