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
#include "io/io_fields.h"
#include "io/search_stage_output.h"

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

DataBuffer* VariableSearchHeap(DataBuffer* chain, SearchStageOutput& stage) {
    if (Commands == nullptr) return chain;
    // Insertions taken over whole with nothing behind them to fill from: two
    // in a row mean a replacement that holds its own search item.
    int wholeWithoutFollower = 0;
    DataBuffer* b = chain;
    while (b != nullptr) {
        const std::uint32_t length = b->HeapLen;
        const std::uint32_t stay = length == 0 ? 0 : stage.SearchFileBuffer(b->Data, length);
        if (stay >= length) {
            b = b->Next;
            continue;
        }
        b->HeapLen = stay;
        const std::uint32_t queued = stage.QueueLength();
        if (queued == 0 && stage.RestLength() == 0) {
            b = b->Next;
            continue;
        }
        const std::uint32_t size = InsertBufferSize(queued);
        DataBuffer* n = GetNewDataBuffer(size);
        if (n == nullptr) {
            DebugInLogFile("Malloc Error 2 in Variables.c", 10);
            return DropEmptyBuffers(chain);
        }
        n->HeapLen = stage.TakeQueuedAndRest(n->Data, size);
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

}  // namespace qor
