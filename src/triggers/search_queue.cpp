// The queue of bytes the input searches deliver right after what a search
// lets through, the guards that keep its echo from acting again, the texts
// prepared for it, the terms of REPLACENEXTTERM, and the bytes that may
// begin an item. The scan, the actions of a hit and the trigger rules all
// use them; they call nothing of those three.
#include "triggers/search_queue.h"

#include <cstring>
#include <string>

#include "base/text_helpers.h"
#include "config/key_reading.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "road/input_road.h"
#include "triggers/search_lists.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kValueSize = 510;

}  // namespace

// Offsets count from the start of the queue and end is exclusive. The guard copies the item's
// bytes instead of pointing to the record, so it stays usable after the record is freed.
void AddEchoGuard(const SearchEntity* record, std::uint32_t begin, std::uint32_t end) {
    if (record == nullptr || end <= begin || record->SearchItemLen == 0) return;
    TriggersCommandsFields& t = TriggersCommands();
    if (t.SearchEchoCount >= kSearchEchoGuards) {
        // The oldest guard makes room: its bytes come first and are passed soonest.
        std::memmove(&t.SearchEcho[0], &t.SearchEcho[1], sizeof(SearchEchoGuard) * (kSearchEchoGuards - 1));
        t.SearchEchoCount = kSearchEchoGuards - 1;
    }
    SearchEchoGuard& g = t.SearchEcho[t.SearchEchoCount++];
    std::memcpy(g.item.data(), record->SearchItem.c_str(), record->SearchItemLen);
    g.itemLen = record->SearchItemLen;
    g.kind = record->Kind;
    g.begin = begin;
    g.end = end;
}

// Replaces the whole queue. The size is tested before anything is written, so a refused call
// leaves the queue as it was.
bool QueueSet(const std::uint8_t* bytes, std::uint32_t n, const SearchEntity* record) {
    if (n > kQueueLimit) return false;
    InputSearchStage& out = g_inputRoad.search;
    if (n > 0) std::memcpy(out.Queue(), bytes, n);
    out.SetQueueLength(n);
    AddEchoGuard(record, 0, n);
    return true;
}

bool QueueAppend(const std::uint8_t* bytes, std::uint32_t n, const SearchEntity* record) {
    InputSearchStage& out = g_inputRoad.search;
    const std::uint32_t have = out.QueueLength();
    // Written as a subtraction so that a huge n cannot wrap a sum; the first test keeps the
    // subtraction itself from going below zero. With 500 bytes queued, 9 more fit and 10 are
    // refused.
    if (have > kQueueLimit || n > kQueueLimit - have) return false;
    if (n > 0) std::memcpy(out.Queue() + have, bytes, n);
    out.SetQueueLength(have + n);
    // The guard covers only the new bytes: 20 bytes appended behind 100 are marked 100 to 120.
    AddEchoGuard(record, have, have + n);
    return true;
}

// Hex escapes go first here, so a variable name spelled with escapes is complete before the
// replacement. PrepareInsertedText uses the opposite order, and the two are not interchangeable.
std::uint32_t PrepareQueuedText(char* text, std::uint32_t size, bool withVariables) {
    std::uint32_t n = ConvertFromHexToAscii(0, text);
    if (!withVariables) return n;
    SubstitutionOptions options;
    options.stripEscapes = true;
    options.freeEscape = static_cast<char>(FreeEscapeByte() >= 0 ? FreeEscapeByte() : 0);
    return ReplaceVariables(text, size, options).length;
}

// With variables replaced first, hex escapes that arrive inside a variable's value are converted
// too.
void PrepareInsertedText(char* text, std::uint32_t size) {
    SubstitutionOptions options;
    options.stripEscapes = true;
    options.freeEscape = static_cast<char>(FreeEscapeByte() >= 0 ? FreeEscapeByte() : 0);
    ReplaceVariables(text, size, options);
    ConvertFromHexToAscii(0, text);
}

