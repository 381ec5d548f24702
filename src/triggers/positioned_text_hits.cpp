// The actions of a positioned-text search hit, the word stores a hit starts,
// and the insertion of bytes into the held job.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/number_helpers.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "io/pcl_writer.h"
#include "pcl/command_state_services.h"
#include "pcl/positioned_text_services.h"
#include "triggers/command_language.h"
#include "triggers/positioned_text.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kValueSize = 510;
constexpr std::uint32_t kMaxWord = 253;
constexpr std::uint8_t kFormFeed = 12;
constexpr const char* kPageCounter = "#ACTREADPAGECOUNTER#";

// Whether the record is still a search item of the list. Compares addresses
// only, so it may be asked about a record that was freed meanwhile (as long
// as no new search item was made since).
bool StillListed(const SearchEntity* record) {
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next)
        if (e == record) return e->Kind == kKindWindowsNew || e->Kind == kKindTextNew;
    return false;
}

void Unlink(SearchEntity* record) {
    for (SearchEntity** link = &SearchList(); *link != nullptr; link = &(*link)->Next) {
        if (*link == record) {
            *link = record->Next;
            TouchSearchList();
            return;
        }
    }
}

// Appends one text (as written) to a form-feed list; a value for which no
// buffer can be had is skipped.
void QueueFormFeedTexts(const char* section) {
    char value[kValueSize];
    keys::ForEachValue(section, "INSERTBEFORENEXTFORMFEED", value, sizeof value,
                       [](char* v) { QueueFormFeedInsert(true, v); });
    keys::ForEachValue(section, "INSERTAFTERNEXTFORMFEED", value, sizeof value,
                       [](char* v) { QueueFormFeedInsert(false, v); });
}

// Variables replaced, then hex escapes turned into bytes; the length of the result.
std::uint32_t PrepareInsertText(char* value) {
    ReplaceVariablesInString(value, 0, kValueSize);
    return ConvertFromHexToAscii(1, value);
}

std::int32_t ClampedSum(std::int32_t a, std::int32_t b) {
    const std::int64_t sum = static_cast<std::int64_t>(a) + b;
    return sum > INT32_MAX ? INT32_MAX : sum < INT32_MIN ? INT32_MIN : static_cast<std::int32_t>(sum);
}

bool HoldsFormFeed(const char* text, std::uint32_t length) { return std::memchr(text, kFormFeed, length) != nullptr; }

// Calls apply(value, P) for the key's values while apply returns true; P is
// #ACTREADPAGECOUNTER# read for each value.
template <typename Apply>
void ForPageValues(const char* section, const char* key, Apply apply) {
    char value[kValueSize];
    for (std::uint32_t index = 0; keys::ReadNthValue(section, key, index, value, sizeof value); ++index) {
        if (value[0] == '\0') continue;
        if (!apply(value, GetIntVariable(kPageCounter))) return;
    }
}

void InsertOnPageKeys(const char* section) {
    ForPageValues(section, "INSERTONPREVIOUSPAGE", [](char* value, std::int32_t p) {
        if (p < 2) {
            if (p == -1) DebugInLogFile("trig_new: VARIABLE_ACTREADPAGECOUNTER not present [1]", 10);
            return false;
        }
        const std::uint32_t length = PrepareInsertText(value);
        if (!AddInsertOnPageEntry(value, p - 1, 0)) return true;
        if (HoldsFormFeed(value, length)) AddChangeIntVariable(kPageCounter, p + 1);
        LogF(50, "trig_new: InsertOnPreviousPage counter %i", p - 1);
        return true;
    });
    ForPageValues(section, "INSERTONTOPOFPAGE", [](char* value, std::int32_t p) {
        if (p < 1) {
            if (p == -1) DebugInLogFile("trig_new: VARIABLE_ACTREADPAGECOUNTER not present [2]", 10);
            return false;
        }
        const std::uint32_t length = PrepareInsertText(value);
        if (!AddInsertOnPageEntry(value, p - 1, 1)) return true;
        if (HoldsFormFeed(value, length)) {
            ++p;
            AddChangeIntVariable(kPageCounter, p);
        }
        LogF(50, "trig_new: InsertOnTopOfPage counter %i %.180s", p - 1, value);
        return true;
    });
    ForPageValues(section, "INSERTONRELATIVEPAGENUM", [](char* value, std::int32_t p) {
        if (p < 1) {
            if (p == -1) DebugInLogFile("search: VARIABLE_ACTREADPAGECOUNTER not present [1]", 10);
            return false;
        }
        const std::uint32_t length = PrepareInsertText(value);
        const std::int32_t n = keys::Number(value);
        const char* semicolon = static_cast<const char*>(std::memchr(value, ';', length));
        if (semicolon != nullptr) {
            const char* text = semicolon + 1;
            const auto textLength = static_cast<std::uint32_t>(length - static_cast<std::uint32_t>(text - value));
            const bool formFeed = HoldsFormFeed(text, textLength);
            const std::int32_t target = n == 0 ? p - 1 : ClampedSum(p, n);
            if (AddInsertOnPageEntry(text, target, n == 0 ? 1 : 0) && formFeed)
                AddChangeIntVariable(kPageCounter, p + 1);
        }
        LogF(50, "search: InsertOnRelativePageNum counter %i ", p - 1);
        return true;
    });
}

