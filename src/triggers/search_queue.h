// The queue of bytes the input searches deliver right after what a search
// lets through, with the guards against its echo; the texts prepared for it;
// the terms of REPLACENEXTTERM; the bytes that may begin an item. Shared by
// the scan (triggers/input_search.h), the actions of a hit
// (triggers/search_actions.h) and the trigger rules, which call each other
// only in that order.
#pragma once

#include <bitset>
#include <cstdint>

#include "triggers/triggers_fields.h"

namespace qor {

struct SearchEntity;

constexpr std::uint32_t kQueueLimit = 509;  // the queue never grows beyond this

// The queue of bytes delivered right after what the scan lets through. Both
// refuse (false) what would take it beyond 509 bytes. The bytes come from
// an action of the record: a hit of its item beginning among them later is
// their echo and does not act (a value that holds its own item would
// otherwise fire without end).
bool QueueSet(const std::uint8_t* bytes, std::uint32_t n, const SearchEntity* record);
bool QueueAppend(const std::uint8_t* bytes, std::uint32_t n, const SearchEntity* record);
// A configured value prepared for the queue: hex escapes resolved, then
// (withVariables) its variables, a value from outside input losing escape
// characters. Returns its length (it may hold zero bytes without variables).
std::uint32_t PrepareQueuedText(char* text, std::uint32_t size, bool withVariables);
// A text inserted into the job later: variables, then hex escapes.
void PrepareInsertedText(char* text, std::uint32_t size);

// The echo guards: taken by the scan at its start; set again, moved to
// where their bytes stand in the next buffer, when it returns.
// Marks the queue's bytes begin to end as an echo of the record's item.
void AddEchoGuard(const SearchEntity* record, std::uint32_t begin, std::uint32_t end);
std::uint32_t TakeEchoGuards(SearchEchoGuard* out, std::uint32_t room);
bool IsEchoHit(const SearchEchoGuard* guards, std::uint32_t count, const SearchEntity* record, std::uint32_t first);
void CarryEchoGuards(const SearchEchoGuard* guards, std::uint32_t count, std::uint32_t pushFrom, std::uint32_t end);

// Records the section's REPLACENEXTTERM ("old:new") as a kind 10 record; 1 when made.
std::uint32_t ReplaceNextTerm(const char* file, const char* section);
// The bytes that may begin an item: a byte, and for a TEXT item (kind 2)
// also the other case of a letter.
using FirstByteSet = std::bitset<256>;
void AddCharToVarDetectList(FirstByteSet& set, std::uint8_t kind, std::uint8_t byte);

}  // namespace qor
