// Page bookkeeping at every form feed that is a page break: the command
// language's page-end commands go in front of it, the counters advance, the
// output may be split, and the page-start commands and the texts recorded for
// the new page follow it.
#include "pcl/page_break.h"

#include <cstdint>
#include <cstring>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/job_end_deliveries.h"
#include "io/language_detection.h"
#include "io/output_split.h"
#include "io/page_order.h"
#include "pcl/command_language_calls.h"
#include "pcl/escape_dispatch.h"
#include "pcl/escape_helpers.h"
#include "pcl/pcl_fields.h"
#include "pcl/private_commands.h"

namespace qor {

namespace {

// Carries a form feed through two stages. PageCommandStep first lets the command language add
// page-end commands; if it adds some, the form feed itself goes back into the refeed chain behind
// them and is written on its second arrival, which FormFeedRefed marks. FormFeedPostProcessing
// then does the bookkeeping for the page just ended and starts the next one. Both stages work on
// the shared parse state, and texts for the new page must come after the split and the page-start
// commands.
constexpr std::uint8_t kFormFeed = 12;

// Feeds the texts recorded for the page that begins now: the pending entry
// and every later entry of the list for the same page and position.
void InsertTextsDueOnPage() {
    PclParseFields& ps = PclParse();
    InsertOnPageEntry* entry = ps.InsertOnPagePending;
    if (entry == nullptr) return;
    // Cleared before feeding, so that the next page break does not feed the same texts again.
    ps.InsertOnPagePending = nullptr;
    const std::int32_t page = entry->TargetPage;
    const std::int32_t counter = entry->page_break_counter_current;
    const std::uint32_t top = entry->top_of_page;
    DataBuffer* last = nullptr;
    for (InsertOnPageEntry* e = entry; e != nullptr; e = e->Next) {
        if (e->TargetPage != page || e->page_break_counter_current != counter || e->top_of_page != top) continue;
        // The buffer returned for one entry is handed to the next call, which links the texts of a
        // page to one another.
        last = FeedInsert(*e, last);
    }
}

}  // namespace

DataBuffer* AddStoredRefeed(DataBuffer* chain) {
    BaseParseFields& ps = BaseParse();
    if (chain == nullptr) return chain;
    if (ps.ReFeedChain == nullptr) {
        ps.ReFeedChain = chain;
        return chain;
    }
    // Walks to the tail, so texts already waiting keep their place in front. The chain passed in
    // must not be part of the refeed chain already, or the list would become a loop.
    DataBuffer* last = ps.ReFeedChain;
    while (last->Next != nullptr) last = last->Next;
    last->Next = chain;
    return chain;
}

void reset_pagebreak_vars() {
    for (InsertOnPageEntry* e = PclParse().InsertOnPageList; e != nullptr; e = e->Next)
        e->page_break_counter_current = e->TargetPage;
}

void IncreasePageCounter() {
    const std::int32_t copies = PclParse().Copies;
    // With 3 copies the page and accounting totals rise by 3 and the per-copy count by 1; a copy
    // count of 0 or below counts as 1.
    const std::int32_t pages = copies <= 1 ? 1 : copies;
    SetPageCountBeforeUelReset(0);
    IncreaseIntVariable("#PAGECOUNT#", pages, false);
    IncreaseIntVariable("#PAGEPERCOPYCOUNT#", 1, false);
    AddProcessTime(0);
    IncreaseIntVariable("#ACCTOTALPAGES#", pages, true);
}

void PageCommandStep() {
    PclParseFields& ps = PclParse();
    BaseParseFields& psBase = BaseParse();
    TestWrongEsc();
    ps.EscActive = 0;
    if (ps.FormFeedRefed == 1) {
        ps.FormFeedRefed = 0;
        OutputStep(kFormFeed);
        return;
    }
    // The waiting texts are taken off so that the page-end commands start an empty chain. If texts
    // were waiting, the comparison below holds even when no command was added, and the form feed
    // then goes in ahead of them.
    DataBuffer* detached = psBase.ReFeedChain;
    psBase.ReFeedChain = nullptr;
    QOR_AddPrintCommands(1, 0, 0, 0);
    if (psBase.ReFeedChain != detached || ps.QOR_SuppressPage == 1) {
        if (ps.QOR_SuppressPage != 0) {
            // A suppressed page loses its form feed: it is neither written nor refed, yet the
            // page-start commands still run and the page number still rises.
            ps.QOR_SuppressPage = 0;
            if (ps.QOR_FormNumber > 0) SetSkipUntilEnd(1);
            AddStoredRefeed(detached);
            QOR_AddPrintCommands(3, 0, 0, 0);
            SetActualPrintPageNumber(ActualPrintPageNumber() + 1);
        } else {
            const char formFeed = static_cast<char>(kFormFeed);
            AddStringToReFeed(&formFeed, 1, nullptr, 0, 0);
            // Without this mark the refed form feed would run the page-end commands a second time.
            ps.FormFeedRefed = 1;
            AddStoredRefeed(detached);
        }
        return;
    }
    OutputStep(kFormFeed);
}

void FormFeedPostProcessing() {
    PclParseFields& ps = PclParse();
    // A byte 12 inside binary or raster data is not a page end.
    if (ps.DataByteCount != 0 || ps.RasterInData != 0) return;
    if (JobLanguageCode() == kLangPostScript && BarcodesInPostScript() != 1) return;
    DebugInLogFile("FF write", 101);
    ps.PageHasContent = 0;
    IncreasePageCounter();
    if (ReversePrinting() == 1) AddPageBreaktoList();
    std::uint8_t split = 0;
    if (SplitRequest() != 0 || SplitEveryPage()) split = static_cast<std::uint8_t>(SplitRoutine(0));
    // Reset to 0 before the page-start commands; the increment after them then makes the new page
    // number 1.
    if (ps.QOR_RestartPageNumbering == 1) {
        SetActualPrintPageNumber(0);
        ps.additionalPageBreakCount = 0;
        ps.QOR_RestartPageNumbering = 0;
    }
    QOR_AddPrintCommands(3, 1, 0, split);
    SetActualPrintPageNumber(ActualPrintPageNumber() + 1);
    if (ps.QOR_SearchRowCounter != 0) --ps.QOR_SearchRowCounter;
    InsertTextsDueOnPage();
    InsertStoredFiles(0);
}

}  // namespace qor
