// The record of one configured trigger, search or output-search item, and of
// one variable: they share one list in the command record.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

namespace qor {

// Kinds. The item kinds 0 to 3 and 12, 13 are the keys' (BINARY, WINDOWS,
// TEXT, ROWNO, and the positioned-text search kinds); 5 and 6 in the trigger
// list are the positioned-text triggers.
constexpr std::uint8_t kKindBinary = 0;
constexpr std::uint8_t kKindWindows = 1;
constexpr std::uint8_t kKindText = 2;
constexpr std::uint8_t kKindRowNo = 3;
constexpr std::uint8_t kKindVariable = 5;       // also TRIGGER_WINDOWS_NEW in the trigger list
constexpr std::uint8_t kKindHexConversion = 6;  // also TRIGGER_TEXT_NEW in the trigger list
constexpr std::uint8_t kKindNextWordText = 7;
constexpr std::uint8_t kKindNextWordInt = 8;
constexpr std::uint8_t kKindReplaceNextTerm = 10;
constexpr std::uint8_t kKindVariableWithLength = 11;
constexpr std::uint8_t kKindWindowsNew = 12;
constexpr std::uint8_t kKindTextNew = 13;

// DataSkipCount right after the counted data of a font download passed.
constexpr std::int32_t kDataSkipPassed = -10123;

struct SearchEntity {
    Text255 SectionName;              // the section whose key gave the item; its actions are read there
    Text510 SearchItem;               // the item (may hold zero bytes: SearchItemLen decides); a variable's name
    char StoredWord[255] = {};        // a word being stored; a variable's value (may hold zero bytes)
    std::uint32_t SearchItemLen = 0;  // the length of SearchItem: set with it, always
    std::uint32_t MatchedLen = 0;     // item bytes matched so far
    std::uint8_t Found = 0;
    std::uint8_t FoundSaved = 0;      // Found, kept while the trigger evaluation runs
    std::uint8_t ParentKind = 0;      // a pending word store: the kind of the item whose hit made it
    std::uint8_t Kind = 0;
    std::uint32_t BlankLimit = 0;     // a pending word store: blanks are kept while the word is at most this long
    std::uint32_t GL2State = 0;       // 0 PCL, 1 HP-GL/2, 2 after L, 3 label text, 4 ESC seen in HP-GL/2
    std::int32_t EscState = 0;        // the escape skipper's state; 0 outside a sequence
    std::uint32_t SearchLen = 0;      // bytes consumed since the first matched byte
    std::int32_t DataSkipCount = 0;   // counted font data bytes still to pass (gathered negative)
    std::uint8_t WrapValue = 0;       // a variable: its value is wrapped when it replaces the name in data
    std::uint8_t* TotalParsedStr = nullptr;
    std::uint32_t TotalParsedStrSize = 0;
    std::uint32_t MaxWordLen = 0;     // a pending word store: the word's length limit
    SearchEntity* Next = nullptr;
    // A variable's value length, kept apart from SearchLen, which the matchers
    // reset on every buffer: a value may hold zero bytes.
    std::uint32_t ValueLen = 0;
    // The value came from outside input (the job's bytes or its document name).
    std::uint8_t FromOutside = 0;
};

// A new cleared record with MaxWordLen 255, or null.
SearchEntity* GetEmptyTriggerBuffer();
// Frees every record of a chain with its parse buffer; returns null.
SearchEntity* EraseCommandsStartSearchTrigger(SearchEntity* chain);
// Frees records of the search list (all; kind -1: every record but the
// variables, hex and report-lines records; kind >= 0: records of that kind;
// kind -2: the items of the section) and, unless kind is -2, the trigger list.
void EraseTriggersSearches(std::uint8_t all, std::int32_t kind, const char* section);
// Changes whenever EraseTriggersSearches runs: a scan that read a section
// (which may rebuild the lists) knows its records may be gone.
std::uint32_t SearchListGeneration();
// Changes whenever a record joins or leaves a list of records, changes its
// kind or its item, or is left holding match state by anything but the
// input search; moving a record within the list does not change it. What the
// input search and the variable store derive from the list holds while the
// stamp stands.
std::uint32_t SearchListStamp();
void TouchSearchList();

// Frees the buffer of a record; null does nothing. SearchLen stays.
void free_totalparsedstr(SearchEntity* record);
}  // namespace qor
