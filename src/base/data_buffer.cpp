#include "base/data_buffer.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <memory>
#include <string>

#include "base/base_fields.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/refeed_state.h"
#include "base/tracked_memory.h"

namespace qor {

namespace {

// Stands in for QOR_MAX_HEAP while ParseStruct is null, and equals that field's default.
constexpr std::uint32_t kDefaultMaxHeap = 1000000000u;
// Room that a rest buffer leaves under the memory ceiling.
constexpr std::int64_t kRestBufferReserve = 200000;

}  // namespace

DataBuffer* LastBufferOf(DataBuffer* chain) {
    while (chain != nullptr && chain->Next != nullptr) chain = chain->Next;
    return chain;
}

namespace {

// Null until SetMarkerExpander is called; ExpandMarker then turns a marker into an ordinary empty
// record and makes nothing.
MarkerExpander g_markerExpander = nullptr;

// A ceiling set low keeps the job from being held; the few texts the filter
// feeds back between two reads still pass.
std::uint64_t ReFeedCeiling() {
    const std::uint64_t ceiling = BaseParse().QOR_MAX_HEAP;
    // 0 means no ceiling. A ceiling of 1000000 is raised to kReFeedFloor, 16777216 bytes.
    return ceiling == 0 ? 0 : std::max<std::uint64_t>(ceiling, kReFeedFloor);
}

}  // namespace

// Remembers whether a run was alive already, so that only the outermost run ends the stretch in
// its destructor.
ReFeedAppendRun::ReFeedAppendRun() : outerAlive_(ReFeedOfCycle().runAlive) { ReFeedOfCycle().runAlive = true; }

ReFeedAppendRun::~ReFeedAppendRun() {
    if (outerAlive_) return;
    ReFeedState& r = ReFeedOfCycle();
    r.runAlive = false;
    // The remembered records may be freed once no run lives, so a later run must not start from
    // them.
    r.runHead = nullptr;
    r.runEnd = nullptr;
}

DataBuffer* ReFeedChainEnd() {
    DataBuffer* head = ParseStruct != nullptr ? BaseParse().ReFeedChain : nullptr;
    if (head == nullptr) return nullptr;
    ReFeedState& r = ReFeedOfCycle();
    // The remembered end counts only while the head is unchanged and nothing was linked behind it;
    // otherwise the chain is walked from its head.
    if (r.runAlive && r.runHead == head && r.runEnd != nullptr && r.runEnd->Next == nullptr) return r.runEnd;
    DataBuffer* d = head;
    while (d->Next != nullptr) {
        d = d->Next;
        // Counts links followed: a walk over 5 records adds 4, a remembered end adds none.
        ++r.steps;
    }
    if (r.runAlive) {
        r.runHead = head;
        r.runEnd = d;
    }
    return d;
}

void NoteReFeedChainEnd(DataBuffer* end) {
    if (ParseStruct == nullptr) return;
    ReFeedState& r = ReFeedOfCycle();
    if (!r.runAlive) return;
    r.runHead = BaseParse().ReFeedChain;
    r.runEnd = end;
}

std::uint64_t ReFeedChainSteps() { return ReFeedOfCycle().steps; }

namespace {

void LogNewDataBuffer(std::uint32_t n) {
    if (Commands != nullptr && BaseCommands().LogMode > 100) LogF(102, "GetNewDataBuffer(%u)", n);
}

DataBuffer* MakeDataBuffer(void* block, std::uint32_t n) {
    DataBuffer* d = std::construct_at(static_cast<DataBuffer*>(block));
    d->HeapLen = n;
    // OwnsData recognises a record with its own data by this address right behind the record.
    d->Data = reinterpret_cast<std::uint8_t*>(d + 1);
    // The four spare bytes are part of DataBufferBlockSize, so text in the data is zero-terminated
    // even when it fills all n bytes.
    std::memset(d->Data + n, 0, 4);
    return d;
}

DataBuffer* NewDataBufferFrom(void* (*allocate)(std::uint64_t), std::uint32_t n) {
    LogNewDataBuffer(n);
    if (n == 0) return nullptr;
    void* block = allocate(DataBufferBlockSize(n));
    if (block == nullptr) {
        LogF(10, "Heap could not be created %u\n", n + 33u);
        return nullptr;
    }
    return MakeDataBuffer(block, n);
}

}  // namespace

DataBuffer* NewDataBufferIn(void* room, std::uint32_t n) {
    LogNewDataBuffer(n);
    // Only the count is taken here, since the room belongs to the caller; when the count is
    // refused the room stays untouched.
    if (n == 0 || !ts_count_new(DataBufferBlockSize(n))) {
        if (n != 0) LogF(10, "Heap could not be created %u\n", n + 33u);
        return nullptr;
    }
    return MakeDataBuffer(room, n);
}

DataBuffer* GetNewDataBuffer(std::uint32_t n) { return NewDataBufferFrom(&ts_malloc, n); }

DataBuffer* GetNewGroupedDataBuffer(std::uint32_t n) { return NewDataBufferFrom(&ts_malloc_grouped, n); }

DataBuffer* GetDataBufferView(std::uint8_t* bytes, std::uint32_t n) {
    void* block = ts_malloc_grouped(sizeof(DataBuffer));
    if (block == nullptr) return nullptr;
    DataBuffer* d = std::construct_at(static_cast<DataBuffer*>(block));
    d->HeapLen = n;
    d->Data = bytes;
    return d;
}

DataBuffer* GetDataBufferStandIn(std::uint32_t capacity) {
    // Allocates the record alone but counts it with capacity and the four spare bytes. Data stays
    // null and HeapLen 0 until the caller sets them.
    void* block = ts_malloc_counted(sizeof(DataBuffer), sizeof(DataBuffer) + static_cast<std::uint64_t>(capacity) + 4);
    if (block == nullptr) return nullptr;
    return std::construct_at(static_cast<DataBuffer*>(block));
}

void FreeDataBufferChain(DataBuffer* head) {
    while (head != nullptr) {
        // The link must be read before the record is freed. Bytes kept outside the block, as those
        // of a view, are not freed here.
        DataBuffer* next = head->Next;
        ts_free(head);
        head = next;
    }
}

DataBuffer* AddStringToReFeed(const void* first, std::uint32_t firstLength, const void* second,
                              std::uint32_t secondLength, std::uint8_t kind, DataBuffer* last) {
    const std::uint64_t len1 =
        first == nullptr ? 0 : (firstLength != 0 ? firstLength : std::strlen(static_cast<const char*>(first)));
    const std::uint64_t len2 =
        second == nullptr ? 0 : (secondLength != 0 ? secondLength : std::strlen(static_cast<const char*>(second)));
    // Both lengths are 64 bits wide, so the sum of two 32-bit lengths cannot wrap before the check
    // below.
    const std::uint64_t total = len1 + len2;
    if (total == 0 || ParseStruct == nullptr) return nullptr;
    if (total > UINT32_MAX) {
        LogF(10, "Heap could not be created %u\n", static_cast<std::uint32_t>(total + 33));
        return nullptr;
    }
    ReFeedState& r = ReFeedOfCycle();
    // held grows with each text and is not lowered as records leave the chain; finding the chain
    // empty starts it again.
    if (BaseParse().ReFeedChain == nullptr) r.held = 0;
    const std::uint64_t ceiling = ReFeedCeiling();
    // At a ceiling of 16777216 with 16777200 bytes held, 16 more bytes pass and 17 are refused.
    if (ceiling != 0 && r.held + total > ceiling) {
        LogF(10, "Text of %u bytes not fed back: the refeed chain would hold more than QOR_MAX_HEAP (%llu bytes)",
             static_cast<unsigned>(total), static_cast<unsigned long long>(ceiling));
        return nullptr;
    }
    DataBuffer* d = GetNewDataBuffer(static_cast<std::uint32_t>(total));
    if (d == nullptr) return nullptr;
    d->Kind = kind;
    if (len1 != 0) std::memcpy(d->Data, first, len1);
    if (len2 != 0) std::memcpy(d->Data + len1, second, len2);
    r.held += total;
    if (Commands != nullptr && BaseCommands().LogMode > 100) {
        const std::string shown(reinterpret_cast<const char*>(d->Data), std::min<std::uint64_t>(total, 100));
        LogF(101, "AddStringToReFeed Length: %u String: %s", d->HeapLen, shown.c_str());
    }
    // The caller's last is used only if it still ends a chain and the refeed chain is not empty;
    // otherwise the end is looked up.
    if (last == nullptr || last->Next != nullptr || BaseParse().ReFeedChain == nullptr) last = ReFeedChainEnd();
    if (last != nullptr) {
        last->Next = d;
    } else {
        BaseParse().ReFeedChain = d;
    }
    NoteReFeedChainEnd(d);
    return d;
}

void SetMarkerExpander(MarkerExpander expander) { g_markerExpander = expander; }

DataBuffer* AddMarkerToReFeed(const void* state, std::uint32_t size) {
    if (ParseStruct == nullptr || state == nullptr || size == 0) return nullptr;
    DataBuffer* d = GetNewDataBuffer(size);
    if (d == nullptr) return nullptr;
    std::memcpy(d->Data, state, size);
    // The buffer was allocated with size bytes for the state, but a length of 0 makes readers and
    // WriteChainToDescriptor find no bytes in it.
    d->HeapLen = 0;
    d->Kind = kKindMadeOnReading;
    if (DataBuffer* last = ReFeedChainEnd()) {
        last->Next = d;
    } else {
        BaseParse().ReFeedChain = d;
    }
    NoteReFeedChainEnd(d);
    return d;
}

void ExpandMarker(DataBuffer* marker) {
    if (marker == nullptr || marker->Kind != kKindMadeOnReading) return;
    // Cleared before the expander runs, so a marker is expanded at most once.
    marker->Kind = 0;
    if (g_markerExpander == nullptr || ParseStruct == nullptr) return;
    // What the expander feeds back is the marker's: made on a chain of its own
    // and put behind the marker, whatever the refeed chain holds meanwhile.
    DataBuffer*& refeed = BaseParse().ReFeedChain;
    // refeed is a reference to the field itself, so these assignments swap the chain that the
    // expander appends to.
    DataBuffer* held = refeed;
    refeed = nullptr;
    g_markerExpander(marker->Data);
    DataBuffer* made = refeed;
    refeed = held;
    if (made == nullptr) return;
    // With marker M followed by X and new records A and B, the chain becomes M, A, B, X.
    LastBufferOf(made)->Next = marker->Next;
    marker->Next = made;
}


bool WriteChainToDescriptor(int fd, const DataBuffer* chain) {
    for (const DataBuffer* d = chain; d != nullptr; d = d->Next) {
        if (!WriteAllBytes(fd, d->Data, d->HeapLen)) return false;
    }
    return true;
}

bool RestBufferMayGrow(std::uint32_t current, std::uint32_t count) {
    // Signed: a ceiling below the reserve must refuse everything, not wrap
    // round to an enormous limit.
    const std::int64_t ceiling = ParseStruct != nullptr ? BaseParse().QOR_MAX_HEAP : kDefaultMaxHeap;
    // With a ceiling of 1000000000 and count 1000, current may be at most 999798999. With a
    // ceiling of 100000 the right side is negative, so even an empty buffer is refused.
    if (static_cast<std::int64_t>(current) + 1 > ceiling - kRestBufferReserve - static_cast<std::int64_t>(count)) {
        DebugInLogFile("AddToRestBuffer() out of range", 10);
        return false;
    }
    return true;
}

std::uint32_t AddToRestBuffer(std::uint8_t** block, std::uint32_t length, const std::uint8_t* bytes,
                              std::uint32_t count, std::uint8_t mode) {
    if (LogLevelActive(100)) LogF(100, "AddToRestBuffer(%u, Mode %i)", count, static_cast<int>(mode));
    if (block == nullptr) return 0;
    const std::uint32_t current = *block != nullptr ? length : 0;
    if (bytes == nullptr || count == 0) return current;

    if (!RestBufferMayGrow(current, count)) return current;
    // The check above keeps the total below the 32-bit ceiling, so the cast on return loses
    // nothing.
    const std::uint64_t total = static_cast<std::uint64_t>(current) + count;

    // The new bytes may be a piece of the rest buffer itself, which the
    // reallocation below could move.
    std::unique_ptr<std::uint8_t[]> ownCopy;
    if (*block != nullptr) {
        const std::uint8_t* begin = *block;
        const std::uint8_t* end = begin + ts_blocksize(begin);
        // std::less orders pointers into unrelated blocks too, where the plain operator gives no
        // dependable answer.
        if (!std::less<const std::uint8_t*>()(bytes, begin) && std::less<const std::uint8_t*>()(bytes, end)) {
            ownCopy = std::make_unique<std::uint8_t[]>(count);
            std::memcpy(ownCopy.get(), bytes, count);
            bytes = ownCopy.get();
        }
    }

    // Putting bytes in front needs a fresh block, and so does the first fill, whatever the mode.
    if (mode == 1 || *block == nullptr) {
        auto* fresh = static_cast<std::uint8_t*>(ts_malloc(total));
        if (fresh == nullptr) {
            LogF(10, "Malloc Error AddToSearch_ReplaceRestBuffer %u", count);
            return current;
        }
        std::memcpy(fresh, bytes, count);
        if (current != 0) std::memcpy(fresh + count, *block, current);
        // The old block goes only after its bytes are copied; when the allocation fails it stays
        // with its old length.
        ts_free(*block);
        *block = fresh;
    } else {
        auto* grown = static_cast<std::uint8_t*>(ts_realloc(*block, total));
        if (grown == nullptr) {
            LogF(10, "Malloc Error AddToSearch_ReplaceRestBuffer %u", count);
            return current;
        }
        std::memcpy(grown + current, bytes, count);
        *block = grown;
    }
    return static_cast<std::uint32_t>(total);
}

std::uint32_t MoveRestHeapBufferToHeapBuffer(std::uint8_t* destination, std::uint32_t space, std::uint8_t** block,
                                             std::uint32_t* length) {
    if (block == nullptr || length == nullptr) return 0;
    const std::uint32_t held = *block != nullptr ? *length : 0;
    // No destination counts as no space, so bytes still held stay in the block.
    if (destination == nullptr) space = 0;
    // Everything fits, so the block is given up and the caller's pointer and length are cleared
    // together.
    if (held <= space) {
        if (held != 0) std::memcpy(destination, *block, held);
        ts_free(*block);
        *block = nullptr;
        *length = 0;
        return held;
    }
    if (space == 0) return 0;
    std::memcpy(destination, *block, space);
    // The rest slides to the front, and the ranges may overlap: with 10 bytes held and space for
    // 4, 4 are handed out and 6 move down. The block keeps its size.
    std::memmove(*block, *block + space, held - space);
    *length = held - space;
    return space;
}

}  // namespace qor
