#include "base/tracked_memory.h"

#include <cstdlib>
#include <cstring>

#include "base/kept_room.h"

#if defined(__linux__)
#include <sys/mman.h>
#endif
#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define QOR_POISON(p, n) ASAN_POISON_MEMORY_REGION(p, n)
#define QOR_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION(p, n)
#else
#define QOR_POISON(p, n) ((void)(p), (void)(n))
#define QOR_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace qor {

std::uint64_t TotalNeededHeap = 0;

namespace {

// The header keeps the requested size and the slab of a grouped block (null
// for a block of its own), and keeps the caller's block aligned for any type.
constexpr std::size_t kHeader = alignof(std::max_align_t) > 2 * sizeof(std::uint64_t)
                                    ? alignof(std::max_align_t)
                                    : 2 * sizeof(std::uint64_t);

// A slab of grouped blocks, handed out front to back and freed when its last
// block is; the slab being filled is kept, emptied, for the next blocks.
struct Slab {
    std::size_t live = 0;
    std::size_t used = 0;
};
constexpr std::size_t kSlabSize = std::size_t{2} << 20;
constexpr std::size_t kSlabStart = (sizeof(Slab) + kHeader - 1) / kHeader * kHeader;
// Under the address sanitizer a guard zone follows each grouped block, and
// what is not handed out is poisoned, so that overruns are caught as they are
// between blocks of their own.
#if defined(__SANITIZE_ADDRESS__)
constexpr std::size_t kGuard = 32;
#else
constexpr std::size_t kGuard = 0;
#endif

// The tracker's own bookkeeping, one record for the process (the running
// total is the program's named global, above). At a fixed place: the
// allocation paths reach it without a load.
struct Tracker {
    std::uint64_t peak = 0;
    Slab* currentSlab = nullptr;  // the slab grouped blocks are carved from
};
Tracker g_tracker;

// A counted block (ts_malloc_counted) has its slab marked in this bit (slabs
// are aligned to their size) and its real size in a word of its own in front
// of the header.
constexpr std::uintptr_t kCountedMark = 1;

std::uintptr_t SlabWord(const unsigned char* raw) {
    std::uintptr_t word;
    std::memcpy(&word, raw + sizeof(std::uint64_t), sizeof word);
    return word;
}

Slab* SlabOf(const unsigned char* raw) { return reinterpret_cast<Slab*>(SlabWord(raw) & ~kCountedMark); }

bool IsCounted(const unsigned char* raw) { return (SlabWord(raw) & kCountedMark) != 0; }

std::uint64_t RealSizeOfCounted(const unsigned char* raw) {
    std::uint64_t size;
    std::memcpy(&size, raw - kHeader, sizeof size);
    return size;
}

void WriteHeader(unsigned char* raw, std::uint64_t size, Slab* slab, bool counted = false) {
    const std::uintptr_t word = reinterpret_cast<std::uintptr_t>(slab) | (counted ? kCountedMark : 0);
    std::memcpy(raw, &size, sizeof size);
    std::memcpy(raw + sizeof(std::uint64_t), &word, sizeof word);
}

// On Linux a slab is mapped on its own, aligned to its size, so that it can
// be backed by large pages and its memory goes back to the system when it is
// freed; under the address sanitizer it comes from the heap, whose blocks the
// leak checker looks into.
#if defined(__linux__) && !defined(__SANITIZE_ADDRESS__)
void* MapSlab() {
    const std::size_t span = 2 * kSlabSize;
    void* mapped = ::mmap(nullptr, span, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (mapped == MAP_FAILED) return nullptr;
    const auto start = reinterpret_cast<std::uintptr_t>(mapped);
    const std::uintptr_t aligned = (start + kSlabSize - 1) / kSlabSize * kSlabSize;
    if (aligned > start) ::munmap(mapped, aligned - start);
    const std::uintptr_t tail = aligned + kSlabSize;
    if (tail < start + span) ::munmap(reinterpret_cast<void*>(tail), start + span - tail);
    void* memory = reinterpret_cast<void*>(aligned);
#if defined(MADV_HUGEPAGE)
    ::madvise(memory, kSlabSize, MADV_HUGEPAGE);
#endif
    return memory;
}
void UnmapSlab(void* memory) { ::munmap(memory, kSlabSize); }
#else
void* MapSlab() { return std::aligned_alloc(kSlabSize, kSlabSize); }
void UnmapSlab(void* memory) { std::free(memory); }
#endif

Slab* NewSlab() {
    void* memory = MapSlab();
    if (memory == nullptr) return nullptr;
    QOR_POISON(static_cast<unsigned char*>(memory) + kSlabStart, kSlabSize - kSlabStart);
    return new (memory) Slab{};
}

void FreeSlab(Slab* slab) {
    QOR_UNPOISON(reinterpret_cast<unsigned char*>(slab) + kSlabStart, kSlabSize - kSlabStart);
    slab->~Slab();
    UnmapSlab(slab);
}

std::uint64_t SlabSpan(std::uint64_t size) { return (size + kHeader + kGuard + kHeader - 1) / kHeader * kHeader; }

void ReleaseFromSlab(Slab* slab, const unsigned char* raw, std::uint64_t size) {
    // The newest block of the slab gives its room back at once: a block read
    // and then emptied into the one before it is the common case.
    const unsigned char* top = reinterpret_cast<const unsigned char*>(slab) + kSlabStart + slab->used;
    if (raw + SlabSpan(size) == top) slab->used -= SlabSpan(size);
    if (--slab->live != 0) return;
    if (slab == g_tracker.currentSlab) {
        slab->used = 0;
        return;
    }
    FreeSlab(slab);
}

// A variable of its own, not a field of the tracker: the program never sets
// it, and the optimiser then drops the check from every allocation.
AllocationGate g_gate = nullptr;

bool Refused(std::uint64_t size) { return g_gate != nullptr && !g_gate(size); }

unsigned char* HeaderOf(const void* block) {
    return static_cast<unsigned char*>(const_cast<void*>(block)) - kHeader;
}

}  // namespace

void SetAllocationGate(AllocationGate gate) { g_gate = gate; }

std::uint64_t PeakNeededHeap() { return g_tracker.peak; }
void ResetPeakNeededHeap() { g_tracker.peak = 0; }

namespace {

void NotePeak() {
    if (TotalNeededHeap > g_tracker.peak) g_tracker.peak = TotalNeededHeap;
}

}  // namespace

void* ts_malloc(std::uint64_t size) {
    if (size == 0 || size > SIZE_MAX - kHeader) return nullptr;
    if (Refused(size)) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size) + kHeader));
    if (raw == nullptr) return nullptr;
    WriteHeader(raw, size, nullptr);
    TotalNeededHeap += size;
    NotePeak();
    return raw + kHeader;
}

