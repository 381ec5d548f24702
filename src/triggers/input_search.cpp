#include "triggers/input_search.h"

#include <algorithm>
#include <array>
#include <bit>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/pcl_bytes.h"
#include "base/platform.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variable_records.h"
#include "config/variables.h"
#include "io/io_state.h"
#include "pcl/hpgl2.h"
#include "road/input_road.h"
#include "triggers/byte_matchers.h"
#include "triggers/input_search_stage.h"
#include "triggers/input_search_state.h"
#include "triggers/search_actions.h"
#include "triggers/search_lists.h"
#include "triggers/search_queue.h"
#include "triggers/trigger_engine.h"
#include "triggers/triggers_fields.h"

namespace qor {

namespace {

using input_search::EngagedLists;
using input_search::kNone;
using input_search::RestState;
using input_search::RowItems;
using input_search::SetupCache;
using input_search::StartFilter;
using input_search::StartKey;
using input_search::StartKeyOf;

// The search's kept state is its stage's, a member of the road at a fixed
// place: the walk reaches it on nearly every byte it examines (reached
// through a pointer, the raster job of the bench took 0.6 % more
// instructions).
EngagedLists& Engaged() { return g_inputRoad.search.engaged; }
StartFilter& Filter() { return g_inputRoad.search.filter; }
SetupCache& Setup() { return g_inputRoad.search.setup; }
RestState& Rest() { return g_inputRoad.search.rest; }
RowItems& Rows() { return g_inputRoad.search.rows; }


bool IsStore(const SearchEntity* e) { return e->Kind == kKindNextWordText || e->Kind == kKindNextWordInt; }

// Whether the byte can be an item's first byte (the compare of a record at
// rest; a row item is never compared).
bool StartsWith(const SearchEntity* e, std::uint8_t c) {
    if (e->Kind == kKindRowNo) return false;
    const auto x = static_cast<std::uint8_t>(e->SearchItem[0]);
    return c == x || (e->Kind == kKindText && static_cast<std::uint8_t>(c - 32) == x);
}

void DecreaseActive(std::uint32_t& active) {
    if (active > 0) --active;
}

// What AddChangeIntVariable would do, through the counter's kept record.
void SetCounterVariable(KeptVariable& kept, const char* name, std::uint32_t value) {
    char text[16];
    const char* end = std::to_chars(text, text + sizeof text, static_cast<std::int32_t>(value)).ptr;
    AddChangeKeptVariable(kept, name, std::string_view(text, static_cast<std::size_t>(end - text)));
}
void SetRowVariable(std::uint32_t value) { SetCounterVariable(Rows().rowCounter, "#VAR_ACTROWNO#", value); }
void SetColumnVariable(std::uint32_t value) { SetCounterVariable(Rows().columnCounter, "#VAR_ACTCOLNO#", value); }

bool SectionKeyIsOn(const char* section, const char* key) {
    char value[510];
    GetIniSetting(1, Command_FileName.c_str(), section, key, value, sizeof value);
    return StartsNoCase(value, "ON");
}

enum class Step { kNext, kAgain, kHit, kMovedBack, kEndWalk, kToBufferEnd, kStoreEnded, kStoreEndedAtEscape };

struct Scan {
    std::uint8_t* buf;
    std::uint32_t length;
    std::uint32_t capacity;
    std::uint32_t offset;
    bool rowMode;
    FirstByteSet firstBytes;
    bool zeroFlag = false;
    std::uint32_t active = 0;
    std::uint32_t rowStop = kNone;  // a row item's text runs over the buffer's end from here
    std::uint32_t i = 0;
    std::uint32_t result = kNone;   // set when the call ends at a hit
    bool listChanged = false;       // a section read by the scan rebuilt the lists
    bool touched = false;           // some record was handed a byte: the lists hold state
    // A word store that ended on this byte: its rule's result, where its
    // collected bytes began and the position after the word.
    std::int32_t storeRule = 0;
    std::uint32_t storeBegin = 0;
    std::uint32_t storeEnd = 0;
    // The bytes from here on were pushed back in front of the unread input.
    std::uint32_t pushedFrom = kNone;
    std::vector<SearchEchoGuard> echo{};  // made only when guards are pending: a guard is large
    std::uint32_t echoCount = 0;
    std::uint32_t rowAtStart[3] = {};
    // A walk of the list for a byte that can start no item needs only the
    // records that are not at rest. They are kept in list order from one
    // walk to the next while nothing but matching happened: no action, no
    // word store, no change of the lists, no row mode.
    bool fastOk = false;
    bool engagedValid = false;
    // While a walk knows them: every record that holds match state is either
    // among those this walk has passed (the next lists) or among the last
    // walk's from this index on.
    bool known = false;
    std::size_t after = 0;
    FirstByteSet anyStart{};  // every byte that can start an item of the list as set up
    // Row mode: every record was found at rest, and no walk ran since
    // (touched, cleared when this is found), so a byte that can start no item
    // passes the list untouched. anyStart is kept for the list as its stamp
    // last stood: records that join later add their first bytes.
    bool quiet = false;
    bool counted = false;  // row mode: a byte was counted
    std::uint32_t stampSeen = 0;
};

bool HasMatchState(const SearchEntity* e) {
    return e->MatchedLen != 0 || e->SearchLen != 0 || e->EscState != 0 || e->GL2State != 0 || e->DataSkipCount != 0;
}

// IsLongestPartialMatch(e, false) while the walk knows the records that hold
// match state and no word store is pending: the records without state change
// neither the result nor the count, so only those are looked at, in list order.
bool LongestAmongKnown(const Scan& s, const SearchEntity* e) {
    const EngagedLists& l = Engaged();
    const std::uint32_t mine = e->SearchLen;
    const auto rulesOut = [mine](const SearchEntity* x) { return x->SearchLen >= mine && x->SearchLen > 0; };
    if (mine != 9999) {
        for (std::size_t k = s.after; k < l.engaged.size(); ++k)
            if (rulesOut(l.engaged[k])) return false;
        for (const SearchEntity* x : l.next)
            if (rulesOut(x)) return false;
    }
    std::uint32_t r = 0;
    const auto count = [&r](const SearchEntity* x) {
        if (x->SearchLen > r) r = x->SearchLen;
        else if (x->SearchLen == r && r > 0) ++r;
    };
    for (const SearchEntity* x : l.next) count(x);
    count(e);
    for (std::size_t k = s.after; k < l.engaged.size(); ++k) count(l.engaged[k]);
    return r == mine;
}


#if defined(__x86_64__) && defined(__GNUC__)
// The first possible start at or after pos among the occurrences of the one
// candidate byte, 64 bytes a step: in binary data that byte comes every few
// hundred bytes and few of its occurrences may start an item, so a memchr
// call for each costs more than the compare. Ends where fewer than 64 bytes
// are left, found false.
[[gnu::target("avx2")]] std::uint32_t WideNextOfOne(const StartFilter& f, const std::uint8_t* buf,
                                                    std::uint32_t length, std::uint32_t pos, bool& found) {
    const __m256i wanted = _mm256_set1_epi8(static_cast<char>(f.few[0]));
    for (; pos < length && length - pos >= 64; pos += 64) {
        const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos));
        const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(buf + pos + 32));
        const auto lowHits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
        const auto highHits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
        for (std::uint64_t hits = lowHits | (std::uint64_t{highHits} << 32); hits != 0; hits &= hits - 1) {
            const std::uint32_t at = pos + static_cast<std::uint32_t>(std::countr_zero(hits));
            if (f.MayStart(buf, at, length)) {
                found = true;
                return at;
            }
        }
    }
    found = false;
    return pos;
}
#endif

