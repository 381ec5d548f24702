// Tracked allocation: every block the program holds goes through ts_malloc,
// so the running total can be compared with the memory ceiling and the end of
// each cycle can check that everything was given back.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>

namespace qor {

// Bytes held in live tracked blocks (requested sizes only).
extern std::uint64_t TotalNeededHeap;
// The most TotalNeededHeap has been since the cycle began: what tests and the
// bench look at to see that a job's memory does not grow with its size.
std::uint64_t PeakNeededHeap();
// Starts the peak again from nothing (a new cycle).
void ResetPeakNeededHeap();

void* ts_malloc(std::uint64_t size);
void ts_free(void* block);
void* ts_realloc(void* block, std::uint64_t new_size);
// Requested size of a live tracked block (0 for null).
std::uint64_t ts_blocksize(const void* block);
// A tracked block for one of many buffers that live and die together (the
// held job): carved from 2 MB slabs that the system may back with large
// pages, which spares a page fault for every 4 KB of a large job. Freed,
// resized and measured like any other block.
void* ts_malloc_grouped(std::uint64_t size);
// A grouped block of size bytes that counts as counted bytes (at least size)
// in TotalNeededHeap and ts_blocksize: the record of bytes kept outside
// memory (the held job's part in its temporary file), which weigh against
// the memory ceiling as if they were held in memory. Freed like any block; a
// resize moves it into a block of its own that counts as it is.
void* ts_malloc_counted(std::uint64_t size, std::uint64_t counted);

// The heap count of a block kept outside the tracked allocator (a rest buffer
// that keeps its bytes in place from call to call): each weighs as ts_malloc,
// ts_realloc and ts_free of a block of the same sizes would, and passes the
// same point of the tests' failure injection. False where those would fail.
bool ts_count_new(std::uint64_t size);
bool ts_count_resize(std::uint64_t old_size, std::uint64_t new_size);
void ts_count_free(std::uint64_t size);

// Asked before each tracked allocation (and each count of ts_count_new and
// ts_count_resize) whether it may be had; false fails it as a system short
// of memory would. The program has none: every allocation the system grants
// is had. A seam for the paths taken when memory runs out.
using AllocationGate = bool (*)(std::uint64_t size);
// Installs the gate; null: none, the program's own behaviour.
void SetAllocationGate(AllocationGate gate);

// Creates a value-initialised T in a tracked block; null when memory is short.
template <typename T>
T* ts_create() {
    void* p = ts_malloc(sizeof(T));
    if (p == nullptr) return nullptr;
    return std::construct_at(static_cast<T*>(p));
}

template <typename T>
void ts_destroy(T* p) {
    if (p == nullptr) return;
    std::destroy_at(p);
    ts_free(p);
}

}  // namespace qor
