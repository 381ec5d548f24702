/*
 * Allocates a buffer record and its data bytes as one block, so that releasing the record releases
 * the data with it.
 */
#include "startup/data_buffer.h"

#include <memory>

#include "startup/tracked_memory.h"

namespace qor {

DataBuffer* GetNewDataBuffer(std::uint32_t n) {
    if (n == 0) return nullptr;
    // Adding in 64 bits keeps a length near the 32-bit limit from wrapping to a small block.
    void* block = ts_malloc(sizeof(DataBuffer) + static_cast<std::uint64_t>(n) + 4);
    if (block == nullptr) return nullptr;
    DataBuffer* d = std::construct_at(static_cast<DataBuffer*>(block));
    d->HeapLen = n;
    // One record past d is the first byte behind it.
    d->Data = reinterpret_cast<std::uint8_t*>(d + 1);
    return d;
}

}  // namespace qor