// The next possible start at or after pos when one byte is the only
// candidate: each of its occurrences is looked at once.
std::uint32_t NextOfOneCandidate(const StartFilter& f, const std::uint8_t* buf, std::uint32_t length,
                                 std::uint32_t pos) {
#if defined(__x86_64__) && defined(__GNUC__)
    if (ProcessorHasAvx2()) {
        bool found = false;
        pos = WideNextOfOne(f, buf, length, pos, found);
        if (found) return pos;
    }
#endif
    while (pos < length) {
        const void* hit = std::memchr(buf + pos, f.few[0], length - pos);
        if (hit == nullptr) return length;
        pos = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - buf);
        if (f.MayStart(buf, pos, length)) return pos;
        ++pos;
    }
    return length;
}

// The next possible start at or after a position: with few candidate bytes
// memchr finds each one's next occurrence, kept until the scan passes it.
class StartFinder {
public:
    StartFinder(const StartFilter& filter, const std::uint8_t* buf, std::uint32_t length)
        : f_(filter), buf_(buf), length_(length) {
        next_.fill(kUnknown);
    }
    std::uint32_t Next(std::uint32_t pos) {
        if (f_.fewCount < 0) {
            while (pos < length_ && !f_.MayStart(buf_, pos, length_)) ++pos;
            return pos;
        }
        if (f_.fewCount == 1) return NextOfOneCandidate(f_, buf_, length_, pos);
        if (pos < last_) next_.fill(kUnknown);  // the scan moved back
        last_ = pos;
        while (pos < length_) {
            std::uint32_t nearest = length_;
            for (int k = 0; k < f_.fewCount; ++k) {
                if (next_[k] == kUnknown || next_[k] < pos) {
                    const void* hit = std::memchr(buf_ + pos, f_.few[k], length_ - pos);
                    next_[k] = hit != nullptr ? static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - buf_)
                                              : length_;
                }
                if (next_[k] < nearest) nearest = next_[k];
            }
            if (nearest >= length_ || f_.MayStart(buf_, nearest, length_)) return nearest;
            pos = nearest + 1;
            last_ = pos;
        }
        return length_;
    }

private:
    static constexpr std::uint32_t kUnknown = 0xFFFFFFFFu;
    const StartFilter& f_;
    const std::uint8_t* buf_;
    std::uint32_t length_;
    std::array<std::uint32_t, 4> next_;
    std::uint32_t last_ = 0;
};

bool ListAtRest(const SetupCache& cache, const StartFilter& filter) {
    const RestState& r = Rest();
    return r.valid && r.stamp == SearchListStamp() && r.commands == static_cast<const void*>(Commands) &&
           r.head == SearchList() && cache.valid && cache.filterBuilds == filter.builds;
}

std::uint32_t SetupKey(const SearchEntity* e) {
    const StartKey k = StartKeyOf(e);
    return static_cast<std::uint32_t>(k.kind) << 24 | static_cast<std::uint32_t>(k.first) << 16 |
           static_cast<std::uint32_t>(k.second) << 8 | (e->SearchItemLen != 0 ? 1u : 0u);
}

void MoveRowCountersBack(Scan& s, std::uint32_t from, std::uint32_t to, std::uint32_t searchLen) {
    TriggersParseFields& t = TriggersParse();
    for (std::uint32_t j = from; j < to; ++j) {
        if (s.buf[j] == '\n') {
            t.ActColNo = 0;
            if (s.rowMode && t.ActRowNo > 0) --t.ActRowNo;
        }
    }
    if (t.ActColNo != 0) t.ActColNo = t.ActColNo > searchLen - 1 ? t.ActColNo - (searchLen - 1) : 0;
    if (s.rowMode) {
        SetRowVariable(t.ActRowNo);
        SetColumnVariable(t.ActColNo);
    }
}

