/*
 * Creates and frees the records that variables, searches and triggers share, and keeps two
 * counters that tell users of the lists when what they remember is out of date. Erasing from the
 * search list advances both counters, while freeing a bare chain advances only the stamp.
 */
#include "config/search_entity.h"

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"

namespace qor {

SearchEntity* GetEmptyTriggerBuffer() {
    SearchEntity* e = ts_create<SearchEntity>();
    if (e != nullptr) e->MaxWordLen = 255;
    return e;
}

void free_totalparsedstr(SearchEntity* record) {
    if (record == nullptr || record->TotalParsedStr == nullptr) return;
    record->TotalParsedStrSize = 0;
    ts_free(record->TotalParsedStr);
    record->TotalParsedStr = nullptr;
}

// Assign the null result to the list's head, which otherwise still points at freed records. The
// stamp moves even for an empty chain.
SearchEntity* EraseCommandsStartSearchTrigger(SearchEntity* chain) {
    TouchSearchList();
    int count = 0;
    while (chain != nullptr) {
        // Next is read before the record is destroyed, since it lives inside it.
        SearchEntity* next = chain->Next;
        free_totalparsedstr(chain);
        ts_destroy(chain);
        chain = next;
        ++count;
    }
    // Every cycle frees its lists: a short line, formatted only when logged.
    if (!LogLineIdle(101, 0)) LogF(101, "EraseCommandsStartSearchTrigger deleted %i", count);
    return nullptr;
}

namespace {
bool IsVariableOrHex(const SearchEntity* e) {
    return e->Kind == kKindVariable || e->Kind == kKindVariableWithLength ||
           e->Kind == kKindHexConversion;
}
}  // namespace

namespace {
std::uint32_t g_generation = 0;
std::uint32_t g_stamp = 0;
}  // namespace

std::uint32_t SearchListGeneration() { return g_generation; }
std::uint32_t SearchListStamp() { return g_stamp; }
void TouchSearchList() { ++g_stamp; }

void EraseTriggersSearches(std::uint8_t all, std::int32_t kind, const char* section) {
    if (Commands == nullptr) return;
    ++g_generation;
    ++g_stamp;
    // Each record that stays goes back on the front of the list, so the
    // records that stay end up in reverse order.
    SearchEntity* e = ConfigCommands().SearchList;
    // The list is detached first and rebuilt from the survivors, so no freed record stays linked.
    ConfigCommands().SearchList = nullptr;
    while (e != nullptr) {
        SearchEntity* next = e->Next;
        bool erase;
        if (all == 1) {
            erase = true;
        } else if (kind == -1) {
            erase = !IsVariableOrHex(e);
        } else if (kind == -2) {
            // With a null section nothing is erased from the search list.
            erase = !IsVariableOrHex(e) && section != nullptr && EqualNoCase(e->SectionName.c_str(), section);
        } else {
            // Kind is unsigned, so a negative kind other than -1 and -2 matches no record.
            erase = e->Kind == kind;
        }
        if (erase) {
            free_totalparsedstr(e);
            ts_destroy(e);
        } else {
            e->Next = ConfigCommands().SearchList;
            ConfigCommands().SearchList = e;
        }
        e = next;
    }
    // This also holds when all is 1: kind -2 still spares the trigger list. Otherwise the call
    // advances the stamp a second time.
    if (kind != -2) ConfigCommands().TriggerList = EraseCommandsStartSearchTrigger(ConfigCommands().TriggerList);
}

}  // namespace qor