namespace {

// need bytes (a SlabSpan) at the top of the current slab, a fresh slab when
// it has no room left; null when none can be had.
unsigned char* TakeFromSlab(std::uint64_t need) {
    if (g_tracker.currentSlab == nullptr || g_tracker.currentSlab->used + need > kSlabSize - kSlabStart) {
        Slab* fresh = NewSlab();
        if (fresh == nullptr) return nullptr;
        Slab* old = g_tracker.currentSlab;
        g_tracker.currentSlab = fresh;
        if (old != nullptr && old->live == 0) FreeSlab(old);
    }
    Slab* slab = g_tracker.currentSlab;
    unsigned char* raw = reinterpret_cast<unsigned char*>(slab) + kSlabStart + slab->used;
    slab->used += need;
    ++slab->live;
    return raw;
}

}  // namespace

void* ts_malloc_grouped(std::uint64_t size) {
    if (size == 0 || size > kSlabSize) return ts_malloc(size);
    const std::uint64_t need = SlabSpan(size);
    if (need > kSlabSize - kSlabStart) return ts_malloc(size);
    if (Refused(size)) return nullptr;
    unsigned char* raw = TakeFromSlab(need);
    if (raw == nullptr) return nullptr;
    QOR_UNPOISON(raw, kHeader + size);
    WriteHeader(raw, size, g_tracker.currentSlab);
    TotalNeededHeap += size;
    NotePeak();
    return raw + kHeader;
}