// Step 6: the scan goes back to the byte after the first byte of the broken match.
void MoveBack(Scan& s, SearchEntity* e) {
    const std::uint32_t back = e->SearchLen;
    const std::uint32_t to = s.i + 1 >= back ? s.i + 1 - back : 0;
    MoveRowCountersBack(s, to, s.i, back);
    if (s.known) {
        // Only the records that hold state need the reset.
        EngagedLists& l = Engaged();
        for (SearchEntity* r : l.next) ResetMatchState(r);
        ResetMatchState(e);
        for (std::size_t k = s.after; k < l.engaged.size(); ++k) ResetMatchState(l.engaged[k]);
    } else {
        for (SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
            if (!IsStore(r)) ResetMatchState(r);
    }
    if (s.fastOk) {
        // No record holds state now.
        Engaged().engaged.clear();
        s.engagedValid = true;
    }
    s.known = false;
    s.active = 0;
    s.i = to;
}

// The hex conversion of a kind 6 item hit at s.i.
Step HexConversion(Scan& s, SearchEntity* e) {
    TriggersParseFields& t = TriggersParse();
    const std::uint32_t first = s.i + 1 >= e->SearchLen ? s.i + 1 - e->SearchLen : 0;
    auto carryFromItem = [&] {
        // The item and what follows it come again with the next input.
        e->MatchedLen = s.length - first;
        e->SearchLen = s.length - first;
        return Step::kToBufferEnd;
    };
    if (s.length - s.i < 3) return carryFromItem();
    std::string exitText;
    if (t.HEXWRAPPER == 1) {
        for (SearchEntity* r = SearchList(); r != nullptr; r = r->Next) {
            if (r == e || r->Kind != kKindHexConversion) continue;
            const char* mark = std::strstr(r->SearchItem.c_str(), "MyExitChar");
            if (mark == nullptr) continue;
            const std::size_t n = static_cast<std::size_t>(mark - r->SearchItem.c_str());
            if (n <= 99) exitText.assign(r->SearchItem.c_str(), n);
            break;
        }
        if (exitText.empty()) {
            t.HEXWRAPPER = 0;
        } else {
            const std::string_view rest(reinterpret_cast<const char*>(s.buf) + s.i + 1, s.length - s.i - 1);
            if (rest.find(exitText) == std::string_view::npos) return carryFromItem();
        }
    }
    auto hex = [](std::uint8_t c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::vector<std::uint8_t> converted;
    std::uint32_t pos = s.i + 1;
    while (pos < s.i + 260 && pos + 1 < s.length) {
        if (s.buf[pos] == 0) {
            converted.push_back(0);
            ++pos;
        } else {
            const int high = hex(s.buf[pos]);
            const int low = hex(s.buf[pos + 1]);
            if (high < 0 || low < 0) {
                ResetMatchState(e);
                return Step::kNext;
            }
            converted.push_back(static_cast<std::uint8_t>(high * 16 + low));
            pos += 2;
        }
        if (exitText.empty()) break;
        if (s.length - pos >= exitText.size() && std::memcmp(s.buf + pos, exitText.data(), exitText.size()) == 0) {
            pos += static_cast<std::uint32_t>(exitText.size());
            break;
        }
    }
    const std::uint32_t n = static_cast<std::uint32_t>(converted.size());
    std::memcpy(s.buf + first, converted.data(), n);
    const std::uint32_t last = pos - 1;
    LogF(50, "  ERASE_BINARY performed %s  read bytes: %lu", e->SearchItem.c_str(),
         static_cast<unsigned long>(pos - first));
    ResetMatchState(e);
    const std::uint32_t after = s.length - last - 1;
    if (after == 0) {
        s.result = first + n;
        return Step::kEndWalk;
    }
    if (!g_inputRoad.search.PutInFrontOfRest(s.buf + last + 1, after)) {
        // The rest could not be pushed back: it is delivered now, unsearched.
        DebugInLogFile("BinarySearchAndTrigger: the bytes after a hex conversion are delivered unsearched", 10);
        std::memmove(s.buf + first + n, s.buf + last + 1, after);
        s.result = first + n + after;
        return Step::kEndWalk;
    }
    s.result = first + n;
    return Step::kEndWalk;
}

// A match that would start at s.i goes on only when the byte after it is the
// item's second byte (or an escape character, which the skipper passes).
bool SecondByteFits(const Scan& s, const SearchEntity* e) {
    const auto second = static_cast<std::uint8_t>(e->SearchItem[1]);
    if (e->SearchItemLen <= 1 || second == 0 || s.i + 1 >= s.length) return true;
    const std::uint8_t n = s.buf[s.i + 1];
    return n == kEsc || n == second || (e->Kind == kKindText && n == second + 32);
}

// Step 5, the compare of the byte with the item's next byte.
Step Compare(Scan& s, SearchEntity* e, std::uint8_t c, bool escInGl2) {
    const std::uint32_t m = e->MatchedLen;
    const auto x = m < 510 ? static_cast<std::uint8_t>(e->SearchItem[m]) : 0;
    const bool match = e->Kind != kKindRowNo && m < 510 &&
                       (c == x || (e->Kind == kKindText && static_cast<std::uint8_t>(c - 32) == x));
    if (match && !escInGl2) {
        ++e->MatchedLen;
        if (e->MatchedLen == 1) {
            if (!SecondByteFits(s, e)) {
                e->MatchedLen = 0;
                return Step::kNext;
            }
            ++s.active;
        }
        store_byte_totalparsedstr(e, c);
        const bool complete = e->SearchItemLen != 0 ? e->MatchedLen == e->SearchItemLen
                                                    : e->SearchItem[e->MatchedLen] == '\0';
        return complete ? Step::kHit : Step::kNext;
    }
    if (e->Kind != kKindBinary && c == kEsc && e->MatchedLen > 0) {
        e->EscState = kEsc;
        store_byte_totalparsedstr(e, c);
        return Step::kNext;
    }
    if (e->MatchedLen == 0) return Step::kNext;
    if (e->SearchLen > 0 && (s.known ? LongestAmongKnown(s, e) : IsLongestPartialMatch(e, false)))
        return Step::kMovedBack;
    ResetMatchState(e);
    DecreaseActive(s.active);
    return Step::kAgain;
}

// A record that steps 1 to 4 pass over: no counted data, no HP-GL/2 state,
// no escape sequence being skipped, not a word store.
bool IsPlain(const SearchEntity* e) {
    return e->DataSkipCount <= 0 && e->GL2State == 0 && e->EscState <= 0 && !IsStore(e);
}

// Processes one record for the byte at s.i (steps 1 to 5).
Step ProcessRecord(Scan& s, SearchEntity* e) {
    const std::uint8_t c = s.buf[s.i];
    auto resetAsFull = [&] {
        if (IsStore(e)) {
            WindowsSkipBytesMode(e, &s.active, c);
            return;
        }
        ResetMatchState(e);
        DecreaseActive(s.active);
    };
    if (e->DataSkipCount > 0) {
        if (store_byte_totalparsedstr(e, c) == 1) {
            if (--e->DataSkipCount == 0) e->DataSkipCount = kDataSkipPassed;
            return Step::kNext;
        }
        resetAsFull();
        return Step::kNext;
    }
    bool escInGl2 = false;
    if (e->GL2State >= 1 && e->GL2State <= 3) {
        bool consumed = true;
        if (c == kEsc) {
            e->GL2State = 4;
            escInGl2 = true;
            consumed = false;
        } else if (e->GL2State == 1) {
            if (c == 'L') e->GL2State = 2;
        } else if (e->GL2State == 2) {
            e->GL2State = c == 'B' ? 3 : 1;
        } else if (c == Gl2CurrentLabelTerminator()) {
            e->GL2State = 1;
        } else {
            consumed = false;
        }
        if (consumed) {
            if (store_byte_totalparsedstr(e, c) != 1) {
                if (IsStore(e)) DebugInLogFile("internal Error SEARCH.C:SearchLen pos 1", 10);
                ResetMatchState(e);
                DecreaseActive(s.active);
            }
            return Step::kNext;
        }
    }
    if (!escInGl2 && (e->GL2State == 0 || e->GL2State == 4) && e->EscState > 0) {
        const bool wasStore = IsStore(e);
        const std::uint32_t consumedBefore = e->SearchLen;
        if (WindowsSkipBytesMode(e, &s.active, c) == 1) {
            if (wasStore && e->Kind == kKindVariable && consumedBefore > 0) {
                s.storeBegin = s.i >= consumedBefore ? s.i - consumedBefore : 0;
                return Step::kStoreEndedAtEscape;
            }
            return Step::kNext;
        }
    }
    if (IsStore(e)) {
        const std::uint32_t consumedBefore = e->SearchLen;
        const std::size_t lengthBefore = strnlen(e->StoredWord, sizeof e->StoredWord);
        std::int32_t rule = 0;
        if (e->GL2State != 4) rule = SearchAWord(e, &s.active, c, 1);
        else if (c == 'A') e->GL2State = 0;
        if (e->Kind == kKindVariable) {
            // A byte that cannot end a word ended it by its length: it is part of the word.
            const bool partOfWord = !(c < 32 || (c == ' ' && lengthBefore > e->BlankLimit));
            s.storeRule = rule;
            s.storeBegin = s.i >= consumedBefore ? s.i - consumedBefore : 0;
            s.storeEnd = partOfWord ? s.i + 1 : s.i;
            return Step::kStoreEnded;
        }
    }
    return Compare(s, e, c, escInGl2);
}

enum class RowResult { kGoOn, kStop, kListChanged };

// Reads a hit's section with the input buffer published; false when the
// section changed the lists (the scan's records may be gone).
bool ReadRowSection(Scan& s, const std::string& section) {
    const std::uint32_t generation = SearchListGeneration();
    CheckSectionForCounterAndIncrease(section.c_str(), Command_FileName.c_str());
    PublishSearchHitBlock(s.buf - s.offset, s.offset + s.length);
    ReadHitSection(section.c_str());
    PublishSearchHitBlock(nullptr, 0);
    return SearchListGeneration() == generation;
}

// One decimal number of a row item, p moved past it and the blanks and
// digits after it; false when it held no digit.
bool ReadRowItemNumber(const char*& p, std::int64_t& out) {
    while (*p == ' ') ++p;
    std::int64_t n = 0;
    bool any = false;
    while (*p >= '0' && *p <= '9') {
        if (n < 100000000) n = n * 10 + (*p - '0');
        ++p;
        any = true;
    }
    while (*p == ' ' || (*p >= '0' && *p <= '9')) ++p;
    out = n;
    return any;
}

std::int64_t RowOfItem(const SearchEntity* e) {
    const char* p = e->SearchItem.c_str();
    std::int64_t row = 0;
    ReadRowItemNumber(p, row);
    return row;
}

// The row step of a SEARCH_ROWNO record.
RowResult TestRowItem(Scan& s, SearchEntity* e) {
    TriggersParseFields& t = TriggersParse();
    const char* p = e->SearchItem.c_str();
    auto number = [&p](std::int64_t& out) { return ReadRowItemNumber(p, out); };
    std::int64_t row = 0, col = 0, page = 0, len = 0;
    number(row);
    if (row != t.ActRowNo) return RowResult::kGoOn;
    const std::int64_t actCol = t.ActColNo;
    // What the record gives is copied: reading its section may free it.
    const std::string section = e->SectionName.str();
    const std::int32_t skipState = e->DataSkipCount;
    if (*p != ',') {
        if (actCol != 0) return RowResult::kGoOn;
    } else {
        ++p;
        number(col);
        if (!(col == actCol - 1 || (actCol == 0 && (col == 0 || col == 2)))) return RowResult::kGoOn;
        if (*p != ',') {
            LogF(50, "Search_RowNo found: %s", e->SearchItem.c_str());
            if (!ReadRowSection(s, section)) return RowResult::kListChanged;
        } else {
            ++p;
            number(page);
            if (page != 0 && page != t.ActPageNo) return RowResult::kGoOn;
            LogF(50, "Search_RowNo found: %s", e->SearchItem.c_str());
            std::string name;
            bool haveLength = false;
            if (*p == ',') {
                ++p;
                haveLength = number(len);
                if (*p == ',') name = p + 1;
            }
            while (!name.empty() && name.back() == ' ') name.pop_back();
            while (!name.empty() && name.front() == ' ') name.erase(0, 1);
            if (haveLength && len >= 1 && len <= 253 && !name.empty()) {
                std::uint32_t end = s.i;
                while (end < s.length && end - s.i < len && s.buf[end] >= 32) ++end;
                if (end == s.length && end - s.i < len) {
                    if (t.ActColNo > 0) --t.ActColNo;
                    s.rowStop = s.i;
                    return RowResult::kStop;
                }
                std::string text(reinterpret_cast<const char*>(s.buf) + s.i, end - s.i);
                while (!text.empty() && text.back() == ' ') text.pop_back();
                if (text.empty()) return RowResult::kGoOn;
                // The text comes from the job's data.
                SearchEntity* v = AddChangeVariableMarked(0, name.c_str(), text.c_str(), kKindVariable, 0, true);
                if (v != nullptr) v->MatchedLen = 0;
                LogF(50, "New variable Content: %s -> '%s'", name.c_str(), text.c_str());
                if (!ReadRowSection(s, section)) return RowResult::kListChanged;
                AnalyseSpecificTriggerRule(Command_FileName.c_str(), e, "TRIGGERSECTIONAFTERSTORE");
                AnalyseSpecificTriggerRule(Command_FileName.c_str(), e, "TRIGGERSECTION");
                if (skipState != kDataSkipPassed) {
                    char erase[510];
                    GetIniSetting(1, Command_FileName.c_str(), section.c_str(), "ERASE_BINARY", erase,
                                  sizeof erase);
                    ReplaceVariablesInString(erase, 0, sizeof erase);
                    if (StartsNoCase(erase, "ON") || std::atoi(erase) > 0)
                        std::memset(s.buf + s.i, ' ', text.size());
                }
            }
        }
    }
    if (t.ActColNo == 0) {
        t.ActColNo = 1;
        SetColumnVariable(1);
    }
    if (SectionKeyIsOn(section.c_str(), "SEARCH_ONLY_ONCE")) {
        for (SearchEntity** link = &SearchList(); *link != nullptr; link = &(*link)->Next) {
            if (*link != e) continue;
            *link = e->Next;
            TouchSearchList();
            free_totalparsedstr(e);
            ts_destroy(e);
            break;
        }
    }
    return RowResult::kGoOn;
}

// The row step after the walk of one byte; false when the scan stops.
bool RowStep(Scan& s) {
    TriggersParseFields& t = TriggersParse();
    const std::uint8_t c = s.buf[s.i];
    if (c == '\f') {
        t.ActRowNo = 1;
        ++t.ActPageNo;
        t.ActColNo = 0;
    } else if (c == '\n') {
        ++t.ActRowNo;
        t.ActColNo = 0;
    } else {
        ++t.ActColNo;
    }
    SetRowVariable(t.ActRowNo);
    SetColumnVariable(t.ActColNo);
    RowItems& kept = Rows();
    if (!kept.valid || kept.stamp != SearchListStamp() || kept.commands != static_cast<const void*>(Commands)) {
        kept.items.clear();
        for (SearchEntity* e = SearchList(); e != nullptr; e = e->Next)
            if (e->Kind == kKindRowNo) kept.items.push_back({e, RowOfItem(e)});
        kept.valid = true;
        kept.stamp = SearchListStamp();
        kept.commands = Commands;
    }
    // An item of another row returns at once: only a row an item names is
    // tested.
    if (std::none_of(kept.items.begin(), kept.items.end(),
                     [&t](const RowItems::Item& item) { return item.row == t.ActRowNo; }))
        return true;
    // The row items are taken first: reading a section moves the variables
    // it reads to the front of the list, and may change the list.
    std::vector<SearchEntity*> rows;
    rows.reserve(kept.items.size());
    for (const RowItems::Item& item : kept.items) rows.push_back(item.record);
    for (SearchEntity* e : rows) {
        const RowResult r = TestRowItem(s, e);
        if (r == RowResult::kStop) return false;
        if (r == RowResult::kListChanged) {
            s.rowStop = kNone;
            s.listChanged = true;
            return false;
        }
    }
    return true;
}

// The first bytes each item may begin with, and where matches may start,
// after the lists changed during the scan (an action made a word store or a
// REPLACENEXTTERM record, or a section read built new lists).
void RefreshStarts(Scan& s) {
    s.firstBytes.reset();
    s.zeroFlag = false;
    std::uint32_t items = 0;
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
        if (IsStore(e) || e->SearchItemLen == 0) continue;
        const StartKey key = StartKeyOf(e);
        if (key.first == 0) s.zeroFlag = true;
        else AddCharToVarDetectList(s.firstBytes, e->Kind, key.first);
        ++items;
    }
    Filter().Build(items);
}

void ForgetMatches(Scan& s) {
    for (SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
        if (!IsStore(r)) ResetMatchState(r);
    s.active = 0;
    for (SearchEntity* r = SearchList(); r != nullptr; r = r->Next)
        if (IsStore(r)) ++s.active;
}

// The call ends at an acting hit: the first D bytes are delivered, then the
// queue, then the bytes from pushFrom on, put back in front of the unread input.
std::uint32_t Finish(Scan& s, std::uint32_t d, std::uint32_t pushFrom) {
    if (d > s.length) d = s.length;
    if (pushFrom < s.length) {
        if (!g_inputRoad.search.PutInFrontOfRest(s.buf + pushFrom, s.length - pushFrom)) {
            // Nothing can be put back: the action is given up and the
            // buffer delivered as it came.
            DebugInLogFile("BinarySearchAndTrigger: the bytes after a hit cannot be put back; the hit's action is dropped",
                           10);
            g_inputRoad.search.SetQueueLength(0);
            TriggersCommands().SearchEchoCount = 0;
            return s.length;
        }
        s.pushedFrom = pushFrom;
    }
    LogF(101, " return Binary(%u)", d);
    return d;
}

std::uint32_t BufferEnd(Scan& s) {
    std::uint32_t k = 0;
    if (s.fastOk && s.engagedValid) {
        // No word store, and the records that hold state are known.
        for (const SearchEntity* e : Engaged().engaged) {
            if (e->SearchLen > k) k = e->SearchLen;
            if (e->MatchedLen > k) k = e->MatchedLen;
        }
    } else {
        for (SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
            if (IsStore(e)) {
                k = e->SearchLen;
                e->StoredWord[0] = '\0';
                break;
            }
            if (e->SearchLen > k) k = e->SearchLen;
            if (e->MatchedLen > k) k = e->MatchedLen;
        }
    }
    std::uint32_t carried = k;
    if (s.rowStop != kNone) {
        const std::uint32_t fromStop = s.length - s.rowStop;
        if (fromStop > carried || carried > s.length) carried = fromStop;
    } else if (k == 0 || k > s.length) {
        DebugInLogFile(" return Binary end", 101);
        return s.length;
    }
    if (carried > s.length) carried = s.length;
    const std::uint32_t from = s.length - carried;
    if (s.rowMode) {
        // A row item that stopped has already moved its own byte back, and
        // the bytes after it were not counted yet.
        const std::uint32_t counted = s.rowStop != kNone && s.rowStop > from ? s.rowStop : s.length;
        const std::uint32_t back = s.rowStop != kNone && s.rowStop <= from ? 0 : counted - from;
        TriggersParseFields& t = TriggersParse();
        t.ActColNo = t.ActColNo > back ? t.ActColNo - back : 0;
        for (std::uint32_t j = from; j < from + back; ++j) {
            if (s.buf[j] == '\n' && t.ActRowNo > 0) --t.ActRowNo;
            if (s.buf[j] == '\f') {
                if (t.ActPageNo > 0) --t.ActPageNo;
                t.ActRowNo = 9999;
            }
        }
    }
    if (!g_inputRoad.search.PutInFrontOfRest(s.buf + from, carried)) {
        // The partial match cannot be carried: the bytes are delivered.
        DebugInLogFile("Malloc Error: BinarySearchAndTrigger could not carry a partial match", 10);
        return s.length;
    }
    s.pushedFrom = from;
    DebugInLogFile(" return Binary before end", 101);
    return from;
}

// The scan ends behind the byte at s.i; the bytes after it come again, with
// the records as they are now.
std::uint32_t PushBackAfter(Scan& s) {
    const std::uint32_t after = s.length - s.i - 1;
    if (after == 0) return s.length;
    if (!g_inputRoad.search.PutInFrontOfRest(s.buf + s.i + 1, after)) {
        DebugInLogFile("BinarySearchAndTrigger: the bytes after a section read are delivered unsearched", 10);
        return s.length;
    }
    s.pushedFrom = s.i + 1;
    return s.i + 1;
}

[[gnu::noinline]] void LogEntry(const std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity,
                                std::uint8_t rowMode, std::uint32_t offset, std::int32_t pass) {
    if (!LogLevelActive(101)) return;
    LogF(101, "BinarySearchAndTrigger(Buffer, %u,  %u,  %u,  %u, %i)", length, capacity, rowMode, offset, pass);
    if (length <= 20) return;
    std::uint32_t n = 0;
    while (n < length && n < 100 && (buffer[n] >= 32 || buffer[n] == kEsc)) ++n;
    if (n > 3) LogF(101, "_  %.*s", static_cast<int>(n), reinterpret_cast<const char*>(buffer));
}

SearchHit HitAt(Scan& s) {
    SearchHit h;
    h.buffer = s.buf;
    h.length = s.length;
    h.capacity = s.capacity;
    h.offset = s.offset;
    h.at = s.i;
    h.active = &s.active;
    h.firstBytes = &s.firstBytes;
    h.pushFrom = s.length;
    return h;
}

enum class WalkEnd { kByteDone, kMovedBack, kReturn };

// Walks the search list for the byte at s.i; kReturn sets s.result.
// Inlined into each of the scan's two loops, as it was into the one.
[[gnu::always_inline]] inline WalkEnd WalkForByte(Scan& s, std::optional<StartFinder>& starts) {
    const std::uint8_t c = s.buf[s.i];
    std::vector<const SearchEntity*> hitHere;
    auto refresh = [&] {
        RefreshStarts(s);
        starts.emplace(Filter(), s.buf, s.length);
    };
    auto finish = [&](std::uint32_t d, std::uint32_t pushFrom) {
        s.result = Finish(s, d, pushFrom);
        return WalkEnd::kReturn;
    };
    // Each restart of the walk follows a hit of a record that is then passed
    // over for this byte, or a change of the lists.
    // Only the records that are not at rest, when the byte starts none.
    s.known = s.fastOk && s.engagedValid;
    s.after = 0;
    bool fast = s.known && !s.anyStart.test(c);
    std::size_t fastAt = 0;
    // Whether this walk collects the records it leaves not at rest.
    bool collect = s.fastOk;
    s.engagedValid = false;
    std::vector<SearchEntity*>& engaged = Engaged().engaged;
    std::vector<SearchEntity*>& engagedNext = Engaged().next;
    if (collect) engagedNext.clear();
    auto leaveFast = [&] {
        s.fastOk = false;
        s.known = false;
        collect = false;
        fast = false;
    };
    for (std::uint32_t restarts = 0; restarts < 100000; ++restarts) {
        bool restart = false;
        SearchEntity* e = SearchList();
        if (fast) e = fastAt < engaged.size() ? engaged[fastAt++] : nullptr;
        auto advance = [&] {
            if (fast) e = fastAt < engaged.size() ? engaged[fastAt++] : nullptr;
            else e = e->Next;
        };
        while (e != nullptr && !restart) {
            if (s.known) {
                if (fast) s.after = fastAt;
                else if (s.after < engaged.size() && engaged[s.after] == e) ++s.after;
            }
            const bool plain = IsPlain(e);
            if ((plain && e->MatchedLen == 0 && e->EscState == 0 && (!StartsWith(e, c) || !SecondByteFits(s, e))) ||
                (!hitHere.empty() && std::find(hitHere.begin(), hitHere.end(), e) != hitHere.end())) {
                // At rest and not started by this byte, or hit on it already.
                if (collect && HasMatchState(e)) engagedNext.push_back(e);
                advance();
                continue;
            }
            // A word store may evaluate rules, which may read sections.
            if (IsStore(e)) leaveFast();
            const std::uint32_t generation = SearchListGeneration();
            Step step = plain ? Compare(s, e, c, false) : ProcessRecord(s, e);
            if (step == Step::kAgain) step = ProcessRecord(s, e);
            if (step == Step::kMovedBack) {
                MoveBack(s, e);
                return WalkEnd::kMovedBack;
            }
            if (step == Step::kStoreEnded || step == Step::kStoreEndedAtEscape) {
                leaveFast();
                SearchHit h = HitAt(s);
                const HitResult r = step == Step::kStoreEnded
                                        ? AfterStoredWord(e, h, s.storeRule, s.storeBegin, s.storeEnd)
                                        : EraseStoreBeforeEscape(e, h, s.storeBegin);
                if (r == HitResult::kActed) return finish(h.delivered, h.pushFrom);
            }
            if (step == Step::kHit) {
                leaveFast();
                hitHere.push_back(e);
                if (e->Kind == kKindHexConversion) {
                    const Step hex = HexConversion(s, e);
                    if (hex == Step::kToBufferEnd) {
                        s.result = BufferEnd(s);
                        return WalkEnd::kReturn;
                    }
                    if (hex == Step::kEndWalk) return WalkEnd::kReturn;
                    e = e->Next;
                    continue;
                }
                const std::uint32_t first = s.i + 1 >= e->SearchLen ? s.i + 1 - e->SearchLen : 0;
                if (IsEchoHit(s.echo.data(), s.echoCount, e, first)) {
                    // Bytes an action of this item queued: they pass.
                    LogF(100, "  Search item '%s' in the bytes its own action queued: passed", e->SearchItem.c_str());
                    ForgetMatches(s);
                    restart = true;
                    break;
                }
                SearchHit h = HitAt(s);
                switch (SearchHitActions(e, h)) {
                    case HitResult::kActed:
                        s.i = h.at;
                        return finish(h.delivered, h.pushFrom);
                    case HitResult::kRestartCycle:
                        s.result = 0;
                        return WalkEnd::kReturn;
                    case HitResult::kPassThrough:
                        s.result = s.length;
                        return WalkEnd::kReturn;
                    case HitResult::kRescan: {
                        TriggersParseFields& t = TriggersParse();
                        t.ActPageNo = s.rowAtStart[0];
                        t.ActRowNo = s.rowAtStart[1];
                        t.ActColNo = s.rowAtStart[2];
                        ForgetMatches(s);
                        refresh();
                        s.i = first;
                        return WalkEnd::kMovedBack;
                    }
                    case HitResult::kListChanged:
                        ForgetMatches(s);
                        refresh();
                        hitHere.clear();
                        restart = true;
                        break;
                    case HitResult::kNotActedEndByte:
                        ForgetMatches(s);
                        refresh();
                        return WalkEnd::kByteDone;
                    case HitResult::kNotActed:
                        ForgetMatches(s);
                        refresh();
                        restart = true;
                        break;
                }
                break;
            }
            if (SearchListGeneration() != generation) {
                // A section read on the way built new lists: the walk starts
                // again over them.
                leaveFast();
                ForgetMatches(s);
                refresh();
                hitHere.clear();
                restart = true;
                break;
            }
            if (collect && (HasMatchState(e) || !IsPlain(e))) engagedNext.push_back(e);
            advance();
        }
        if (!restart) {
            if (collect) {
                engaged.swap(engagedNext);
                s.engagedValid = true;
            }
            return WalkEnd::kByteDone;
        }
    }
    return WalkEnd::kByteDone;
}

// Records joined the list (or changed) since the scan last looked: their
// first bytes may start items, and they may hold match state.
void NoteJoinedRecords(Scan& s) {
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
        if (e->Kind == kKindRowNo) continue;
        const auto first = static_cast<std::uint8_t>(e->SearchItem[0]);
        s.anyStart.set(first);
        if (e->Kind == kKindText) s.anyStart.set(static_cast<std::uint8_t>(first + 32));
    }
    s.quiet = false;
    s.stampSeen = SearchListStamp();
}

// Whether the walk would pass every record by for a byte that starts no item.
bool EveryRecordAtRest() {
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next)
        if (!IsPlain(e) || e->MatchedLen != 0 || e->EscState != 0) return false;
    return true;
}