// ADD_BINARY: the bytes go into the held job right after the current byte,
// where the scan meets them next.
void AddBinary(const char* section, HeldJobPlace& place) {
    char value[kValueSize];
    if (!keys::ReadValue(section, "ADD_BINARY", value, sizeof value)) return;
    LogF(50, "  Add_Binary '%s'", value);
    if (!place.mayInsert) {
        // Every later hit in the same inserted bytes is refused too: one line
        // tells the operator, thousands would bury the log.
        if (!place.refusalLogged)
            LogF(10,
                 "Add_Binary of section %s not inserted: the bytes inserted before hold hits %u deep (further "
                 "refusals of this pass over the job are not logged)",
                 section, kMaxInsertNesting);
        place.refusalLogged = true;
        return;
    }
    ConvertFromHexToAscii(1, value);
    ReplaceVariablesInString(value, 0, kValueSize);
    const auto length = static_cast<std::uint32_t>(strnlen(value, sizeof value));
    if (length == 0 || place.chunk == nullptr) return;
    DataBuffer* moved = InsertBytesInStruct(place.before, place.chunk, reinterpret_cast<const std::uint8_t*>(value),
                                            length, place.index);
    if (moved == nullptr) {
        DebugInLogFile("Add_Binary: no memory to insert the bytes into the held job", 10);
        return;
    }
    place.chunk = moved;
    place.inserted = length;
}

// Starts the word store of STORENEXTWORDTOVARIABLE (or, without it,
// STORENEXTWORDTOINTVARIABLE). False when the hit record itself was erased
// with the variables of the name.
bool StartWordStore(const char* section, SearchEntity* hit, bool hitListed, std::uint8_t parentKind,
                    SearchEntity** wordStores) {
    char value[kValueSize];
    std::uint8_t kind = kKindNextWordText;
    if (!keys::ReadValue(section, "STORENEXTWORDTOVARIABLE", value, sizeof value)) {
        if (!keys::ReadValue(section, "STORENEXTWORDTOINTVARIABLE", value, sizeof value)) return true;
        kind = kKindNextWordInt;
    }
    std::int32_t blankLimit = 0;
    if (char* semicolon = std::strchr(value, ';')) {
        *semicolon = '\0';
        blankLimit = keys::Number(semicolon + 1);
    }
    std::uint8_t erased = 0;
    SearchList() = EraseVariable(value, SearchList(), &erased);
    if (erased != 0 && hitListed && !StillListed(hit)) return false;
    SearchEntity* store = GetEmptyTriggerBuffer();
    if (store == nullptr) return true;
    store->SearchItem = value;
    store->SearchItemLen = static_cast<std::uint32_t>(store->SearchItem.size());
    store->SectionName = section;
    store->Kind = kind;
    store->ParentKind = parentKind;
    store->BlankLimit = blankLimit > 0 ? static_cast<std::uint32_t>(blankLimit) : 0;
    std::int32_t maxLen = 0;
    if (keys::ReadNumber(section, "STORENEXTWORDTOVARIABLEMAXLEN", &maxLen) && maxLen >= 1 && maxLen <= 254)
        store->BlankLimit = static_cast<std::uint32_t>(maxLen);
    store->Next = *wordStores;
    *wordStores = store;
    return true;
}

}  // namespace

HitOutcome PositionedTextHit(SearchEntity* hit, HeldJobPlace& place, SearchEntity** wordStores) {
    LogF(50, "  One Search_Windows_New '%s' found at file Pos %lu", hit->SearchItem.c_str(),
         static_cast<unsigned long>(place.position));
    hit->SearchLen = 0;
    hit->MatchedLen = 0;
    hit->EscState = 0;
    // Reading the section may switch the configuration file and rebuild the
    // lists: what the later steps need of the hit is kept first.
    const std::string file = Command_FileName.c_str();
    const std::string sectionText = hit->SectionName.c_str();
    const char* section = sectionText.c_str();
    const std::uint8_t kind = hit->Kind;
    const std::uint32_t generation = SearchListGeneration();
    CheckSectionForCounterAndIncrease(section, file.c_str());
    ReadKeysFromINIFile(section, 0);
    bool hitListed = SearchListGeneration() == generation && StillListed(hit);

    QueueFormFeedTexts(section);
    AddBinary(section, place);
    InsertOnPageKeys(section);
    if (!StartWordStore(section, hit, hitListed, kind, wordStores)) return HitOutcome::kGoOn;

    std::uint8_t onlyOnce = 0;
    std::uint8_t disable = 0;
    GetKeyOnOff(&onlyOnce, section, "SEARCH_ONLY_ONCE");
    GetKeyOnOff(&disable, section, "DISABLE_SEARCH");
    char value[kValueSize];
    keys::ForEachValue(section, "DISABLE_SEARCHRULE", value, sizeof value, [section](char* v) {
        if (!EqualNoCase(v, section)) EraseTriggersSearches(0, -2, v);
    });
    // The items of the hit's own section are never erased above.
    hitListed = hitListed && StillListed(hit);

    if (!(Command_FileName == std::string_view(file))) return HitOutcome::kNewPass;
    if (disable == 1) {
        EraseTriggersSearches(0, -1, nullptr);
        return HitOutcome::kSearchesErased;
    }
    if (onlyOnce == 1 && hitListed) {
        Unlink(hit);
        free_totalparsedstr(hit);
        ts_destroy(hit);
    }
    return HitOutcome::kGoOn;
}

