// The record of one configured trigger, search or output-search item, and of
// one variable: they share one list in the command record.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

namespace qor {

// Entity kinds that are variables or kept apart from the search items.
constexpr std::uint8_t kKindVariable = 5;
constexpr std::uint8_t kKindHexConversion = 6;
constexpr std::uint8_t kKindNextWordText = 7;
constexpr std::uint8_t kKindNextWordInt = 8;
constexpr std::uint8_t kKindVariableWithLength = 11;

struct SearchEntity {
    Text255 SectionName;
    Text510 SearchItem;          // the searched text; the name of a variable
    char StoredWord[255] = {};   // the stored word; the value of a variable (may hold zero bytes)
    std::uint32_t SearchItemLen = 0;  // the length of SearchItem: set with it, always
    std::uint32_t MatchCount = 0;
    std::uint8_t Found = 0;
    std::uint8_t EntityKind = 0;
    std::uint32_t State[4] = {};
    std::uint32_t StoredWordLen = 0;
    std::uint32_t StoredWordLimit = 0;
    std::uint8_t EncodingFlag = 0;
    // The value came from outside input (the job's bytes or its document name).
    std::uint8_t FromOutside = 0;
    std::uint8_t* TotalParsedStr = nullptr;
    std::uint32_t TotalParsedStrCapacity = 0;
    SearchEntity* NextEntity = nullptr;
};

// A new cleared record with its stored-word limit set to 255, or null.
SearchEntity* GetEmptyTriggerBuffer();
// Frees the parse buffer of a record; null does nothing.
void free_totalparsedstr(SearchEntity* record);
// Frees every record of a chain with its parse buffer; returns null.
SearchEntity* EraseCommandsStartSearchTrigger(SearchEntity* chain);
// Rebuilds the shared search-and-variable list (see the kinds above).
void EraseTriggersSearches(std::uint8_t all, std::int32_t kind, const char* section);

}  // namespace qor