void* ts_malloc_counted(std::uint64_t size, std::uint64_t counted) {
    if (size == 0 || size > kSlabSize) return nullptr;
    if (counted < size) counted = size;
    // The real size goes in a header's room in front of the header.
    const std::uint64_t need = SlabSpan(kHeader + size);
    if (need > kSlabSize - kSlabStart) return nullptr;
    if (Refused(size)) return nullptr;
    unsigned char* front = TakeFromSlab(need);
    if (front == nullptr) return nullptr;
    QOR_UNPOISON(front, 2 * kHeader + size);
    std::memcpy(front, &size, sizeof size);
    WriteHeader(front + kHeader, counted, g_tracker.currentSlab, true);
    TotalNeededHeap += counted;
    NotePeak();
    return front + 2 * kHeader;
}

void ts_free(void* block) {
    if (block == nullptr) return;
    unsigned char* raw = HeaderOf(block);
    std::uint64_t size;
    std::memcpy(&size, raw, sizeof size);
    TotalNeededHeap -= size;
    if (IsCounted(raw)) {
        const std::uint64_t real = RealSizeOfCounted(raw);
        Slab* slab = SlabOf(raw);
        unsigned char* front = raw - kHeader;
        QOR_POISON(front, 2 * kHeader + real);
        ReleaseFromSlab(slab, front, kHeader + real);
        return;
    }
    if (Slab* slab = SlabOf(raw)) {
        QOR_POISON(raw, kHeader + size);
        ReleaseFromSlab(slab, raw, size);
        return;
    }
    std::free(raw);
}

void* ts_realloc(void* block, std::uint64_t new_size) {
    if (block == nullptr) return nullptr;
    if (new_size == 0 || new_size > SIZE_MAX - kHeader) return nullptr;
    if (Refused(new_size)) return nullptr;
    std::uint64_t old_size = ts_blocksize(block);
    if (SlabOf(HeaderOf(block)) != nullptr) {
        // A grouped block moves into a block of its own; a counted one holds
        // only its real size.
        if (IsCounted(HeaderOf(block))) old_size = RealSizeOfCounted(HeaderOf(block));
        auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(new_size) + kHeader));
        if (raw == nullptr) return nullptr;
        WriteHeader(raw, new_size, nullptr);
        std::memcpy(raw + kHeader, block, static_cast<std::size_t>(old_size < new_size ? old_size : new_size));
        TotalNeededHeap += new_size;
        NotePeak();
        ts_free(block);
        return raw + kHeader;
    }
    auto* raw = static_cast<unsigned char*>(std::realloc(HeaderOf(block), static_cast<std::size_t>(new_size) + kHeader));
    if (raw == nullptr) return nullptr;
    WriteHeader(raw, new_size, nullptr);
    TotalNeededHeap = TotalNeededHeap - old_size + new_size;
    NotePeak();
    return raw + kHeader;
}

bool ts_count_new(std::uint64_t size) {
    if (size == 0 || size > SIZE_MAX - kHeader) return false;
    if (Refused(size)) return false;
    TotalNeededHeap += size;
    NotePeak();
    return true;
}

bool ts_count_resize(std::uint64_t old_size, std::uint64_t new_size) {
    if (new_size == 0 || new_size > SIZE_MAX - kHeader) return false;
    if (Refused(new_size)) return false;
    TotalNeededHeap = TotalNeededHeap - old_size + new_size;
    NotePeak();
    return true;
}

void ts_count_free(std::uint64_t size) { TotalNeededHeap -= size; }

void PoisonKeptRoom(const void* room, std::size_t size) { QOR_POISON(room, size); }

void UnpoisonKeptRoom(const void* room, std::size_t size) { QOR_UNPOISON(room, size); }

std::uint64_t ts_blocksize(const void* block) {
    if (block == nullptr) return 0;
    std::uint64_t size;
    std::memcpy(&size, HeaderOf(block), sizeof size);
    return size;
}

}  // namespace qor