// Whether a record at rest would begin a compare at the byte at s.i: what
// StartsWith and SecondByteFits accept, from a table of the list kept while
// its stamp stands.
bool RowRecordStartsAt(const Scan& s) {
    RowItems::Starts& t = Rows().starts;
    if (!t.valid || t.stamp != SearchListStamp() || t.commands != static_cast<const void*>(Commands)) {
        t.first.reset();
        t.anyNext.reset();
        t.pairs.reset();
        for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
            if (e->Kind == kKindRowNo) continue;
            const auto first = static_cast<std::uint8_t>(e->SearchItem[0]);
            const auto second = static_cast<std::uint8_t>(e->SearchItem.size() > 1 ? e->SearchItem[1] : '\0');
            const bool text = e->Kind == kKindText;
            for (const std::uint8_t f : {first, static_cast<std::uint8_t>(first + 32)}) {
                t.first.set(f);
                const std::size_t row = static_cast<std::size_t>(f) << 8;
                if (e->SearchItemLen <= 1 || second == 0) {
                    t.anyNext.set(f);
                } else {
                    t.pairs.set(row | kEsc);
                    t.pairs.set(row | second);
                    if (text) t.pairs.set(row | static_cast<std::uint8_t>(second + 32));
                }
                if (!text) break;
            }
        }
        t.valid = true;
        t.stamp = SearchListStamp();
        t.commands = Commands;
    }
    const std::uint8_t c = s.buf[s.i];
    if (!t.first.test(c)) return false;
    if (s.i + 1 >= s.length || t.anyNext.test(c)) return true;
    return t.pairs.test((static_cast<std::size_t>(c) << 8) | s.buf[s.i + 1]);
}

