#include "base/tracked_memory.h"

#include <cstdlib>
#include <cstring>

namespace qor {

std::uint64_t TotalNeededHeap = 0;

namespace {

// The header keeps the requested size and keeps the caller's block aligned for
// any type.
constexpr std::size_t kHeader = alignof(std::max_align_t) > sizeof(std::uint64_t)
                                    ? alignof(std::max_align_t)
                                    : sizeof(std::uint64_t);

std::uint64_t g_failCountdown = 0;

bool InjectedFailure() {
    if (g_failCountdown == 0) return false;
    return --g_failCountdown == 0;
}

unsigned char* HeaderOf(const void* block) {
    return static_cast<unsigned char*>(const_cast<void*>(block)) - kHeader;
}

}  // namespace

void SetAllocationFailureForTests(std::uint64_t nth) { g_failCountdown = nth; }

void* ts_malloc(std::uint64_t size) {
    if (size == 0 || size > SIZE_MAX - kHeader) return nullptr;
    if (InjectedFailure()) return nullptr;
    auto* raw = static_cast<unsigned char*>(std::malloc(static_cast<std::size_t>(size) + kHeader));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &size, sizeof size);
    TotalNeededHeap += size;
    return raw + kHeader;
}

void ts_free(void* block) {
    if (block == nullptr) return;
    unsigned char* raw = HeaderOf(block);
    std::uint64_t size;
    std::memcpy(&size, raw, sizeof size);
    TotalNeededHeap -= size;
    std::free(raw);
}

void* ts_realloc(void* block, std::uint64_t new_size) {
    if (block == nullptr) return nullptr;
    if (new_size == 0 || new_size > SIZE_MAX - kHeader) return nullptr;
    if (InjectedFailure()) return nullptr;
    std::uint64_t old_size = ts_blocksize(block);
    auto* raw = static_cast<unsigned char*>(std::realloc(HeaderOf(block), static_cast<std::size_t>(new_size) + kHeader));
    if (raw == nullptr) return nullptr;
    std::memcpy(raw, &new_size, sizeof new_size);
    TotalNeededHeap = TotalNeededHeap - old_size + new_size;
    return raw + kHeader;
}

std::uint64_t ts_blocksize(const void* block) {
    if (block == nullptr) return 0;
    std::uint64_t size;
    std::memcpy(&size, HeaderOf(block), sizeof size);
    return size;
}

}  // namespace qor
