// What the input search keeps from one call to the next, the members of its
// stage (triggers/input_search_stage.h): the records engaged by the last
// walk, the start filter, the set-up cache and the rest state.
#pragma once

#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "base/pcl_bytes.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "triggers/search_queue.h"

namespace qor::input_search {

constexpr std::uint32_t kNone = 0xFFFFFFFFu;

// The records left not at rest by the last walk, and those of the walk under
// way. Kept from call to call for their room; only the outermost call uses
// them (a call made while a hit's section is read has no fast walks).
struct EngagedLists {
    std::vector<SearchEntity*> engaged;
    std::vector<SearchEntity*> next;
    std::uint32_t depth = 0;
};

// Where a match can start: the first byte of an item together with the byte
// after it (its second byte, or an escape character). Outside a match the
// scan passes over every other byte, so a block of binary data whose bytes
// happen to begin variable names does not walk the list at each of them.
// The filter may admit more than the items need (it only spares work), so
// it is built again only when an item is not covered or the number of items
// changed; reading a variable moves it to the front, which changes nothing.
struct StartKey {
    std::uint8_t kind, first, second;
};

inline StartKey StartKeyOf(const SearchEntity* e) {
    const auto first = static_cast<std::uint8_t>(e->SearchItem[0]);
    const auto second = static_cast<std::uint8_t>(e->SearchItemLen > 1 ? e->SearchItem[1] : '\0');
    return {e->Kind, first, second};
}

struct StartFilter {
    std::uint32_t itemCount = kNone;
    std::bitset<65536> pairs;
    std::array<bool, 256> anyNext{};
    std::array<bool, 256> candidate{};

    template <typename F>
    static void ForEachFirst(const StartKey& k, F&& f) {
        f(k.first);
        if (k.kind == kKindText && k.first >= 'A' && k.first <= 'Z') f(static_cast<std::uint8_t>(k.first + 32));
        if (k.kind == kKindText && k.first >= 'a' && k.first <= 'z') f(static_cast<std::uint8_t>(k.first - 32));
    }
    bool CoversFirst(std::uint8_t f, const StartKey& k) const {
        const std::size_t row = static_cast<std::size_t>(f) << 8;
        if (!candidate[f] || !pairs.test(row | kEsc)) return false;
        if (k.second == 0) return anyNext[f];
        return pairs.test(row | k.second) &&
               (k.kind != kKindText || pairs.test(row | static_cast<std::uint8_t>(k.second + 32)));
    }
    bool Covers(const StartKey& k) const {
        if (k.kind == kKindRowNo) return true;  // never compared
        if (!CoversFirst(k.first, k)) return false;
        if (k.kind != kKindText) return true;
        if (k.first >= 'A' && k.first <= 'Z') return CoversFirst(static_cast<std::uint8_t>(k.first + 32), k);
        if (k.first >= 'a' && k.first <= 'z') return CoversFirst(static_cast<std::uint8_t>(k.first - 32), k);
        return true;
    }
    // Counts the builds: a set-up kept from an earlier call holds only
    // while the filter it checked has not been built again.
    std::uint32_t builds = 0;

    void Build(std::uint32_t count) {
        ++builds;
        itemCount = count;
        pairs.reset();
        anyNext.fill(false);
        candidate.fill(false);
        for (const SearchEntity* e = SearchList(); e != nullptr; e = e->Next) {
            if (e->Kind == kKindNextWordText || e->Kind == kKindNextWordInt || e->SearchItemLen == 0) continue;
            const StartKey k = StartKeyOf(e);
            if (k.kind == kKindRowNo) continue;
            ForEachFirst(k, [&](std::uint8_t f) {
                candidate[f] = true;
                const std::size_t row = static_cast<std::size_t>(f) << 8;
                pairs.set(row | kEsc);
                if (k.second == 0) {
                    anyNext[f] = true;
                    return;
                }
                pairs.set(row | k.second);
                if (k.kind == kKindText) pairs.set(row | static_cast<std::uint8_t>(k.second + 32));
            });
        }
        CollectFew();
    }
    // The candidate first bytes when they are few (the search then jumps
    // from one to the next), else none.
    std::array<std::uint8_t, 4> few{};
    int fewCount = -1;

    void CollectFew() {
        fewCount = 0;
        for (int b = 0; b < 256; ++b) {
            if (!candidate[b]) continue;
            if (fewCount == static_cast<int>(few.size())) {
                fewCount = -1;
                return;
            }
            few[fewCount++] = static_cast<std::uint8_t>(b);
        }
    }
    bool MayStart(const std::uint8_t* buf, std::uint32_t i, std::uint32_t length) const {
        const std::uint8_t c = buf[i];
        if (!candidate[c]) return false;
        return i + 1 >= length || anyNext[c] || pairs.test((static_cast<std::size_t>(c) << 8) | buf[i + 1]);
    }
};

// What the set-up of a call derived from the search list: the first-byte set
// and the zero-byte flag, and whether the start filter covers the items. It
// depends only on each record's kind and first two bytes, so a call whose
// list gives the same keys in the same order (the usual case: one block after
// another of a job) takes it as it stands instead of building it again.
struct SetupCache {
    std::vector<std::uint32_t> keys;  // one for each record, in list order
    FirstByteSet firstBytes;
    FirstByteSet anyStart;
    bool zeroFlag = false;
    bool valid = false;
    std::uint32_t filterBuilds = 0;
};

SetupCache& Setup();

// The list as the last outermost call left it when that call ended quietly
// (no hit, no word store, no change of the lists): every record at rest, as
// the set-up would leave it. While the stamp, the list's head and the set-up
// cache stand, a call with no row mode takes the set-up as it stands instead
// of walking every record (the list holds all the variables; a reader that
// hands on a few bytes at a time calls once for each).
struct RestState {
    bool valid = false;
    std::uint32_t stamp = 0;
    const void* commands = nullptr;
    const SearchEntity* head = nullptr;
};

// The row items (SEARCH_ROWNO) of the list in list order, each with the row it
// names, and the records of the row and column counters. In row mode every
// byte moves the counters and may meet a row item: found once and kept while
// the list's stamp stands, instead of a walk of the whole list (the variables
// with it) and two look-ups of the counters at every byte.
struct RowItems {
    struct Item {
        SearchEntity* record;
        std::int64_t row;
    };
    std::vector<Item> items;
    bool valid = false;
    std::uint32_t stamp = 0;
    const void* commands = nullptr;
    KeptVariable rowCounter;
    KeptVariable columnCounter;

    // The bytes at which a record at rest begins a compare (the first byte of
    // its item, and the byte after it), for the list as its stamp stands: in
    // row mode every byte is looked at, and one where no record starts passes
    // a list at rest untouched instead of being walked past every record.
    struct Starts {
        std::bitset<256> first;
        std::bitset<256> anyNext;   // the item's second byte is not compared
        std::bitset<65536> pairs;   // first byte << 8 | the byte after it
        bool valid = false;
        std::uint32_t stamp = 0;
        const void* commands = nullptr;
    } starts;

    void Forget() {
        items.clear();
        valid = false;
        rowCounter = KeptVariable{};
        columnCounter = KeptVariable{};
        starts.valid = false;
    }
};

}  // namespace qor::input_search
