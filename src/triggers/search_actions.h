// What a hit of an input search item does: its section's action keys, the
// replacement of variable names and REPLACENEXTTERM terms met in the data,
// and the actions after a stored word.
#pragma once

#include <cstdint>

#include "triggers/search_queue.h"
#include "triggers/triggers_fields.h"

namespace qor {

struct SearchEntity;

// One hit as the scan hands it over. The actions set delivered (D: bytes
// from the buffer's start the caller delivers now, followed by the queue)
// and pushFrom (the first byte put back in front of the unread input; the
// buffer's length when none); at may move on (ADD_ATNEXTLINE).
struct SearchHit {
    std::uint8_t* buffer = nullptr;
    std::uint32_t length = 0;
    std::uint32_t capacity = 0;
    std::uint32_t offset = 0;
    std::uint32_t at = 0;
    std::uint32_t* active = nullptr;
    FirstByteSet* firstBytes = nullptr;
    std::uint32_t delivered = 0;
    std::uint32_t pushFrom = 0;
};

enum class HitResult {
    kActed,           // return delivered after pushing back from pushFrom
    kNotActed,        // the walk starts again at the list head for the same byte
    kNotActedEndByte, // the walk ends for this byte
    kListChanged,     // the configuration file changed: walk the new list for the same byte
    kRescan,          // the configuration file changed: scan again from the hit's first byte
    kRestartCycle,    // a restart of the cycle was requested: nothing is delivered
    kPassThrough,     // the data mode left normal: everything is delivered
};

HitResult SearchHitActions(SearchEntity* record, SearchHit& hit);
// The actions after a word store ended on the byte at hit.at (ruleResult:
// what its TRIGGERSECTIONAFTERSTORE rule returned; begin: where the collected
// bytes began; wordEnd: the position after the word). kActed or kNotActed.
HitResult AfterStoredWord(SearchEntity* store, SearchHit& hit, std::int32_t ruleResult, std::uint32_t begin,
                          std::uint32_t wordEnd);
// A store that the skip mode completed at an escape sequence: only the erase
// applies (the word goes, the sequence stays).
HitResult EraseStoreBeforeEscape(SearchEntity* store, SearchHit& hit, std::uint32_t begin);

// A hit's section is read as configuration unless it holds
// READONLYSEARCHKEYS (ON or OFF); once output was written only with
// PROCESSSEARCHKEYS on.
void ReadHitSection(const char* section);

// Removes the record from the search list; returns the record before it
// (null when it headed the list or is not in it).
SearchEntity* DeleteAsReadOnlyOnce(SearchEntity* record);
// Sets the variable named by the section's REMEMBERFILEPOS ("name" or
// "name;offset") to the output bytes written plus the offset.
void GetActualFilePosition(const char* file, const char* section);

}  // namespace qor
