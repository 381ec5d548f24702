// The byte-level matching the trigger and search engine shares: the escape
// skipper, the trigger matcher, the skip mode of partly matched items, the
// collector of the word after a hit and the longest partial match.
#pragma once

#include <cstdint>

namespace qor {

struct SearchEntity;

// Follows one PCL escape sequence byte by byte (state 27 after the ESC, then
// the character naming the state). 1: the byte belongs to the sequence (state
// 0 when it ended it); 3: it ended a switch into HP-GL/2, 4: back to PCL; 0:
// it does not fit (state 0). record (or null) gathers the count of an ESC ( s
// <n> W download in DataSkipCount.
std::int32_t TestNextESCMoveByteInTrigger(std::uint8_t byte, std::int32_t* state, std::uint8_t percentAllowed,
                                          SearchEntity* record);
// Runs the trigger items that are not found yet over one buffer; a partial
// match goes on in the next buffer.
void SearchTrigger(const std::uint8_t* buffer, std::uint32_t length);
// The skip mode of a record inside an escape sequence met during a partial
// match, and of a pending word store: 1 when the byte was consumed, 0 when
// the match was given up.
std::int32_t WindowsSkipBytesMode(SearchEntity* record, std::uint32_t* activeCount, std::uint8_t byte);
// Adds one byte to a pending word store; 1 only when the word ended and its
// TRIGGERSECTIONAFTERSTORE rule (evaluated when evaluateRule is 1) returned 1.
std::int32_t SearchAWord(SearchEntity* record, std::uint32_t* activeCount, std::uint8_t byte,
                         std::uint8_t evaluateRule);
// The longest partial match of the search list (a tie is raised by one so
// that no record equals it; 9999 when a word store is pending); largest
// receives the largest MatchedLen.
std::uint32_t GetActMaxFoundLen(std::uint32_t* largestMatched);
// Whether the record's SearchLen equals GetActMaxFoundLen (and, with
// matchedToo, its MatchedLen the largest MatchedLen). The record is one of
// the search list. Stops early once another record holds as long a match,
// which rules it out.
bool IsLongestPartialMatch(const SearchEntity* record, bool matchedToo);

}  // namespace qor
