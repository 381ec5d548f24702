/*
 * Builds linked lists of match records from the configuration file and keeps the buffer of
 * consumed bytes that a record carries while it is being matched. GetSearchEntities clears the old
 * state and calls GetSpecificEntities for each configuration key, passing the current list head in
 * and storing the returned head, so later keys end up in front of earlier ones. The buffer
 * functions work on one record's TotalParsedStr, TotalParsedStrSize and SearchLen: bytes are
 * appended one at a time, and a reset zeroes the counters and frees only a buffer that has grown.
 */
#include "triggers/search_lists.h"

#include <cstring>
#include <string>
#include <vector>

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

// Size of the first buffer and of each growth. It also marks a buffer that never grew:
// TrimTotalParsedStr and MatchStateAtRest compare the buffer size with it, so the first allocation
// must have exactly this size.
constexpr std::uint32_t kParsedStep = 1020;
constexpr std::uint32_t kValueSize = 511;

// A configured limit of 0 would forbid growth, so 4096 takes its place. The sizes then run 1020,
// 2040, 3060, 4080 and 4096.
std::uint32_t GrowthLimit() {
    const std::uint32_t m = MaxReadBuffer();
    return m > 0 ? m : 4096;
}

// The SEARCH_ROWNO counters start at 1 when the first row item is made.
// Their variables are set once the list holds the items (a variable made
// while the list is built would go in front of a head about to be replaced).
void StartRowCounters() {
    // Only a counter still at 0 is set, so a second row item or a later rebuild keeps counts that
    // are already running.
    TriggersParseFields& t = TriggersParse();
    if (t.ActPageNo == 0) t.ActPageNo = 1;
    if (t.ActColNo == 0) t.ActColNo = 1;
    if (t.ActRowNo == 0) t.ActRowNo = 1;
}

void SetRowVariables() {
    AddChangeIntVariable("#VAR_ACTCOLNO#", static_cast<std::int32_t>(TriggersParse().ActColNo));
    AddChangeIntVariable("#VAR_ACTROWNO#", static_cast<std::int32_t>(TriggersParse().ActRowNo));
}

}  // namespace

// Works in two passes: the sections that have the key are collected, then each section's values
// are read and turned into records. The early exit returns null and not list, so a caller that
// stores the result as its head must test the same two conditions first, as GetSearchEntities
// does.
SearchEntity* GetSpecificEntities(const char* key, std::uint8_t kind, SearchEntity* list, std::uint32_t* count) {
    if (count != nullptr) *count = 0;
    if (Commands == nullptr || DataMode() != kDataModeNormal) return nullptr;
    // Every job's set-up asks for each list: its trace lines are formatted
    // only when they are logged.
    if (!LogLineIdle(100, std::strlen(key) + std::strlen("GetSpecificEntities()")))
        LogF(100, "GetSpecificEntities(%s)", key);
    // The sections that hold the key, collected first: reading a value begins
    // a new request of the handler.
    std::vector<std::string> sections;
    char name[kValueSize];
    GetIniSetting(1, Command_FileName.c_str(), nullptr, key, name, sizeof name);
    // An empty name or a 0 from GetNextSetting ends the listing; the guard bounds the loop even if
    // neither comes.
    for (std::uint32_t guard = 0; name[0] != '\0' && guard < 100000; ++guard) {
        if (!LogLineIdle(50, std::strlen(name) + std::strlen("  Section '' found in ini file")))
            LogF(50, "  Section '%s' found in ini file", name);
        sections.emplace_back(name);
        if (GetNextSetting(name, sizeof name) == 0) break;
    }
    std::uint32_t made = 0;
    // Each record goes in front, so the first section's records end up first
    // and, within a section, the last value first.
    for (auto s = sections.rbegin(); s != sections.rend(); ++s) {
        std::vector<std::string> values;
        char value[kValueSize];
        GetIniSetting(1, Command_FileName.c_str(), s->c_str(), key, value, sizeof value);
        for (std::uint32_t guard = 0; value[0] != '\0' && guard < 100000; ++guard) {
            values.emplace_back(value);
            if (GetNextSetting(value, sizeof value) == 0) break;
        }
        for (std::string& v : values) {
            char work[kValueSize];
            std::memcpy(work, v.c_str(), v.size() + 1);
            // The conversion works in place and its result is the length to use from here on,
            // because a resolved escape can be a zero byte that strlen would stop at.
            const std::uint32_t length = ConvertFromHexToAscii(1, work);
            // An empty item makes no record, and the upper bound keeps the following loop and copy
            // inside work.
            if (length == 0 || length >= sizeof work) continue;
            // These kinds are stored in folded case. Folding comes after the hex conversion, so a
            // letter written as an escape is folded too.
            if (kind == kKindText || kind == kKindHexConversion || kind == kKindTextNew) {
                for (std::uint32_t i = 0; i < length; ++i) work[i] = UpperForNoCase(work[i]);
            }
            if (kind == kKindRowNo) StartRowCounters();
            SearchEntity* e = GetEmptyTriggerBuffer();
            // A record that cannot be had skips this value only; it is not counted and the
            // remaining values are still tried.
            if (e == nullptr) continue;
            // AnalyseTrigger later groups trigger records by this name and reads the section it
            // names.
            e->SectionName = s->c_str();
            std::memcpy(e->SearchItem.data(), work, length);
            e->SearchItem[length] = '\0';
            e->SearchItemLen = length;
            e->Kind = kind;
            if (!LogLineIdle(50, s->size() + std::strlen(key) + std::strlen(work) +
                                     std::strlen("  Section '' Key '' SearchItem '' found")))
                LogF(50, "  Section '%s' Key '%s' SearchItem '%s' found", s->c_str(), key, work);
            // With section A holding a1 and a2 and section B holding b1, B is handled first, and
            // the list becomes a2, a1, b1, followed by the records passed in.
            e->Next = list;
            list = e;
            ++made;
        }
    }
    if (count != nullptr) *count = made;
    if (made > 0) TouchSearchList();
    return list;
}