// Row mode, no match under way: whether the byte must walk the list. Every
// byte is counted, but while every record is at rest only a byte where one
// of them begins a compare is walked, a zero byte as any other: the walk
// would pass each record by. Kept out of the scan's loop, which outside row
// mode never calls it.
[[gnu::noinline]] bool RowByteWalks(Scan& s, std::uint8_t c) {
    s.counted = true;
    if (SearchListStamp() != s.stampSeen) NoteJoinedRecords(s);
    if (s.touched) {
        // A walk ran since the records were last found at rest.
        s.quiet = false;
        s.touched = false;
    }
    if (!s.quiet) s.quiet = EveryRecordAtRest();
    return !s.quiet || (s.anyStart.test(c) && RowRecordStartsAt(s));
}

// The scan's loop, made once for row mode (s.rowMode) and once without: the
// row steps stay out of the loop that most scans run.
template <bool kRowMode>
std::uint32_t Scanned(Scan& s) {
    const std::uint64_t limit = static_cast<std::uint64_t>(s.length) * 1024 + 1024;
    std::uint64_t steps = 0;
    std::optional<StartFinder> starts;
    starts.emplace(Filter(), s.buf, s.length);
    while (s.i < s.length) {
        // Outside a match and outside row mode only a possible start is
        // looked at.
        if (s.active == 0 && !kRowMode) {
            s.i = starts->Next(s.i);
            if (s.i >= s.length) break;
        }
        if (++steps > limit) {
            DebugInLogFile("BinarySearchAndTrigger: the scan was stopped after too many steps", 10);
            return s.length;
        }
        const std::uint8_t c = s.buf[s.i];
        bool examine = s.active > 0 || s.firstBytes.test(c) || (c == 0 && s.zeroFlag);
        if constexpr (kRowMode) {
            if (s.active == 0 && (examine || TriggersParse().ActRowNo != 0)) examine = RowByteWalks(s, c);
        }
        bool movedBack = false;
        if (examine) {
            s.touched = true;
            const WalkEnd end = WalkForByte(s, starts);
            if (end == WalkEnd::kReturn) return s.result;
            movedBack = end == WalkEnd::kMovedBack;
        }
        if (movedBack) continue;
        if constexpr (kRowMode) {
            TriggersParseFields& t = TriggersParse();
            if (t.ActRowNo > 0 && !RowStep(s)) return s.listChanged ? PushBackAfter(s) : BufferEnd(s);
            if (t.ActColNo == 0) {
                t.ActColNo = 1;
                SetColumnVariable(1);
            }
        }
        ++s.i;
    }
    // Records that were never handed a byte are at rest: nothing to carry.
    if (!s.touched && !s.counted && s.active == 0 && s.rowStop == kNone) return s.length;
    return BufferEnd(s);
}

