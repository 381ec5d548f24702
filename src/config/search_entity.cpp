#include "config/search_entity.h"

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"

namespace qor {

SearchEntity* GetEmptyTriggerBuffer() {
    SearchEntity* e = ts_create<SearchEntity>();
    if (e != nullptr) e->StoredWordLimit = 255;
    return e;
}

void free_totalparsedstr(SearchEntity* record) {
    if (record == nullptr) return;
    record->TotalParsedStrCapacity = 0;
    ts_free(record->TotalParsedStr);
    record->TotalParsedStr = nullptr;
}

SearchEntity* EraseCommandsStartSearchTrigger(SearchEntity* chain) {
    int count = 0;
    while (chain != nullptr) {
        SearchEntity* next = chain->NextEntity;
        free_totalparsedstr(chain);
        ts_destroy(chain);
        chain = next;
        ++count;
    }
    LogF(101, "EraseCommandsStartSearchTrigger deleted %i", count);
    return nullptr;
}

namespace {
bool IsVariableOrHex(const SearchEntity* e) {
    return e->EntityKind == kKindVariable || e->EntityKind == kKindVariableWithLength ||
           e->EntityKind == kKindHexConversion;
}
}  // namespace

void EraseTriggersSearches(std::uint8_t all, std::int32_t kind, const char* section) {
    if (Commands == nullptr) return;
    SearchEntity* keep = nullptr;
    SearchEntity** tail = &keep;
    for (SearchEntity* e = ConfigCommands().SearchList; e != nullptr;) {
        SearchEntity* next = e->NextEntity;
        bool erase;
        if (all == 1) {
            erase = true;
        } else if (kind == -1) {
            erase = !IsVariableOrHex(e);
        } else if (kind == -2) {
            erase = !IsVariableOrHex(e) && section != nullptr && EqualNoCase(e->SectionName.c_str(), section);
        } else {
            erase = e->EntityKind == kind;
        }
        if (erase) {
            free_totalparsedstr(e);
            ts_destroy(e);
        } else {
            e->NextEntity = nullptr;
            *tail = e;
            tail = &e->NextEntity;
        }
        e = next;
    }
    ConfigCommands().SearchList = keep;
    if (kind != -2) ConfigCommands().TriggerList = EraseCommandsStartSearchTrigger(ConfigCommands().TriggerList);
}

}  // namespace qor
