#include "pcl/positioned_text_services.h"

#include "base/globals.h"
#include "base/tracked_memory.h"
#include "pcl/pcl_fields.h"

namespace qor {

bool PreparseFontListEmpty() { return ParseStruct == nullptr || PclParse().PreparseFontList == nullptr; }

bool PrintOnlyAsciiOn() { return Commands != nullptr && PclCommands().PRINTONLYASCII != 0; }

bool PushPageInsertText(const char* text, std::int32_t targetPage, std::int32_t pageBreakCounter,
                        std::uint32_t topOfPage) {
    if (ParseStruct == nullptr) return false;
    InsertOnPageEntry* entry = ts_create<InsertOnPageEntry>();
    if (entry == nullptr) return false;
    std::size_t i = 0;
    for (; text != nullptr && text[i] != '\0' && i + 1 < sizeof entry->valueToBeInserted; ++i)
        entry->valueToBeInserted[i] = text[i];
    entry->valueToBeInserted[i] = '\0';
    entry->TargetPage = targetPage;
    entry->page_break_counter_current = pageBreakCounter;
    entry->top_of_page = topOfPage;
    entry->Next = PclParse().InsertOnPageList;
    PclParse().InsertOnPageList = entry;
    return true;
}

void FreePageInsertTexts() {
    if (ParseStruct == nullptr) return;
    PclParseFields& ps = PclParse();
    ps.InsertOnPagePending = nullptr;
    while (InsertOnPageEntry* e = ps.InsertOnPageList) {
        ps.InsertOnPageList = e->Next;
        ts_destroy(e);
    }
}

}  // namespace qor