// Every record's match state cleared (a word store keeps its word and counts
// as active), and the first-byte set, the zero-byte flag and the start filter
// taken from the cache or built again.
void SetUp(Scan& s, SetupCache& cache, StartFilter& filter) {
    bool same = cache.valid && cache.filterBuilds == filter.builds;
    const std::uint32_t* cached = cache.keys.data();
    const std::size_t cachedCount = cache.keys.size();
    std::size_t n = 0;
    for (SearchEntity* e = SearchList(); e != nullptr; e = e->Next, ++n) {
        e->GL2State = 0;
        e->EscState = 0;
        e->SearchLen = 0;
        e->DataSkipCount = 0;
        TrimTotalParsedStr(e);
        if (IsStore(e)) ++s.active;
        else e->MatchedLen = 0;
        same = same && n < cachedCount && cached[n] == SetupKey(e);
    }
    if (same && n == cachedCount) {
        s.firstBytes = cache.firstBytes;
        s.zeroFlag = cache.zeroFlag;
    } else {
        cache.keys.clear();
        for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) cache.keys.push_back(SetupKey(e));
        std::uint32_t items = 0;
        bool covered = true;
        cache.anyStart.reset();
        for (const std::uint32_t key : cache.keys) {
            const StartKey k{static_cast<std::uint8_t>(key >> 24), static_cast<std::uint8_t>(key >> 16),
                             static_cast<std::uint8_t>(key >> 8)};
            // The bytes the compare of a record at rest accepts (StartsWith).
            if (k.kind != kKindRowNo) {
                cache.anyStart.set(k.first);
                if (k.kind == kKindText) cache.anyStart.set(static_cast<std::uint8_t>(k.first + 32));
            }
            if (k.kind == kKindNextWordText || k.kind == kKindNextWordInt || (key & 1u) == 0) continue;
            if (k.first == 0) s.zeroFlag = true;
            else AddCharToVarDetectList(s.firstBytes, k.kind, k.first);
            ++items;
            covered = covered && filter.Covers(k);
        }
        if (!covered || items != filter.itemCount) filter.Build(items);
        cache.firstBytes = s.firstBytes;
        cache.zeroFlag = s.zeroFlag;
        cache.filterBuilds = filter.builds;
        cache.valid = true;
    }
}

