// The actions of an input search hit, in their fixed order: insert on a
// page and at the next form feed, store the next word, count, evaluate the
// section's trigger rule, switch searches off, read the section, skip to the
// end, replace, insert before, erase, add at the next line, add after.
#include "triggers/search_actions.h"

#include <cstring>
#include <string>

#include "base/globals.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/config_state.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/input_reader.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/command_state_services.h"
#include "road/input_road.h"
#include "triggers/command_language.h"
#include "triggers/search_lists.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

// Size of the value buffers in this code, closing zero included. StoredWord must not be larger,
// because ReplaceName copies up to its size minus one into such a buffer and then adds the zero.
constexpr std::uint32_t kValueSize = 510;

// The kinds that run the form feed inserts and the word store; other kinds go straight to the
// counter and the rule.
bool IsSearchItem(std::uint8_t kind) {
    return kind == kKindBinary || kind == kKindWindows || kind == kKindText || kind == kKindWindowsNew ||
           kind == kKindTextNew;
}

// The copy ends at the first zero byte, so this suits plain text values; HexValue keeps zero
// bytes.
std::string ValueOf(const std::string& section, const char* key) {
    char value[kValueSize];
    keys::ReadValue(section.c_str(), key, value, sizeof value);
    return value;
}

bool KeyOn(const std::string& section, const char* key) {
    std::uint8_t on = 0;
    GetKeyOnOff(&on, section.c_str(), key);
    return on == 1;
}

// A value with its hex escapes resolved (it may hold zero bytes).
std::string HexValue(const std::string& section, const char* key) {
    char value[kValueSize];
    if (!keys::ReadValue(section.c_str(), key, value, sizeof value)) return {};
    // The conversion works in place and returns the new length. The string is built from that
    // length, not from a terminator, so zero bytes survive. An absent key gives an empty string,
    // which the callers take as "no such action".
    const std::uint32_t n = ConvertFromHexToAscii(0, value);
    return std::string(value, n);
}

// Variables are put in before the test, so a variable can switch the erase. A value that starts
// with "ON" in any letter case counts as yes, as does a number above zero: "on" and "2" erase, "0"
// does not.
bool EraseRequested(const std::string& section) {
    char value[kValueSize];
    if (!keys::ReadValue(section.c_str(), "ERASE_BINARY", value, sizeof value)) return false;
    ReplaceVariablesInString(value, 0, sizeof value);
    return StartsNoCase(value, "ON") || keys::Number(value) > 0;
}

void LogReplace(const std::uint8_t* bytes, std::uint32_t n, std::uint32_t itemLen) {
    if (n > 459) {
        DebugInLogFile("  Replace_Binary found", 50);
        return;
    }
    // The bytes are printed by count because they need no terminator. Len is the length of the
    // item found, not of the replacement.
    LogF(50, "  Replace_Binary found '%.*s' Len %u  read bytes: %lu", static_cast<int>(n),
         reinterpret_cast<const char*>(bytes), itemLen, static_cast<unsigned long>(InputBytesRead()));
}

void LogHit(const SearchEntity* e) {
    if (!LogLevelActive(50)) return;
    const unsigned long read = InputBytesRead();
    if (e->SectionName.empty())
        LogF(50, "  Search_xxxx found in '%s' Len %u  read bytes: %lu", e->SearchItem.c_str(), e->SearchItemLen, read);
    else
        LogF(50, "  Search_xxx found in '%s' item '%s' Len %u  read bytes: %lu", e->SectionName.c_str(),
             e->SearchItem.c_str(), e->SearchItemLen, read);
}