// The result depends only on the keys marked positioned in the tables below; records of the other
// keys do not affect it.
std::uint32_t GetSearchEntities() {
    if (Commands == nullptr || DataMode() != kDataModeNormal) return 0;
    // Must come before the rebuild, since the calls below put new records in front of whatever the
    // lists still hold.
    EraseTriggersSearches(0, -1, nullptr);
        std::uint32_t n = 0;
    std::uint32_t positioned = 0;
    struct Key {
        const char* name;
        std::uint8_t kind;
        bool positioned;
    };
    static constexpr Key kTriggers[] = {{"TRIGGER_BINARY", kKindBinary, false},
                                        {"TRIGGER_WINDOWS", kKindWindows, false},
                                        {"TRIGGER_TEXT", kKindText, false},
                                        {"TRIGGER_WINDOWS_NEW", kKindVariable, true},
                                        {"TRIGGER_TEXT_NEW", kKindHexConversion, true}};
    // The order of rows decides the order of the list: records of SEARCH_ROWNO, read last, stand
    // at its head.
    static constexpr Key kSearches[] = {{"SEARCH_BINARY", kKindBinary, false},
                                        {"SEARCH_WINDOWS", kKindWindows, false},
                                        {"SEARCH_WINDOWS_NEW", kKindWindowsNew, true},
                                        {"SEARCH_TEXT_NEW", kKindTextNew, true},
                                        {"SEARCH_TEXT", kKindText, false},
                                        {"SEARCH_ROWNO", kKindRowNo, false}};
    static constexpr Key kOutSearches[] = {{"OUTSEARCH_BINARY", kKindBinary, false},
                                           {"OUTSEARCH_WINDOWS", kKindWindows, false},
                                           {"OUTSEARCH_TEXT", kKindText, false}};
    for (const Key& k : kTriggers) {
        TriggerList() = GetSpecificEntities(k.name, k.kind, TriggerList(), &n);
        if (k.positioned) positioned += n;
    }
    for (const Key& k : kSearches) {
        SearchList() = GetSpecificEntities(k.name, k.kind, SearchList(), &n);
        if (k.positioned) positioned += n;
        if (k.kind == kKindRowNo) {
            // Set in both cases, so a row mode left from an earlier configuration ends when the
            // new one has no row items.
            SetSearchRowMode(n > 0 ? 1 : 0);
            if (n > 0) SetRowVariables();
        }
    }
    for (const Key& k : kOutSearches) OutSearchList() = GetSpecificEntities(k.name, k.kind, OutSearchList(), &n);
    AddChangeIntVariable("#PAGECOUNT#", 1);
    AddChangeIntVariable("#PAGEPERCOPYCOUNT#", 1);
    AddChangeIntVariable("#COPYCOUNT#", 1);
    return positioned > 0 ? 1 : 0;
}