std::uint32_t TakeEchoGuards(SearchEchoGuard* out, std::uint32_t room) {
    TriggersCommandsFields& t = TriggersCommands();
    const std::uint32_t n = t.SearchEchoCount < room ? t.SearchEchoCount : room;
    for (std::uint32_t k = 0; k < n; ++k) out[k] = t.SearchEcho[k];
    // The shared list is emptied whatever room was, so guards beyond room are dropped; those taken
    // return only through CarryEchoGuards.
    t.SearchEchoCount = 0;
    return n;
}

// Compares kind and item bytes, not record identity, so another record with the same item counts
// as the same echo. Only the first byte of the hit must lie in the range: a hit that begins before
// it and runs into it is no echo.
bool IsEchoHit(const SearchEchoGuard* guards, std::uint32_t count, const SearchEntity* record, std::uint32_t first) {
    for (std::uint32_t k = 0; k < count; ++k) {
        const SearchEchoGuard& g = guards[k];
        if (first < g.begin || first >= g.end || g.kind != record->Kind || g.itemLen != record->SearchItemLen) continue;
        if (std::memcmp(g.item.c_str(), record->SearchItem.c_str(), g.itemLen) == 0) return true;
    }
    return false;
}

// Cuts each guard to the pushed-back bytes and moves it to their new place. With a guard of 100 to
// 120, pushFrom 110, end 130 and 5 queued bytes, the part 110 to 120 becomes 5 to 15.
void CarryEchoGuards(const SearchEchoGuard* guards, std::uint32_t count, std::uint32_t pushFrom, std::uint32_t end) {
    // The pushed-back bytes stand behind the queue in the next buffer.
    const std::uint32_t shift = g_inputRoad.search.QueueLength();
    TriggersCommandsFields& t = TriggersCommands();
    for (std::uint32_t k = 0; k < count && t.SearchEchoCount < kSearchEchoGuards; ++k) {
        SearchEchoGuard g = guards[k];
        if (g.end <= pushFrom || pushFrom >= end) continue;
        const std::uint32_t begin = g.begin > pushFrom ? g.begin : pushFrom;
        const std::uint32_t stop = g.end < end ? g.end : end;
        g.begin = begin - pushFrom + shift;
        g.end = stop - pushFrom + shift;
        t.SearchEcho[t.SearchEchoCount++] = g;
    }
}

std::uint32_t ReplaceNextTerm(const char* /*file*/, const char* section) {
    if (section == nullptr) return 0;
    char value[kValueSize];
    if (!keys::ReadValue(section, "REPLACENEXTTERM", value, sizeof value)) return 0;
    const std::uint32_t n = ConvertFromHexToAscii(0, value);
    const std::string text(value, n);
    // The first colon splits the terms, so "a:b:c" gives "a" and "b:c". The search runs after the
    // hex conversion, so a colon written as an escape splits as well.
    const std::size_t colon = text.find(':');
    if (colon == std::string::npos || colon + 1 >= text.size()) return 0;
    const std::string oldTerm = text.substr(0, colon);
    const std::string newTerm = text.substr(colon + 1);
    SearchEntity* r = AddChangeVariable(0, oldTerm.c_str(), newTerm.c_str(), kKindReplaceNextTerm,
                                        static_cast<std::uint32_t>(newTerm.size()));
    return r != nullptr ? 1 : 0;
}

void AddCharToVarDetectList(FirstByteSet& set, std::uint8_t kind, std::uint8_t byte) {
    set.set(byte);
    if (kind != kKindText) return;
    // Upper and lower case of a letter lie 32 apart in ASCII: 'A' is 65 and 'a' is 97.
    if (byte >= 'A' && byte <= 'Z') set.set(byte + 32);
    if (byte >= 'a' && byte <= 'z') set.set(byte - 32);
}

}  // namespace qor