bool WordStoreStep(SearchEntity* store, std::uint8_t c, bool inSequence) {
    const std::uint32_t length = store->SearchLen;
    if ((c == ' ' || c == '\n' || c == kFormFeed || c == '\r') && length > 0 && length >= store->BlankLimit)
        return true;
    if (length >= kMaxWord) return true;
    // Read as a signed byte: the bytes from 128 up count as below the blank.
    const auto signedC = static_cast<std::int8_t>(c);
    if ((signedC <= 32 && length == 0) || inSequence) return false;
    store->StoredWord[length] = static_cast<char>(c);
    store->StoredWord[length + 1] = '\0';
    store->SearchLen = length + 1;
    return false;
}

void TurnSearchNext2Variable(SearchEntity* store, std::int32_t reason) {
    char word[sizeof store->StoredWord];
    const std::uint32_t length = store->SearchLen < kMaxWord ? store->SearchLen : kMaxWord;
    std::memcpy(word, store->StoredWord, length);
    word[length] = '\0';
    Delete_Leading_Blank(word, sizeof word, 0);
    if (store->Kind == kKindNextWordInt) {
        const long number = static_cast<long>(ts_atol(word));
        PclFixedBuffer text(word);
        PclFixedWriter(text).Byte(' ').Number(number);
        Delete_Leading_Blank(word, sizeof word, 0);
    }
    // The word may have become shorter (quotes, escapes): its length now counts.
    const auto stored = static_cast<std::uint32_t>(strnlen(word, sizeof word));
    std::memcpy(store->StoredWord, word, stored + 1);
    store->SearchLen = stored;
    store->Kind = kKindVariable;
    LogF(50, "StoreNextWord found PA (@END!) at %i: %s", reason, word);
    AddChangeVariableMarked(0, store->SearchItem.c_str(), word, kKindVariable, stored, true);
    AnalyseSpecificTriggerRule(Command_FileName.c_str(), store, "TRIGGERSECTIONAFTERSTORE");
}

DataBuffer* InsertBytesInStruct(DataBuffer* before, DataBuffer* chunk, const std::uint8_t* bytes,
                                std::uint32_t length, std::uint32_t position) {
    if (bytes != nullptr && length == 0)
        length = static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(bytes)));
    if (length == 0 || chunk == nullptr || bytes == nullptr) return chunk;
    const std::uint32_t held = chunk->HeapLen;
    if (static_cast<std::uint64_t>(held) + length > UINT32_MAX - sizeof(DataBuffer) - 4) return nullptr;
    // Every holder of the chunk is found before it moves.
    DataBuffer** link = nullptr;
    if (before != nullptr && before->Next == chunk) {
        link = &before->Next;
    } else {
        for (DataBuffer** l = HeldJobChunksHead(); *l != nullptr; l = &(*l)->Next) {
            if (*l == chunk) {
                link = l;
                break;
            }
        }
    }
    const bool cursorHere = TriggersParse().QOR_ReplayCursor == chunk;
    DataBuffer* moved = nullptr;
    if (OwnsData(chunk)) {
        moved = static_cast<DataBuffer*>(ts_realloc(chunk, sizeof(DataBuffer) + static_cast<std::uint64_t>(held) + length + 4));
        if (moved == nullptr) return nullptr;
    } else {
        // A view of the input file gets a block of its own.
        moved = GetNewGroupedDataBuffer(held + length);
        if (moved == nullptr) return nullptr;
        std::memcpy(moved->Data, chunk->Data, held);
        moved->Kind = chunk->Kind;
        moved->HeapAktLen = chunk->HeapAktLen;
        moved->ReadIndex = chunk->ReadIndex;
        moved->Next = chunk->Next;
        ts_free(chunk);
    }
    if (link != nullptr) *link = moved;
    if (cursorHere) TriggersParse().QOR_ReplayCursor = moved;
    moved->Data = reinterpret_cast<std::uint8_t*>(moved + 1);
    // A position beyond the data puts the bytes at its end.
    const std::uint32_t at = held == 0 ? 0 : (position < held ? position + 1 : held);
    std::memmove(moved->Data + at + length, moved->Data + at, held - at);
    std::memcpy(moved->Data + at, bytes, length);
    moved->HeapLen = held + length;
    std::memset(moved->Data + moved->HeapLen, 0, 4);
    return moved;
}

}  // namespace qor