// On failure the size is set to 0 along with the null pointer, so pointer and size agree and a
// later store tries the allocation again.
bool initial_alloc_totalparsedstr(SearchEntity* record) {
    record->TotalParsedStr = static_cast<std::uint8_t*>(ts_malloc(kParsedStep));
    if (record->TotalParsedStr == nullptr) {
        record->TotalParsedStrSize = 0;
        DebugInLogFile(
            "search: initial_alloc_totalparsedstr(): fatal: could not ts_malloc() initial buffer for TotalParsedStr",
            100);
        return false;
    }
    record->TotalParsedStrSize = kParsedStep;
    return true;
}

// Keeps a reserve of six bytes: growth is tried before the buffer is full, and if it fails the
// byte can still go into the reserve while the result already warns the caller. A null record has
// nothing to store and reports 1.
std::int32_t store_byte_totalparsedstr(SearchEntity* record, std::uint8_t byte) {
    if (record == nullptr) return 1;
    // The usual case first: the buffer has room and need not grow.
    if (record->TotalParsedStr != nullptr && record->SearchLen + 6 < record->TotalParsedStrSize) {
        record->TotalParsedStr[record->SearchLen++] = byte;
        return 1;
    }
    if (record->TotalParsedStr == nullptr && !initial_alloc_totalparsedstr(record)) return 0;
    std::int32_t result = 1;
    const std::uint32_t limit = GrowthLimit();
    // With a size of 1020 the quick path serves SearchLen up to 1013; at 1014 the sum reaches 1020
    // and the buffer grows to 2040.
    if (record->SearchLen + 6 >= record->TotalParsedStrSize) {
        if (record->TotalParsedStrSize < limit) {
            const std::uint32_t grown =
                record->TotalParsedStrSize + kParsedStep < limit ? record->TotalParsedStrSize + kParsedStep : limit;
            LogF(100, "search: store_byte_totalparsedstr(): growing buffer (oldsize=%i, newsize=%i)",
                 static_cast<int>(record->TotalParsedStrSize), static_cast<int>(grown));
            // The new pointer is held apart until it is known to be good; assigning it directly
            // would lose the old buffer when the reallocation fails.
            auto* p = static_cast<std::uint8_t*>(ts_realloc(record->TotalParsedStr, grown));
            if (p == nullptr) {
                result = 0;
            } else {
                record->TotalParsedStr = p;
                record->TotalParsedStrSize = grown;
            }
        } else {
            LogF(100, "search: store_byte_totalparsedstr(): will not grow buffer further (%i)",
                 static_cast<int>(record->TotalParsedStrSize));
            // At a size of 4096 that may not grow, positions 4090 to 4095 are still written below
            // but each returns 0; from 4096 on nothing is stored.
            result = 0;
        }
    }
    if (record->SearchLen < record->TotalParsedStrSize) {
        record->TotalParsedStr[record->SearchLen++] = byte;
        return result;
    }
    DebugInLogFile("store_byte_totalparsedstr out of range", 10);
    return 0;
}

void TrimTotalParsedStr(SearchEntity* record) {
    // The first step's buffer stays for the record's next match: a block of
    // binary data starts and breaks matches at many bytes.
    if (record->TotalParsedStr != nullptr && record->TotalParsedStrSize != kParsedStep) free_totalparsedstr(record);
}

// SearchLen alone tells how many buffered bytes count, so a buffer that is kept needs no wiping.
void ResetMatchState(SearchEntity* record) {
    record->MatchedLen = 0;
    record->SearchLen = 0;
    record->EscState = 0;
    record->GL2State = 0;
    record->DataSkipCount = 0;
    TrimTotalParsedStr(record);
}

// Mirrors ResetMatchState and the size rule of TrimTotalParsedStr; a field added to the reset must
// be tested here as well.
bool MatchStateAtRest(const SearchEntity* record) {
    return record->MatchedLen == 0 && record->SearchLen == 0 && record->EscState == 0 && record->GL2State == 0 &&
           record->DataSkipCount == 0 && (record->TotalParsedStr == nullptr || record->TotalParsedStrSize == kParsedStep);
}

void freeAll_totalparsedstr() {
    if (Commands == nullptr) return;
    for (SearchEntity* e = SearchList(); e != nullptr; e = e->Next) ResetMatchState(e);
}

}  // namespace qor
