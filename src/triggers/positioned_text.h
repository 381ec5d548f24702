// The positioned-text triggers: the text that a job's pages show through its
// downloaded soft fonts (read through the pre-parser's glyph maps, with the
// cursor positioning between the characters left out), matched against the
// TRIGGER_WINDOWS_NEW, TRIGGER_TEXT_NEW, SEARCH_WINDOWS_NEW and
// SEARCH_TEXT_NEW items; the actions of a search hit, the word stores a hit
// starts, and the insertion of bytes into the held job.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;
struct SearchEntity;

// Runs the scan over the job the front end holds: trigger items found are
// marked Found for the trigger evaluation, search items found have their
// section's actions carried out at once.
void AnalyseTriggerNew();
// The first record of kind 12 or 13 of the search list; null when none.
SearchEntity* GetFirstNewArgument();

// ---- hits and word stores (positioned_text_hits.cpp) ----------------------

// Where the scan stands in the held job: the chunk, the chunk before it (null
// for the first), the index of the current byte in it and the bytes of the
// held job passed before it. A hit that inserts bytes updates the chunk.
struct HeldJobPlace {
    DataBuffer* before = nullptr;
    DataBuffer* chunk = nullptr;
    std::uint32_t index = 0;
    std::uint64_t position = 0;
    bool mayInsert = true;        // ADD_BINARY may insert (no endless chain of insertions)
    std::uint32_t inserted = 0;   // bytes the hit inserted
    bool refusalLogged = false;   // a pass logs its first refused insertion only
};

// Bytes inserted by a hit are scanned too: a hit inside them that inserts
// again nests, and the nesting stops at this depth (an item that its own
// ADD_BINARY holds would otherwise grow the job without end).
constexpr std::uint32_t kMaxInsertNesting = 32;

// What a hit tells the scan.
enum class HitOutcome : std::uint8_t {
    kGoOn,            // with the next search item
    kNewPass,         // the configuration file was switched: from the first byte again
    kSearchesErased,  // no search item is left to match
};

// Carries out the actions of a completed search item of kind 12 or 13. A word
// store it starts goes in front of *wordStores.
HitOutcome PositionedTextHit(SearchEntity* hit, HeldJobPlace& place, SearchEntity** wordStores);
// One shown character for a word store (inSequence: the byte belongs to an
// escape sequence); true when the word is complete.
bool WordStoreStep(SearchEntity* store, std::uint8_t c, bool inSequence);
// Completes a word store: its word goes into the variable it names (marked as
// outside input) and its TRIGGERSECTIONAFTERSTORE rule is evaluated. reason
// (log only): 0 a word-ending command, 1 a command with data, 2 the word
// ended, 3 the held job ended. The caller unlinks and frees the store.
void TurnSearchNext2Variable(SearchEntity* store, std::int32_t reason);
// Inserts length bytes (0: up to their zero) into the held chunk right after
// position. The chunk may move: the chunk before it (or the front of the held
// job) and the replay cursor are pointed at its new place. Returns the chunk
// as it now stands, the chunk unchanged when there is nothing to insert, or
// null when memory is short (the chunk is then unchanged).
DataBuffer* InsertBytesInStruct(DataBuffer* before, DataBuffer* chunk, const std::uint8_t* bytes,
                                std::uint32_t length, std::uint32_t position);

}  // namespace qor
