#include "pcl/command_state_services.h"

#include <cstring>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/tracked_memory.h"
#include "io/io_state.h"
#include "pcl/pcl_fields.h"

namespace qor {

void ResetFilterCommandState() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    ps.QOR_SuppressPage = 0;
    ps.QOR_FormNumber = 0;
    ps.QOR_SkipPageCounter = 0;
    ps.QOR_StapleCode = 0;
    ps.QOR_FirstPageInsertPos = 0;
    ps.QOR_FirstPageDone = 0;
    ps.QOR_PendingPageRepeats = 0;
}

void StartFilterCopy() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    if (ps.SkipUntilEndByJob != 0) {
        SkipUntilEnd() = 0;
        ps.QOR_SkipPageCounter = 0;
        ps.SkipUntilEndByJob = 0;
    }
    ps.FirstPageInsertState = 0;
    ps.QOR_FirstPageDone = 0;
}

std::int32_t FilterFormNumber() { return ParseStruct != nullptr ? PclParse().QOR_FormNumber : 0; }

void SetFilterFormNumber(std::int32_t number) {
    if (ParseStruct != nullptr) PclParse().QOR_FormNumber = number;
}

void ForgetMacrosSentInOutput() {
    if (ParseStruct != nullptr) PclParse().LoadedMacroIds.Clear();
}

void SetFirstPageInsertPos(std::int32_t position) {
    if (ParseStruct != nullptr) PclParse().QOR_FirstPageInsertPos = position;
}

bool JobConfigurationOpen() { return ParseStruct != nullptr && PclParse().IniHandlerStarted == 1; }

void SetTwoOfFiveAutoLengthAdjustment() {
    if (Commands != nullptr) PclCommands().AUTOLENAJUSTMENT_2OF5 = 1;
}
std::int32_t FirstPageInsertPos() { return ParseStruct != nullptr ? PclParse().QOR_FirstPageInsertPos : 0; }

bool AddInsertOnPageEntry(const char* text, std::int32_t targetPage, std::uint32_t topOfPage) {
    if (ParseStruct == nullptr || text == nullptr) return false;
    auto* entry = ts_create<InsertOnPageEntry>();
    if (entry == nullptr) return false;
    std::strncpy(entry->valueToBeInserted, text, sizeof entry->valueToBeInserted - 1);
    entry->TargetPage = targetPage;
    entry->page_break_counter_current = targetPage;
    entry->top_of_page = topOfPage;
    entry->Next = PclParse().InsertOnPageList;
    PclParse().InsertOnPageList = entry;
    return true;
}

bool AppendFormFeedInsert(bool beforeFormFeed, const char* text) {
    if (ParseStruct == nullptr || text == nullptr) return false;
    constexpr std::uint32_t kTextSize = 510;
    DataBuffer* d = GetNewDataBuffer(kTextSize);
    if (d == nullptr) return false;
    const std::size_t n = strnlen(text, kTextSize - 1);
    std::memcpy(d->Data, text, n);
    d->Data[n] = 0;
    d->HeapLen = static_cast<std::uint32_t>(n);
    DataBuffer*& list = beforeFormFeed ? PclParse().InsertBeforeFormFeedList : PclParse().InsertAfterFormFeedList;
    if (list == nullptr) list = d;
    else LastBufferOf(list)->Next = d;
    return true;
}

void FreeTriggerInsertLists() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    while (InsertOnPageEntry* e = ps.InsertOnPageList) {
        ps.InsertOnPageList = e->Next;
        ts_destroy(e);
    }
    ps.InsertOnPagePending = nullptr;
    FreeDataBufferChain(ps.InsertBeforeFormFeedList);
    FreeDataBufferChain(ps.InsertAfterFormFeedList);
    ps.InsertBeforeFormFeedList = nullptr;
    ps.InsertAfterFormFeedList = nullptr;
}

}  // namespace qor
