#include "barcode/barcode_context.h"

#include <cstddef>
#include <memory>
#include <new>

#include "barcode/barcode_output.h"
#include "barcode/barcode_workspace.h"
#include "base/data_buffer.h"
#include "base/kept_room.h"
#include "base/tracked_memory.h"

namespace qor {

namespace {

// What requests reuse one after another (see BarcodeWorkspace), and the
// room of a request's context: a context is 31 KB, and taking it from the
// heap and giving it back at every symbol was a tenth of a symbol's time
// under the sanitizers. The room is counted as a tracked block of its size
// would be while a request holds it; a request made while another holds it
// (a test's own context does that) takes its context from the heap.
// Initialised as the program is loaded, as its large tables start empty: no
// job pays for making it. Without constinit g++ builds it at start-up
// instead, clearing its 230 KB for every job, barcodes or not. The clang of
// the fuzzing build cannot make its strings constant, so there it is built at
// start-up.
constexpr std::size_t kKeptChunkBlock = DataBufferBlockSize(kKeptChunkBytes);

struct BarcodeRoom {
    BarcodeWorkspace workspace;
    alignas(BCDefStruct) std::byte context[sizeof(BCDefStruct)]{};
    bool contextHeld = false;
    alignas(DataBuffer) std::byte chunk[kKeptChunkBlock]{};
    bool chunkHeld = false;
};
#if defined(__clang__)
BarcodeRoom room;
#else
constinit BarcodeRoom room;
#endif

}  // namespace

bool KeptChunkFree() { return !room.chunkHeld; }

DataBuffer* TakeKeptChunk() {
    if (room.chunkHeld) return nullptr;
    UnpoisonKeptRoom(room.chunk, kKeptChunkBlock);
    DataBuffer* d = NewDataBufferIn(room.chunk, kKeptChunkBytes);
    if (d == nullptr) {
        PoisonKeptRoom(room.chunk, kKeptChunkBlock);
        return nullptr;
    }
    room.chunkHeld = true;
    return d;
}

bool GiveBackKeptChunk(DataBuffer* d) {
    if (d == nullptr || static_cast<void*>(d) != static_cast<void*>(room.chunk)) return false;
    std::destroy_at(d);
    // What a list left in it is no one's to read.
    PoisonKeptRoom(room.chunk, kKeptChunkBlock);
    ts_count_free(kKeptChunkBlock);
    room.chunkHeld = false;
    return true;
}

BarcodeContextOwner::BarcodeContextOwner() {
    // Default-initialised, as the large buffers need no clearing (see
    // BCDefStruct); the owner's end destroys it.
    void* p = nullptr;
    if (room.contextHeld) {
        p = ts_malloc(sizeof(BCDefStruct));
    } else if (ts_count_new(sizeof(BCDefStruct))) {
        p = room.context;
        UnpoisonKeptRoom(p, sizeof(BCDefStruct));
        room.contextHeld = true;
        inRoom_ = true;
    }
    if (p != nullptr) {
        context_ = ::new (p) BCDefStruct;
        context_->BarcodeData[0] = '\0';
        context_->ReadableText[0] = '\0';
        context_->Work = &room.workspace;
    }
}

BarcodeContextOwner::~BarcodeContextOwner() {
    if (context_ == nullptr) return;
    FreeBarcodeOutputList(context_->OutputList);
    if (!inRoom_) {
        ts_destroy(context_);
        return;
    }
    std::destroy_at(context_);
    // What a request leaves in the room is no one's to read.
    PoisonKeptRoom(room.context, sizeof(BCDefStruct));
    ts_count_free(sizeof(BCDefStruct));
    room.contextHeld = false;
}

DataBuffer* BarcodeContextOwner::TakeOutputList() {
    if (context_ == nullptr) return nullptr;
    DataBuffer* list = context_->OutputList;
    context_->OutputList = nullptr;
    return list;
}

}  // namespace qor
