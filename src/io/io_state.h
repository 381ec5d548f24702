// What the other subsystems read and set of job input and output's state:
// the fields they share, and the named functions that reach them. Job input
// and output's own files use IoParse() and IoCommands() (io/io_fields.h).
#pragma once

#include <cstdint>
#include <string_view>

#include "base/bounded_text.h"
#include "base/data_buffer.h"
#include "base/field_defaults.h"
#include "base/state_slice.h"

namespace qor {

struct IoParseShared {
    DataBuffer* AnalyseChain = nullptr;   // what the filter reads from
    std::uint32_t AnalyseUnreadCount = 0; // unread bytes of the analyse buffer the feeder delivered
    std::uint32_t MAX_READBUFFER = 4096;
    std::uint8_t FirstBlockReadOfJob = 1;
    std::uint8_t SPLITEVERYPAGE = 0;
    std::uint8_t DONOTPRINTDATASTREAM = 0;
    std::uint8_t SKIPUNTILEND = 0;
    Text255 MailerCommand;
    std::uint8_t OUTPORTMODE_COLLECTFONTS = 0;
    std::uint8_t REVERSE_PRINTING = 0;
    std::uint8_t BOOKLET_PRINTING = 0;
    std::int32_t JobLanguageCode = 0;     // the first language recognised in the cycle
    // Set by the PCL filter and the command language: the copies and pages
    // the command language counts, the job it holds, its modes and its job
    // command, the split request.
    // #PAGECOUNT# as it was when a UEL set it back to 1; 0 once a page has
    // been counted since. The closing UEL of a job would otherwise leave the
    // job-end accounting a count of no pages.
    std::int32_t PageCountBeforeUelReset = 0;
    DataBuffer* HeldJobChunks = nullptr;
    std::uint32_t QOR_ActualPrintPageNumber = 0;
    std::uint8_t QOR_ET_Mode = 0;
    Text2048 QOR_JobCommand;              // the job's own command string
    std::uint8_t SplitRequest = 0;
    std::int32_t QOR_RepeatFullDataStream = 0;
    std::int32_t QOR_RepeatEachPage = 0;
    std::uint8_t QOR_Modus = 0;
    // The settings the language test and the job frame read.
    std::uint8_t ADD_PJL_TOVARIN_COMMENT = 1;
    char FreeEscapeChar = '~';
    std::uint8_t BARCODESPOSTSCRIPT = 0;
    std::uint8_t SPLITAFTEREACHCOPY = 0;
    std::uint8_t ENABLE_EMAIL = 0;
    std::uint32_t QOR_ActualCopyNumber = 0;   // copy being output; 0 or 1 for the first
    std::uint32_t QOR_QtyFactor = 0;          // a job's PJL SET QTY found by the language test (0 unset)
    std::uint32_t WrittenBytes = 0;           // handed to the sink in this cycle
    std::uint8_t PROCESSSEARCHKEYS = 0;       // a search hit's section is read after output was written
};

struct IoCommandsShared {
    std::uint8_t NOPRINTING = 3;          // 0 on, 1 off, 3 undecided
    std::uint8_t ACCOUNTING = 0;          // an accounting record is written at the end of the job
    Text510 QOR_EXIT_PCL;                 // the command language's text delivered at the end of the input
    std::uint8_t FREE_ESCAPE = 0;         // FreeEscapeChar stands for ESC in the job data
    // The storage of the search stage's output (io/search_stage_output.h),
    // which alone reads and writes these four.
    std::uint8_t Search_ReplaceStrg[510] = {};
    std::uint32_t Search_ReplaceStrgLen = 0;
    std::uint8_t* Search_ReplaceRestBuffer = nullptr;
    std::uint32_t Search_ReplaceRestBufferLen = 0;
    // Input bytes that an archive or port opened by a search hit's section
    // receives first (set by the search engine while that section is read).
    const std::uint8_t* SearchHitBlock = nullptr;
    std::uint32_t SearchHitBlockLen = 0;
    std::uint8_t KILLJOB = 0;            // the held job is dropped without being written
    std::uint8_t SEARCH_ROWNO = 0;       // row mode of the input searches
};

namespace io_state_detail {
inline IoParseShared& Parse() { return *StateSlice<IoParseShared>::fields; }
inline IoCommandsShared& Commands() { return *StateSlice<IoCommandsShared>::fields; }
}  // namespace io_state_detail

// The input chain the filter reads from.
inline DataBuffer* AnalyseChain() { return io_state_detail::Parse().AnalyseChain; }
inline void SetAnalyseChain(DataBuffer* chain) { io_state_detail::Parse().AnalyseChain = chain; }
inline std::uint32_t AnalyseUnreadCount() { return io_state_detail::Parse().AnalyseUnreadCount; }
inline void SetAnalyseUnreadCount(std::uint32_t v) { io_state_detail::Parse().AnalyseUnreadCount = v; }
inline std::uint32_t MaxReadBuffer() { return io_state_detail::Parse().MAX_READBUFFER; }
inline std::uint8_t FirstBlockReadOfJob() { return io_state_detail::Parse().FirstBlockReadOfJob; }
inline void SetFirstBlockReadOfJob(std::uint8_t v) { io_state_detail::Parse().FirstBlockReadOfJob = v; }
inline std::uint8_t SplitEveryPage() { return io_state_detail::Parse().SPLITEVERYPAGE; }
// The job the command language holds back; it grows the chain at its tail
// and edits blocks in place through its head.
inline DataBuffer* HeldJobChunks() { return io_state_detail::Parse().HeldJobChunks; }
inline void SetHeldJobChunks(DataBuffer* chain) { io_state_detail::Parse().HeldJobChunks = chain; }
inline DataBuffer** HeldJobChunksHead() { return &io_state_detail::Parse().HeldJobChunks; }
// Frees the chain of the held job's blocks.
void FreeHeldJobChunks();

// Fields that subsystems besides job input and output set are read by value
// and set through their setters.

// The byte that stands for ESC in the job data, or -1 when none does.
inline int FreeEscapeByte() {
    return io_state_detail::Commands().FREE_ESCAPE == 1
               ? static_cast<std::uint8_t>(io_state_detail::Parse().FreeEscapeChar)
               : -1;
}
inline std::uint8_t FreeEscapeSwitch() { return io_state_detail::Commands().FREE_ESCAPE; }
inline void SetFreeEscapeSwitch(std::uint8_t v) { io_state_detail::Commands().FREE_ESCAPE = v; }
inline char FreeEscapeChar() { return io_state_detail::Parse().FreeEscapeChar; }
inline void SetFreeEscapeChar(char v) { io_state_detail::Parse().FreeEscapeChar = v; }

inline std::uint8_t NoPrinting() { return io_state_detail::Commands().NOPRINTING; }
inline void SetNoPrinting(std::uint8_t v) { io_state_detail::Commands().NOPRINTING = v; }
inline std::uint8_t AccountingOn() { return io_state_detail::Commands().ACCOUNTING; }
// The command language's text delivered at the end of the input (QOR_EXIT_PCL).
inline const Text510& ExitPclText() { return io_state_detail::Commands().QOR_EXIT_PCL; }
inline void SetExitPclText(const Text510& text) { io_state_detail::Commands().QOR_EXIT_PCL = text; }
inline void ClearExitPclText() { io_state_detail::Commands().QOR_EXIT_PCL.clear(); }

inline std::uint8_t SkipUntilEnd() { return io_state_detail::Parse().SKIPUNTILEND; }
inline void SetSkipUntilEnd(std::uint8_t v) { io_state_detail::Parse().SKIPUNTILEND = v; }
inline std::uint8_t DoNotPrintDataStream() { return io_state_detail::Parse().DONOTPRINTDATASTREAM; }
inline void SetDoNotPrintDataStream(std::uint8_t v) { io_state_detail::Parse().DONOTPRINTDATASTREAM = v; }
inline const Text255& MailerCommand() { return io_state_detail::Parse().MailerCommand; }
inline void SetMailerCommand(const char* command) { io_state_detail::Parse().MailerCommand = command; }
inline std::uint8_t CollectFontsForPorts() { return io_state_detail::Parse().OUTPORTMODE_COLLECTFONTS; }
inline std::uint8_t ReversePrinting() { return io_state_detail::Parse().REVERSE_PRINTING; }
inline void SetReversePrinting(std::uint8_t v) { io_state_detail::Parse().REVERSE_PRINTING = v; }
inline std::uint8_t BookletPrinting() { return io_state_detail::Parse().BOOKLET_PRINTING; }
inline std::int32_t JobLanguageCode() { return io_state_detail::Parse().JobLanguageCode; }
inline void SetJobLanguageCode(std::int32_t v) { io_state_detail::Parse().JobLanguageCode = v; }
inline std::int32_t PageCountBeforeUelReset() { return io_state_detail::Parse().PageCountBeforeUelReset; }
inline void SetPageCountBeforeUelReset(std::int32_t v) { io_state_detail::Parse().PageCountBeforeUelReset = v; }
inline std::uint32_t ActualPrintPageNumber() { return io_state_detail::Parse().QOR_ActualPrintPageNumber; }
inline void SetActualPrintPageNumber(std::uint32_t v) { io_state_detail::Parse().QOR_ActualPrintPageNumber = v; }
inline std::uint8_t EtMode() { return io_state_detail::Parse().QOR_ET_Mode; }
inline void SetEtMode(std::uint8_t v) { io_state_detail::Parse().QOR_ET_Mode = v; }
// The job's command string: the command language sets it, and edits it in
// place (its variables replaced, upper case).
inline const Text2048& JobCommand() { return io_state_detail::Parse().QOR_JobCommand; }
inline void SetJobCommand(std::string_view command) { io_state_detail::Parse().QOR_JobCommand = command; }
inline void ClearJobCommand() { io_state_detail::Parse().QOR_JobCommand.clear(); }
inline Text2048& EditJobCommand() { return io_state_detail::Parse().QOR_JobCommand; }
inline std::uint8_t SplitRequest() { return io_state_detail::Parse().SplitRequest; }
inline void SetSplitRequest(std::uint8_t v) { io_state_detail::Parse().SplitRequest = v; }
inline std::int32_t RepeatFullDataStream() { return io_state_detail::Parse().QOR_RepeatFullDataStream; }
inline void SetRepeatFullDataStream(std::int32_t v) { io_state_detail::Parse().QOR_RepeatFullDataStream = v; }
inline std::int32_t RepeatEachPage() { return io_state_detail::Parse().QOR_RepeatEachPage; }
inline void SetRepeatEachPage(std::int32_t v) { io_state_detail::Parse().QOR_RepeatEachPage = v; }
inline std::uint8_t CommandMode() { return io_state_detail::Parse().QOR_Modus; }
inline void SetCommandMode(std::uint8_t v) { io_state_detail::Parse().QOR_Modus = v; }
inline std::uint8_t AddPjlToVarinComment() { return io_state_detail::Parse().ADD_PJL_TOVARIN_COMMENT; }
inline void SetAddPjlToVarinComment(std::uint8_t v) { io_state_detail::Parse().ADD_PJL_TOVARIN_COMMENT = v; }
inline std::uint8_t BarcodesInPostScript() { return io_state_detail::Parse().BARCODESPOSTSCRIPT; }
inline void SetBarcodesInPostScript(std::uint8_t v) { io_state_detail::Parse().BARCODESPOSTSCRIPT = v; }
inline std::uint8_t SplitAfterEachCopy() { return io_state_detail::Parse().SPLITAFTEREACHCOPY; }
inline std::uint8_t EmailEnabled() { return io_state_detail::Parse().ENABLE_EMAIL; }
inline std::uint32_t ActualCopyNumber() { return io_state_detail::Parse().QOR_ActualCopyNumber; }
inline void SetActualCopyNumber(std::uint32_t v) { io_state_detail::Parse().QOR_ActualCopyNumber = v; }
inline std::uint32_t QtyFactor() { return io_state_detail::Parse().QOR_QtyFactor; }
inline void SetQtyFactor(std::uint32_t v) { io_state_detail::Parse().QOR_QtyFactor = v; }
inline bool OutputWritten() { return io_state_detail::Parse().WrittenBytes > 0; }
inline std::uint32_t WrittenByteCount() { return io_state_detail::Parse().WrittenBytes; }
inline std::uint8_t ProcessSearchKeys() { return io_state_detail::Parse().PROCESSSEARCHKEYS; }
inline std::uint8_t KillJob() { return io_state_detail::Commands().KILLJOB; }
inline std::uint8_t SearchRowMode() { return io_state_detail::Commands().SEARCH_ROWNO; }
inline void SetSearchRowMode(std::uint8_t on) { io_state_detail::Commands().SEARCH_ROWNO = on; }

// The input buffer published while a search hit's section is read.
inline void PublishSearchHitBlock(const std::uint8_t* block, std::uint32_t length) {
    io_state_detail::Commands().SearchHitBlock = block;
    io_state_detail::Commands().SearchHitBlockLen = length;
}

}  // namespace qor
