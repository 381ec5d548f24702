// The input searches over a file on its way into the refeed chain: each
// buffer is searched, and what the search actions insert is spliced in behind
// the bytes that stay, in a new buffer filled up from the buffers behind it.
#include "io/variable_search_heap.h"

#include <cstring>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"

namespace qor {

namespace {

constexpr std::uint32_t kInsertBuffer = 8192;

std::uint32_t InsertBufferSize(std::uint32_t queued) {
    if (queued <= kInsertBuffer) return kInsertBuffer;
    std::uint64_t size = 16384;
    while (size < queued) size *= 2;
    return size > UINT32_MAX ? UINT32_MAX : static_cast<std::uint32_t>(size);
}

// Fills n from the buffers behind it; true when any byte came from them.
bool FillFromFollowing(DataBuffer* n, std::uint32_t size) {
    bool took = false;
    while (n->HeapLen < size && n->Next != nullptr) {
        DataBuffer* next = n->Next;
        const std::uint32_t room = size - n->HeapLen;
        if (next->HeapLen <= room) {
            if (next->HeapLen > 0) std::memcpy(n->Data + n->HeapLen, next->Data, next->HeapLen);
            n->HeapLen += next->HeapLen;
            took = took || next->HeapLen > 0;
            n->Next = next->Next;
            ts_free(next);
        } else {
            std::memcpy(n->Data + n->HeapLen, next->Data, room);
            std::memmove(next->Data, next->Data + room, next->HeapLen - room);
            next->HeapLen -= room;
            n->HeapLen = size;
            took = true;
        }
    }
    return took;
}

DataBuffer* DropEmptyBuffers(DataBuffer* chain) {
    DataBuffer** link = &chain;
    while (DataBuffer* d = *link) {
        if (d->HeapLen == 0) {
            *link = d->Next;
            ts_free(d);
        } else {
            link = &d->Next;
        }
    }
    return chain;
}

}  // namespace

DataBuffer* VariableSearchHeapWith(DataBuffer* chain, const ChainSearch& search) {
    if (Commands == nullptr) return chain;
    // Insertions taken over whole with nothing behind them to fill from: two
    // in a row mean a replacement that holds its own search item.
    int wholeWithoutFollower = 0;
    DataBuffer* b = chain;
    while (b != nullptr) {
        const std::uint32_t length = b->HeapLen;
        const std::uint32_t stay = length == 0 ? 0 : search(b->Data, length);
        if (stay >= length) {
            b = b->Next;
            continue;
        }
        b->HeapLen = stay;
        SearchStageOutput& out = SearchOutput();
        const std::uint32_t queued = out.QueueLength();
        if (queued == 0 && out.RestLength() == 0) {
            b = b->Next;
            continue;
        }
        const std::uint32_t size = InsertBufferSize(queued);
        DataBuffer* n = GetNewDataBuffer(size);
        if (n == nullptr) {
            DebugInLogFile("Malloc Error 2 in Variables.c", 10);
            return DropEmptyBuffers(chain);
        }
        const std::span<const std::uint8_t> fromQueue = out.Queued();
        std::memcpy(n->Data, fromQueue.data(), fromQueue.size());
        n->HeapLen = static_cast<std::uint32_t>(fromQueue.size());
        out.SetQueueLength(0);
        n->HeapLen += out.TakeFromRest(n->Data + n->HeapLen, size - n->HeapLen);
        n->Next = b->Next;
        b->Next = n;
        const bool hadFollower = n->Next != nullptr;
        FillFromFollowing(n, size);
        if (!hadFollower) {
            wholeWithoutFollower = stay == 0 ? wholeWithoutFollower + 1 : 0;
            if (wholeWithoutFollower >= 2) {
                wholeWithoutFollower = 0;
                b = n->Next;
                continue;
            }
        }
        b = n;
    }
    return DropEmptyBuffers(chain);
}

DataBuffer* VariableSearchHeap(DataBuffer* chain) {
    return VariableSearchHeapWith(chain, [](std::uint8_t* bytes, std::uint32_t length) {
        return SearchOutput().SearchFileBuffer(bytes, length);
    });
}

}  // namespace qor