#ifndef NDEBUG
// A list taken as at rest must be what the set-up would make of it: a change
// of the list that did not touch the stamp stops the program here, in the
// builds the tests run.
void CheckListAtRest(const SetupCache& cache) {
    FirstByteSet firstBytes;
    FirstByteSet anyStart;
    bool zeroFlag = false;
    std::uint32_t items = 0;
    for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
        bool ok = !IsStore(e) && MatchStateAtRest(e);
        const std::uint32_t key = SetupKey(e);
        const StartKey k = StartKeyOf(e);
        if (k.kind != kKindRowNo) {
            anyStart.set(k.first);
            if (k.kind == kKindText) anyStart.set(static_cast<std::uint8_t>(k.first + 32));
        }
        if ((key & 1u) != 0) {
            if (k.first == 0) zeroFlag = true;
            else AddCharToVarDetectList(firstBytes, k.kind, k.first);
            ok = ok && Filter().Covers(k);
            ++items;
        }
        if (!ok) {
            std::fprintf(stderr, "input search: record '%s' changed without the list's stamp\n", e->SearchItem.c_str());
            std::abort();
        }
    }
    if (firstBytes != cache.firstBytes || anyStart != cache.anyStart || zeroFlag != cache.zeroFlag ||
        items != Filter().itemCount) {
        std::fprintf(stderr, "input search: the list changed without its stamp\n");
        std::abort();
    }
}
#endif

