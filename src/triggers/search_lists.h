// The three lists of configured items (triggers, input searches, output
// searches) built from the configuration file, and the buffer of consumed
// bytes each item keeps while it is matched.
#pragma once

#include <cstdint>

namespace qor {

struct SearchEntity;

// Rebuilds the trigger and search lists and extends the output-search list
// from every section of Command_FileName (only in the normal data mode); 1
// when a positioned-text item was made.
std::uint32_t GetSearchEntities();
// One record of the given kind for every value of key in every section, put
// in front of list; count receives the number made. Returns the new head.
SearchEntity* GetSpecificEntities(const char* key, std::uint8_t kind, SearchEntity* list, std::uint32_t* count);

// The buffer of consumed bytes: 1,020 bytes first, growing by 1,020 up to
// MAX_READBUFFER.
bool initial_alloc_totalparsedstr(SearchEntity* record);
// Stores one byte at SearchLen; 1 only when it was stored and no limit was
// met (0 also when the byte went in but the buffer cannot grow further).
std::int32_t store_byte_totalparsedstr(SearchEntity* record, std::uint8_t byte);
// Clears the match state of every record of the search list and trims their buffers.
void freeAll_totalparsedstr();
// Frees a record's buffer of parsed bytes when it grew beyond its first
// step; a buffer of the first step is kept for the next match.
void TrimTotalParsedStr(SearchEntity* record);
// Clears one record's match state (MatchedLen, SearchLen, EscState,
// GL2State, DataSkipCount) and trims its buffer.
void ResetMatchState(SearchEntity* record);
// Whether ResetMatchState would change nothing in the record.
bool MatchStateAtRest(const SearchEntity* record);

}  // namespace qor
