#include "io/output_sink.h"

#include "startup/data_buffer.h"
#include "startup/tracked_memory.h"

namespace qor {

void AddOutString(std::uint8_t, const std::uint8_t*, std::uint32_t) {}
void OutputWriteBufferToFile() {}
void TotalEraseWriteBuffer() {}

void DumpFullDataToOutPut(DataBuffer* chain, std::uint8_t discard) {
    while (chain != nullptr) {
        DataBuffer* next = chain->Next;
        if (discard == 0 && chain->HeapAktLen < chain->HeapLen)
            AddOutString(1, chain->Data + chain->HeapAktLen, chain->HeapLen - chain->HeapAktLen);
        ts_free(chain);
        chain = next;
    }
}

}  // namespace qor