// On a list at rest the scan's first step goes to the first possible start
// of an item: found here, before the set-up, a call whose bytes hold none
// ends at once as the scan would, touching no record (a reader that hands on
// a few bytes at a time calls once for each), and another call's scan begins
// there. kNone when the list is not at rest.
std::uint32_t FirstStartAtRest(const std::uint8_t* buffer, std::uint32_t length, std::uint8_t rowMode) {
    if (rowMode != 0 || TriggersCommands().SearchEchoCount != 0) return kNone;
    EngagedLists& lists = Engaged();
    if (lists.depth != 0 || !ListAtRest(Setup(), Filter())) return kNone;
    const StartFilter& filter = Filter();
    std::uint32_t first = length;
    if (filter.fewCount == 1) {
        // Most calls hold no candidate byte at all: one memchr tells.
        const void* hit = std::memchr(buffer, filter.few[0], length);
        if (hit != nullptr)
            first = NextOfOneCandidate(filter, buffer, length,
                                       static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - buffer));
    } else {
        first = StartFinder(filter, buffer, length).Next(0);
    }
    if (first >= length) {
#ifndef NDEBUG
        CheckListAtRest(Setup());
#endif
        lists.engaged.clear();
    }
    return first;
}

// The scan of a call that may hold an item's start (firstStart, or kNone
// when the list is not at rest): kept out of the call's entry, which most
// calls of a reader handing on a few bytes at a time leave early.
[[gnu::noinline]] std::uint32_t ScanCall(std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity,
                                         std::uint8_t rowMode, std::uint32_t offset, std::uint32_t firstStart) {
    Scan s{buffer, length, capacity, offset, rowMode != 0, {}};
    if (firstStart != kNone) s.i = firstStart;
    const std::uint32_t pendingEchoes = TriggersCommands().SearchEchoCount < kSearchEchoGuards
                                            ? TriggersCommands().SearchEchoCount
                                            : static_cast<std::uint32_t>(kSearchEchoGuards);
    if (pendingEchoes > 0) s.echo.resize(pendingEchoes);
    s.echoCount = TakeEchoGuards(s.echo.data(), pendingEchoes);
    s.rowAtStart[0] = TriggersParse().ActPageNo;
    s.rowAtStart[1] = TriggersParse().ActRowNo;
    s.rowAtStart[2] = TriggersParse().ActColNo;
    StartFilter& filter = Filter();
    SetupCache& cache = Setup();
    const bool outermost = Engaged().depth == 0;
    if (!s.rowMode && outermost && ListAtRest(cache, filter)) {
#ifndef NDEBUG
        CheckListAtRest(cache);
#endif
        s.firstBytes = cache.firstBytes;
        s.zeroFlag = cache.zeroFlag;
    } else {
        SetUp(s, cache, filter);
    }
    Rest().valid = false;
    const std::uint32_t stampAtSetUp = SearchListStamp();
    const bool storesAtSetUp = s.active > 0;
    s.anyStart = cache.anyStart;
    // The set-up left every record at rest but the word stores, which the
    // active count holds.
    s.quiet = true;
    s.stampSeen = SearchListStamp();
    struct Depth {
        std::uint32_t& depth;
        explicit Depth(std::uint32_t& d) : depth(d) { ++depth; }
        ~Depth() { --depth; }
        Depth(const Depth&) = delete;
        Depth& operator=(const Depth&) = delete;
    };
    // The set-up left every record but the word stores without match state.
    s.fastOk = !s.rowMode && Engaged().depth == 0 && s.active == 0;
    if (s.fastOk) {
        Engaged().engaged.clear();
        s.engagedValid = true;
    }
    std::uint32_t result = 0;
    {
        const Depth nested(Engaged().depth);
        result = s.rowMode ? Scanned<true>(s) : Scanned<false>(s);
    }
    if (s.pushedFrom != kNone) CarryEchoGuards(s.echo.data(), s.echoCount, s.pushedFrom, s.length);
    if (s.fastOk && s.engagedValid) {
        // The records without state have nothing to reset.
        for (SearchEntity* e : Engaged().engaged) ResetMatchState(e);
    } else if (s.touched || s.rowMode) {
        freeAll_totalparsedstr();
    }
    // A call that only matched (or touched no record) left every record at
    // rest and the list as it found it.
    if (outermost && !s.rowMode && !storesAtSetUp && SearchListStamp() == stampAtSetUp &&
        ((s.fastOk && s.engagedValid) || !s.touched)) {
        RestState& r = Rest();
        r.valid = true;
        r.stamp = stampAtSetUp;
        r.commands = Commands;
        r.head = SearchList();
    }
    return result <= length ? result : length;
}

}  // namespace

std::uint32_t BinarySearchAndTrigger(std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity,
                                     std::uint8_t rowMode, std::uint32_t offset, std::int32_t pass) {
    if (Commands == nullptr || ParseStruct == nullptr || DataMode() != kDataModeNormal || length == 0 ||
        buffer == nullptr || SearchList() == nullptr)
        return length;
    InputSearchStage& out = g_inputRoad.search;
    if (out.QueueLength() != 0) {
        const std::uint32_t queued = out.QueueLength();
        if (queued > SearchStageOutput::kQueueSize || length > SearchStageOutput::kQueueSize - queued) {
            // The queue has no room for the buffer: it goes out unsearched,
            // ahead of the queued bytes all the same.
            LogF(100, "BinarySearchAndTrigger: %u bytes delivered unsearched ahead of the queue", length);
            return length;
        }
        std::uint8_t* q = out.Queue();
        std::memmove(q + length, q, queued);
        std::memcpy(q, buffer, length);
        out.SetQueueLength(queued + length);
        return 0;
    }
    // Level 101 is written only from log mode 101 on.
    if (LogMode() > 100) LogEntry(buffer, length, capacity, rowMode, offset, pass);
    const std::uint32_t firstStart = FirstStartAtRest(buffer, length, rowMode);
    if (firstStart != kNone && firstStart >= length) return length;
    return ScanCall(buffer, length, capacity, rowMode, offset, firstStart);
}

bool FlushSearchWordsAtInputEnd() {
    if (Commands == nullptr) return true;
    for (SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
        if (!IsStore(e)) continue;
        std::uint32_t active = 1;
        SearchAWord(e, &active, '\n', 1);
        if (IsStore(e)) {
            // An empty word cannot end on a control byte: it ends empty.
            TouchSearchList();
            e->Kind = kKindVariable;
            e->ValueLen = 0;
            e->FromOutside = 1;
        }
        ResetMatchState(e);
    }
    return true;
}

}  // namespace qor
