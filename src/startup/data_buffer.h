// Chains of byte buffers: the analyse, refeed and write chains, files held in
// memory, held jobs, cache chunks and barcode output.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer {
    std::uint8_t Kind = 0;          // 0 ordinary data; 1 some fed-back text
    std::uint32_t HeapLen = 0;      // data length; for a write buffer its capacity
    std::uint32_t HeapAktLen = 0;   // read position; for a write buffer its fill level
    std::uint32_t ReadIndex = 0;    // used by the pre-parse chunk cache
    DataBuffer* Next = nullptr;
    std::uint8_t* Data = nullptr;   // follows the record in the same allocation
};

// A new record for n data bytes (and 4 spare bytes) in one tracked block, or
// null when n is 0 or memory is short.
DataBuffer* GetNewDataBuffer(std::uint32_t n);

}  // namespace qor