// Whether EraseVariable with this name would take the record.
bool ErasedWithName(const SearchEntity* record, const char* name) {
    // One exact match anywhere in the list makes the comparison exact for all records. With
    // "Total" and "TOTAL" in the list, the name "Total" takes only the first, while "total" takes
    // both, since no record matches it exactly.
    bool exact = false;
    for (const SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
        if (std::strcmp(r->SearchItem.c_str(), name) == 0) exact = true;
    return exact ? std::strcmp(record->SearchItem.c_str(), name) == 0 : EqualNoCase(record->SearchItem.c_str(), name);
}

// Step 3: a store for the word after the hit. False when the store's name is
// the hit's own item (nothing is made).
enum class StoreOutcome { kNone, kMade, kClash };

// The text key wins over the integer key, and only the text key may carry a blank limit after a
// semicolon: "NAME;3" gives the name NAME and the limit 3, and a limit that is not positive
// becomes 0.
StoreOutcome MakeWordStore(SearchEntity* e, const std::string& section, SearchHit& h) {
    std::uint8_t kind = kKindNextWordText;
    std::string value = ValueOf(section, "STORENEXTWORDTOVARIABLE");
    if (value.empty()) {
        value = ValueOf(section, "STORENEXTWORDTOINTVARIABLE");
        kind = kKindNextWordInt;
    }
    if (value.empty()) return StoreOutcome::kNone;
    std::string name = value;
    std::uint32_t blankLimit = 0;
    if (kind == kKindNextWordText) {
        if (const std::size_t semicolon = value.find(';'); semicolon != std::string::npos) {
            name = value.substr(0, semicolon);
            const std::int32_t n = keys::Number(value.c_str() + semicolon + 1);
            blankLimit = n > 0 ? static_cast<std::uint32_t>(n) : 0;
        }
    }
    if (name.empty()) return StoreOutcome::kNone;
    // This must come before EraseVariable: the hit's record is still read below and by the caller,
    // so it must not be the one erased.
    if (ErasedWithName(e, name.c_str())) {
        LogF(10, "Search: the word store %s would erase the hit's own item in [%s] (place %u)", name.c_str(),
             section.c_str(), kind == kKindNextWordText ? 1u : 2u);
        return StoreOutcome::kClash;
    }
    // A record that already has this name is removed first, so the store starts as a new one with
    // nothing collected.
    SearchList() = EraseVariable(name.c_str(), SearchList(), nullptr);
    SearchEntity* store = AddChangeVariable(0, name.c_str(), "", kind, 0);
    if (store == nullptr) return StoreOutcome::kNone;
    store->SectionName = section;
    store->ParentKind = e->Kind;
    store->MatchedLen = 0;
    store->SearchLen = 0;
    store->EscState = 0;
    store->GL2State = 0;
    store->StoredWord[0] = '\0';
    free_totalparsedstr(store);
    store->DataSkipCount = kind == kKindNextWordText ? e->DataSkipCount : 0;
    store->BlankLimit = blankLimit;
    // The name's first character is registered so that the first byte set covers the new record.
    // The name cannot be empty here, so name[0] is a real character.
    if (h.firstBytes != nullptr) AddCharToVarDetectList(*h.firstBytes, kind, static_cast<std::uint8_t>(name[0]));
    ++*h.active;
    char maxLen[kValueSize];
    if (keys::ReadValue(section.c_str(), "STORENEXTWORDTOVARIABLEMAXLEN", maxLen, sizeof maxLen)) {
        const std::int32_t n = keys::Number(maxLen);
        // A length outside 1 to 254 is ignored and the record keeps the limit it was created with.
        if (n >= 1 && n <= 254) store->MaxWordLen = static_cast<std::uint32_t>(n);
    }
    return StoreOutcome::kMade;
}

// Compares addresses only and does not read the record, so it can be asked about a record that may
// already have been freed.
bool InSearchList(const SearchEntity* record) {
    for (const SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
        if (r == record) return true;
    return false;
}

HitResult Acted(SearchHit& h, std::uint32_t d, std::uint32_t pushFrom) {
    h.delivered = d;
    h.pushFrom = pushFrom;
    return HitResult::kActed;
}

// A variable's name or a REPLACENEXTTERM term met in the data (kinds 5, 10).
HitResult ReplaceName(SearchEntity* e, SearchHit& h, std::uint32_t first) {
    // Puts the value in the queue in place of the bytes of the hit. The value is copied out first,
    // since the record may be erased or reset before the return. Both successful endings deliver
    // up to first, then the queue, and go on after the hit.
    char value[kValueSize];
    std::uint32_t n = e->ValueLen < sizeof e->StoredWord ? e->ValueLen : sizeof e->StoredWord - 1;
    std::memcpy(value, e->StoredWord, n);
    value[n] = '\0';
    if (e->Kind == kKindVariable && e->SearchItem == "#PAGEBREAK#") {
        // The page break item raises the read page counter, and its value is not wrapped in marks.
        IncreaseIntVariable("#ACTREADPAGECOUNTER#", 1, false);
    } else if (e->WrapValue != 0) {
        // The value between the marks of a value put in; a value that does
        // not fit them stays as it is.
        char wrapped[kValueSize];
        PclFixedBuffer text(wrapped);
        PclFixedWriter w(text);
        w.Mark(-970).Raw(std::string_view(value, strnlen(value, n))).Mark(970);
        n = text.cut() ? kValueSize : static_cast<std::uint32_t>(text.size());
        if (n < kValueSize) std::memcpy(value, wrapped, n + 1);
    }
    // The conversion gets no length and so depends on the terminator. A value with a zero byte
    // inside would be cut there, so it is queued as it stands.
    if (n < kValueSize && std::memchr(value, 0, n) == nullptr) n = ConvertFromHexToAscii(0, value);
    if (n > kQueueLimit || !QueueSet(reinterpret_cast<const std::uint8_t*>(value), n, e)) {
        DebugInLogFile("  ERROR 1 Commands->Search_ReplaceStrg too long", 10);
        return HitResult::kNotActed;
    }
    LogReplace(reinterpret_cast<const std::uint8_t*>(value), n, e->SearchItemLen);
    if (e->Kind == kKindReplaceNextTerm) {
        // The term applies once, so its record goes. The name is copied because EraseVariable
        // frees the record that holds it; e must not be used after that call.
        const std::string name = e->SearchItem.str();
        SearchList() = EraseVariable(name.c_str(), SearchList(), nullptr);
        return Acted(h, first, h.at + 1);
    }
    if (e->SectionName.empty()) {
        ResetMatchState(e);
        return Acted(h, first, h.at + 1);
    }
    // A completed word store: the term of its section, then the reset.
    const std::string section = e->SectionName.str();
    // The record is reset before ReplaceNextTerm can change the list, and e is not read again
    // afterwards. The section name was copied for the same reason.
    ResetMatchState(e);
    // ReplaceNextTerm does not hand back the record it made, so the whole list is walked and the
    // first character of each term is registered. The length test keeps an empty item from being
    // indexed.
    if (ReplaceNextTerm(Command_FileName.c_str(), section.c_str()) == 1 && h.firstBytes != nullptr) {
        for (const SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
            if (r->Kind == kKindReplaceNextTerm && r->SearchItemLen > 0)
                AddCharToVarDetectList(*h.firstBytes, r->Kind, static_cast<std::uint8_t>(r->SearchItem[0]));
    }
    return Acted(h, first, h.at + 1);
}

}  // namespace

// Reading a section can load another configuration, free search records, change the data mode or
// request a restart. A caller must check all of these before it uses its record again.
void ReadHitSection(const char* section) {
    std::uint8_t readOnly = 0;
    if (GetKeyOnOff(&readOnly, section, "READONLYSEARCHKEYS") == 1) return;
    if (OutputWritten() && ProcessSearchKeys() != 1) return;
    ReadKeysFromINIFile(section, 0);
}

// Runs the actions in a fixed order in which an earlier one can shut out later ones: a replacement
// prevents insert, erase and both adds, while an erase still lets ADD_BINARY follow. Calls that
// may read configuration are followed by a check that the record still exists. The key actions
// work on d, pushFrom and the queue, and the verdict at the end is drawn from them.
HitResult SearchHitActions(SearchEntity* e, SearchHit& h) {
    const std::uint32_t i = h.at;
    // First byte of the hit in this buffer. An item of length 4 that ends at position 9 gives 6;
    // one that ends at position 1 began in an earlier buffer and gives 0.
    const std::uint32_t first = i + 1 >= e->SearchLen ? i + 1 - e->SearchLen : 0;
    LogHit(e);
    // The active counter restarts with each hit, so a word store made below raises it from 0 to 1.
    e->Found = 1;
    *h.active = 0;
    if (e->Kind == kKindVariable || e->Kind == kKindReplaceNextTerm) return ReplaceName(e, h, first);

    // What the record gives is copied: reading its section may free it.
    const std::string section = e->SectionName.str();
    const std::string fileAtStart = Command_FileName.str();
    const std::uint32_t generation = SearchListGeneration();
    const bool searchItem = IsSearchItem(e->Kind);
    bool storeMade = false;
    if (searchItem) {
        char scratch[kValueSize];
        TestForInsertLastTopPage(section.c_str(), scratch, sizeof scratch);
        // The key may occur more than once, and each value is queued separately. The flag tells
        // inserts before the form feed (true) from those after it (false).
        keys::ForEachValue(section.c_str(), "INSERTBEFORENEXTFORMFEED", scratch, sizeof scratch,
                           [](const char* v) { QueueFormFeedInsert(true, v); });
        keys::ForEachValue(section.c_str(), "INSERTAFTERNEXTFORMFEED", scratch, sizeof scratch,
                           [](const char* v) { QueueFormFeedInsert(false, v); });
        const StoreOutcome store = MakeWordStore(e, section, h);
        // A clash ends the hit here: the counter, the rule and the remaining keys of the section
        // are not run.
        if (store == StoreOutcome::kClash) return HitResult::kNotActedEndByte;
        storeMade = store == StoreOutcome::kMade;
    }

    // Step 4.
    PublishSearchHitBlock(h.buffer - h.offset, h.offset + h.length);
    const bool onlyOnce = KeyOn(section, "SEARCH_ONLY_ONCE");
    // The counter goes up before the rule is evaluated, so a rule that tests it sees this hit
    // included. ADD_ATNEXTLINE takes the count back when it has to postpone the hit.
    CheckSectionForCounterAndIncrease(section.c_str(), Command_FileName.c_str());
    GetActualFilePosition(Command_FileName.c_str(), section.c_str());
    const std::uint32_t rule = AnalyseSpecificTriggerRule(Command_FileName.c_str(), e, "TRIGGERSECTION");
    // A section read on the way may have built new lists or removed the
    // record (a variable key naming its item).
    auto listChanged = [&] {
        // The membership test is needed besides the other two, because e may be gone while the
        // file name is the same. Once this returns true, e must not be touched.
        return Command_FileName.str() != fileAtStart || SearchListGeneration() != generation || !InSearchList(e);
    };
    if (listChanged()) {
        PublishSearchHitBlock(nullptr, 0);
        return HitResult::kListChanged;
    }

    // acted means an action has taken the hit. dSet with d below the buffer's length also ends as
    // kActed, even if acted is false. By default the input goes on with the byte after the hit.
    bool acted = false;
    bool erased = false;
    bool dSet = false;
    std::uint32_t d = 0;
    std::uint32_t pushFrom = i + 1;
    bool disableSearch = false;
    bool disableRow = false;
    TriggersCommandsFields& t = TriggersCommands();
    // The rule has dealt with the hit: the data passes unchanged through its last byte and the
    // section's keys are not read. SEARCH_ONLY_ONCE still applies below.
    if (rule == 1) {
        PublishSearchHitBlock(nullptr, 0);
        acted = true;
        dSet = true;
        d = i + 1;
    } else {
        // Step 7.
        disableSearch = KeyOn(section, "DISABLE_SEARCH");
        disableRow = KeyOn(section, "DISABLE_ROWSEARCH");
        char other[kValueSize];
        keys::ForEachValue(section.c_str(), "DISABLE_SEARCHRULE", other, sizeof other, [&](const char* v) {
            // The hit's own section is left out, so its record is not removed while the remaining
            // steps still need it.
            if (!EqualNoCase(v, section.c_str())) EraseTriggersSearches(0, -2, v);
        });
        // Taken after the removals above, so that they are not mistaken for a list changed by
        // reading the section.
        const std::uint32_t afterDisable = SearchListGeneration();
        // Steps 8 to 11.
        ReadHitSection(section.c_str());
        // The buffer is withdrawn in every case: a port opened later must
        // not be handed bytes of a buffer that is gone by then.
        PublishSearchHitBlock(nullptr, 0);
        if (RestartRequested() != 0) return HitResult::kRestartCycle;
        // In pass-through mode everything is delivered, so a changed list needs no new scan. In
        // the other modes a changed list comes first.
        if (DataMode() != kDataModePassThrough) {
            if (Command_FileName.str() != fileAtStart || SearchListGeneration() != afterDisable || !InSearchList(e))
                return HitResult::kRescan;
        }
        if (DataMode() != kDataModeNormal) {
            DebugInLogFile(" return Binary with passthrough", 101);
            return HitResult::kPassThrough;
        }
        if (!InSearchList(e)) return HitResult::kRescan;
        // Step 12.
        if (!storeMade) {
            if (KeyOn(section, "SKIPUNTILEND") || SkipUntilEnd() != 0) {
                SetSkipUntilEnd(1);
                ResetMatchState(e);
                // Delivers what stands before the hit and puts nothing back, so the hit and the
                // rest of the buffer are dropped. This return also bypasses SEARCH_ONLY_ONCE and
                // the DISABLE keys.
                return Acted(h, first, h.length);
            }
        }
        // Step 13.
        if (!storeMade) {
            const std::string replace = HexValue(section, "REPLACE_BINARY");
            if (!replace.empty()) {
                const auto* bytes = reinterpret_cast<const std::uint8_t*>(replace.data());
                const auto n = static_cast<std::uint32_t>(replace.size());
                if (n > kQueueLimit || !QueueSet(bytes, n, e)) {
                    // The hit stays untaken, so the steps below may still act on it.
                    DebugInLogFile("  ERROR 1 Commands->Search_ReplaceStrg too long", 10);
                } else {
                    acted = true;
                    dSet = true;
                    d = first;
                    LogReplace(bytes, n, e->SearchItemLen);
                }
            }
            // Step 14.
            if (ReplaceNextTerm(Command_FileName.c_str(), section.c_str()) == 1 && h.firstBytes != nullptr) {
                for (const SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
                    if (r->Kind == kKindReplaceNextTerm && r->SearchItemLen > 0)
                        AddCharToVarDetectList(*h.firstBytes, r->Kind, static_cast<std::uint8_t>(r->SearchItem[0]));
            }
        }
        // Only the part of the hit inside this buffer: 4 bytes for positions 6 to 9, but 2 when an
        // item of length 4 ends at position 1.
        const std::uint32_t hitLen = i + 1 - first;
        // Step 16.
        if (!acted && !storeMade) {
            const std::string insert = HexValue(section, "INSERT_BINARY");
            if (!insert.empty()) {
                const auto n = static_cast<std::uint32_t>(insert.size());
                // The guard is 1 after an insert. The next hit that gets here inserts nothing and
                // sets it to 3, which also holds off the erase; step 19 clears it if no other
                // action took that hit.
                if (t.SearchInsertGuard == 1) {
                    t.SearchInsertGuard = 3;
                } else if (n + g_inputRoad.search.QueueLength() + hitLen > kQueueLimit) {
                    DebugInLogFile("  ERROR 2 Commands->Search_ReplaceStrg too long", 10);
                } else if (static_cast<std::uint64_t>(first) + n + hitLen >= h.capacity) {
                    // Met again, with room, in the next buffer.
                    acted = true;
                    // With a capacity of 1000, a hit of 4 bytes at 990 and an insert of 8, the sum
                    // 1002 does not fit. The 990 bytes before the hit are delivered and the hit
                    // itself is put back.
                    dSet = true;
                    d = first;
                    pushFrom = first;
                } else {
                    // The queue gets the insert and then a copy of the hit, "AB" and "XY" giving
                    // "ABXY". The input goes on after the hit, so its bytes are not delivered
                    // twice.
                    std::string queued = insert;
                    queued.append(reinterpret_cast<const char*>(h.buffer) + first, hitLen);
                    QueueSet(reinterpret_cast<const std::uint8_t*>(queued.data()),
                             static_cast<std::uint32_t>(queued.size()), nullptr);
                    AddEchoGuard(e, 0, n);
                    acted = true;
                    dSet = true;
                    d = first;
                    // With SEARCH_ONLY_ONCE the record is deleted below, so there is no next hit
                    // of it to hold back.
                    if (!onlyOnce) t.SearchInsertGuard = 1;
                    LogF(50, "  INSERT_BINARY performed %s on data %s  read bytes: %lu", insert.c_str(),
                         e->SearchItem.c_str(), static_cast<unsigned long>(InputBytesRead()));
                }
            }
        }
        // Step 17.
        if (!acted && t.SearchInsertGuard != 3 && e->DataSkipCount != kDataSkipPassed && EraseRequested(section)) {
            acted = true;
            // Kept apart from acted so that ADD_BINARY can still put its text where the hit was.
            erased = true;
            dSet = true;
            d = first;
            LogF(50, "  ERASE_BINARY performed %s  read bytes: %lu", e->SearchItem.c_str(),
                 static_cast<unsigned long>(InputBytesRead()));
        }
        // Step 18.
        if (!acted) {
            const std::string add = HexValue(section, "ADD_ATNEXTLINE");
            if (!add.empty() && add.size() + g_inputRoad.search.QueueLength() <= kQueueLimit) {
                std::uint32_t end = i;
                while (end < h.length && h.buffer[end] != '\n' && h.buffer[end] != '\r') ++end;
                // A carriage return that ends the buffer may be the first of a pair.
                if (end + 1 == h.length && h.buffer[end] == '\r') end = h.length;
                if (end < h.length) {
                    // Reading end + 1 stays inside the data, because a carriage return in the last
                    // position was treated above as no line end.
                    if (h.buffer[end] == '\r' && h.buffer[end + 1] == '\n') ++end;
                    acted = true;
                    dSet = true;
                    d = i + 1;
                    // From the byte after the hit through the line end. For a hit that ends at 9
                    // and a line end pair at 14 and 15, rest is 6: bytes 0 to 9 are delivered, the
                    // queue holds 10 to 15 and then the added text, and the input goes on at 16.
                    const std::uint32_t rest = end - i;
                    if (rest + add.size() + g_inputRoad.search.QueueLength() < kValueSize) {
                        const std::uint32_t before = g_inputRoad.search.QueueLength();
                        QueueAppend(h.buffer + i + 1, rest, nullptr);
                        QueueAppend(reinterpret_cast<const std::uint8_t*>(add.data()),
                                    static_cast<std::uint32_t>(add.size()), e);
                        (void)before;
                        h.at = end;
                        pushFrom = end + 1;
                        LogF(50, "  ADD_ToNextLine <%s> in [%s]  read bytes: %lu", add.c_str(), section.c_str(),
                             static_cast<unsigned long>(InputBytesRead()));
                    } else {
                        // d and pushFrom both stand right after the hit, so the data passes
                        // unchanged. acted is already set, so ADD_BINARY does not run either.
                        DebugInLogFile("  ERROR 2 Commands->Search_ReplaceStrg too long", 10);
                    }
                } else {
                    // No complete line end in this buffer: the hit is put back and met again with
                    // more data. Its count is taken back so that it counts once.
                    CheckSectionForCounterAndDecrease(section.c_str(), Command_FileName.c_str());
                    acted = true;
                    dSet = true;
                    d = first;
                    pushFrom = first;
                }
            } else if (!add.empty()) {
                DebugInLogFile("  ERROR 2 Commands->Search_ReplaceStrg too long", 10);
            }
        }
        // Step 19.
        if (t.SearchInsertGuard == 3 && !acted) {
            t.SearchInsertGuard = 0;
            dSet = true;
            d = i + 1;
        }
        // Step 20.
        if (!acted || erased) {
            const std::string add = HexValue(section, "ADD_BINARY");
            if (!add.empty()) {
                if (!QueueAppend(reinterpret_cast<const std::uint8_t*>(add.data()),
                                 static_cast<std::uint32_t>(add.size()), e)) {
                    DebugInLogFile("  ERROR 2 Commands->Search_ReplaceStrg too long", 10);
                } else {
                    acted = true;
                    // After an erase d stays at the start of the hit, so the text takes its place;
                    // otherwise the hit is delivered and the text follows it.
                    if (!erased) {
                        dSet = true;
                        d = i + 1;
                    }
                    LogF(50, "  ADD_BINARY <%s> in [%s]", add.c_str(), section.c_str());
                }
            }
        }
    }
    // Step 21.
    ResetMatchState(e);
    // This frees e, so it must come after ResetMatchState, and nothing below may use the record.
    if (onlyOnce) DeleteAsReadOnlyOnce(e);
    if (disableSearch) EraseTriggersSearches(0, -1, nullptr);
    else if (disableRow) EraseTriggersSearches(0, kKindRowNo, nullptr);
    // Step 22.
    if (acted || (dSet && d < h.length)) return Acted(h, d, pushFrom);
    // kNotActed would start the walk again at the list head for the hit's last byte, with the new
    // store already in the list or records removed. Ending the walk for this byte avoids that.
    if (storeMade || onlyOnce || disableSearch) return HitResult::kNotActedEndByte;
    return HitResult::kNotActed;
}

HitResult AfterStoredWord(SearchEntity* store, SearchHit& h, std::int32_t ruleResult, std::uint32_t begin,
                          std::uint32_t wordEnd) {
    // The rule has dealt with the word: the data passes through the current byte and no key of the
    // section applies.
    if (ruleResult == 1) return Acted(h, h.at + 1, h.at + 1);
    const std::string section = store->SectionName.str();
    char add[kValueSize];
    bool added = false;
    if (keys::ReadValue(section.c_str(), "ADD_BINARYAFTERSTORE", add, sizeof add)) {
        ReplaceVariablesInString(add, 0, sizeof add);
        const std::uint32_t n = ConvertFromHexToAscii(0, add);
        // The text is queued before the erase is considered, so it is delivered in both cases. An
        // empty text does not count as added.
        if (QueueSet(reinterpret_cast<const std::uint8_t*>(add), n, store)) added = n > 0;
        else DebugInLogFile("  ERROR 1 Commands->Search_ReplaceStrg too long", 10);
    }
    if (store->DataSkipCount == kDataSkipPassed) {
        // The mark is used up here: it prevents the erase once, and the next word can be erased
        // again.
        store->DataSkipCount = 0;
    } else if (EraseRequested(section)) {
        // The word is dropped by leaving a gap between the two positions. With begin 20 and
        // wordEnd 25, bytes 0 to 19 are delivered, then the queue, and the input goes on at 25.
        // Without the erase, bytes 0 to 24 come before the queue.
        return Acted(h, begin, wordEnd);
    }
    if (added) {
        LogF(101, " return Storenext+AddAfter(%u)", wordEnd);
        return Acted(h, wordEnd, wordEnd);
    }
    return HitResult::kNotActed;
}

HitResult EraseStoreBeforeEscape(SearchEntity* store, SearchHit& h, std::uint32_t begin) {
    if (store->DataSkipCount == kDataSkipPassed) {
        store->DataSkipCount = 0;
        return HitResult::kNotActed;
    }
    if (!EraseRequested(store->SectionName.str())) return HitResult::kNotActed;
    // Walks back from the current byte to the escape that opened the sequence, but not past the
    // start of the word. If there is none, the current byte is the border. The bytes from begin up
    // to the border are dropped and the rest is put back.
    std::uint32_t esc = h.at;
    while (esc > begin && h.buffer[esc] != 27) --esc;
    if (h.buffer[esc] != 27) esc = h.at;
    return Acted(h, begin, esc);
}

SearchEntity* DeleteAsReadOnlyOnce(SearchEntity* record) {
    DebugInLogFile("DeleteAsReadOnlyOnce search struct erased", 100);
    SearchEntity* before = nullptr;
    // Walks the links rather than the records, so the head is unlinked like any other record. A
    // record that is not in the list is not freed.
    for (SearchEntity** link = &SearchList(); *link != nullptr; link = &(*link)->Next) {
        if (*link != record) {
            before = *link;
            continue;
        }
        *link = record->Next;
        TouchSearchList();
        // The record's parsed strings are released first, while the record can still be read. The
        // caller's pointer is invalid afterwards.
        free_totalparsedstr(record);
        ts_destroy(record);
        return before;
    }
    return nullptr;
}

void GetActualFilePosition(const char* /*file*/, const char* section) {
    if (section == nullptr) return;
    char value[kValueSize];
    if (!keys::ReadValue(section, "REMEMBERFILEPOS", value, sizeof value)) return;
    long offset = 0;
    if (char* semicolon = std::strchr(value, ';')) {
        // The offset is read before the text is cut at the semicolon to leave the name. With 1000
        // bytes written, "POS;-5" sets POS to 995; ";5" leaves no name and sets nothing.
        offset = keys::Number(semicolon + 1);
        *semicolon = '\0';
    }
    if (value[0] == '\0') return;
    AddChangeLongVariable(value, static_cast<long>(WrittenByteCount()) + offset);
}

}  // namespace qor
