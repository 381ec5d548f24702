/*
 * Holds each chunk as one memory block, the DataBuffer header first and its bytes behind it, and
 * changes the job's bytes inside those blocks. Single insertions go through
 * growListElemAndInsertAtIndex, which shifts the tail and lets the chunk move; larger passes use
 * ChunkEditor, which swaps a finished copy into the list. Both measure their growth against the
 * same ceiling, made of MaxHeap and the held byte count, so SetPreparseHeldBytes has to run before
 * edits for the job's own size to be allowed for. FreePreparseChunkList ends the cycle and clears
 * that count with the list.
 */
#include "pcl/preparse_chunks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstring>
#include <memory>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/input_reader.h"
#include "io/input_source.h"
#include "io/io_state.h"
#include "pcl/pcl_fields.h"

namespace qor {

namespace {

bool Tracing(std::int32_t level) { return Commands != nullptr && LogMode() >= level; }

// Without parse state, or with MaxHeap 0, there is no limit. Otherwise the loaded job is added on
// top: MaxHeap 1000000 with 200000 held bytes gives 1200000.
std::uint64_t MemoryCeiling() {
    if (ParseStruct == nullptr || MaxHeap() == 0) return UINT64_MAX;
    return static_cast<std::uint64_t>(MaxHeap()) + PclParse().PreparseHeldBytes;
}

// True when growing the tracked memory by extra bytes stays under the ceiling.
bool WithinCeiling(std::uint64_t extra) { return TotalNeededHeap + extra <= MemoryCeiling(); }

// The 4 bytes behind the capacity are kept zero and are not counted in HeapLen.
std::uint64_t ChunkBlockSize(std::uint64_t capacity) { return sizeof(DataBuffer) + capacity + 4; }

// Gives the chunk at *link room for at least minCapacity bytes, with slack
// when the ceiling allows it. The chunk may move; *link follows it.
bool GrowChunk(DataBuffer** link, std::uint64_t minCapacity) {
    DataBuffer* d = *link;
    if (minCapacity <= d->HeapLen) return true;
    // HeapLen has 32 bits; the margin of 8 leaves room for the 4 extra bytes.
    if (minCapacity > UINT32_MAX - 8) return false;
    // A quarter plus 256 is the slack: a chunk of 1000 asked for 1200 gets 1506, and asked for
    // 2000 gets 2000.
    std::uint64_t capacity = static_cast<std::uint64_t>(d->HeapLen) + d->HeapLen / 4 + 256;
    if (capacity < minCapacity) capacity = minCapacity;
    if (capacity > UINT32_MAX - 8) capacity = UINT32_MAX - 8;
    // Only the difference counts, as the old capacity is already in the total. The slack is given
    // up first; the growth is refused only when the bare need does not fit either.
    if (!WithinCeiling(capacity - d->HeapLen)) capacity = minCapacity;
    if (!WithinCeiling(capacity - d->HeapLen)) return false;
    void* block = ts_realloc(d, ChunkBlockSize(capacity));
    if (block == nullptr) return false;
    d = static_cast<DataBuffer*>(block);
    // Data points into the block itself, so after a move it must be set again from the new
    // address.
    d->Data = reinterpret_cast<std::uint8_t*>(d + 1);
    d->HeapLen = static_cast<std::uint32_t>(capacity);
    // The zero bytes of the old end now lie inside the capacity, so new ones are set at the new
    // end.
    std::memset(d->Data + capacity, 0, 4);
    *link = d;
    return true;
}

}  // namespace

void SetPreparseHeldBytes(std::uint64_t bytes) {
    if (ParseStruct != nullptr) PclParse().PreparseHeldBytes = bytes;
}

// The ceiling is not checked here; ChunkEditor::Replace does that before it calls. Of the data
// area only the 4 bytes behind the capacity are set, so nothing beyond HeapAktLen may be read as
// input.
DataBuffer* NewPreparseChunk(std::uint32_t capacity) {
    if (capacity > UINT32_MAX - 8) return nullptr;
    void* block = ts_malloc(ChunkBlockSize(capacity));
    if (block == nullptr) return nullptr;
    DataBuffer* d = std::construct_at(static_cast<DataBuffer*>(block));
    d->Data = reinterpret_cast<std::uint8_t*>(d + 1);
    d->HeapLen = capacity;
    std::memset(d->Data + capacity, 0, 4);
    return d;
}

void FreePreparseChunkList(bool restartRequested) {
    if (ParseStruct == nullptr || PreparseChunkList() == nullptr) return;
    if (!restartRequested) DebugInLogFile("ExitConverter(): PreParse Heap was not empty", 10);
    FreeDataBufferChain(PreparseChunkList());
    // With the head cleared, a second call returns at the first check.
    SetPreparseChunkList(nullptr);
    PclParse().PreparseHeldBytes = 0;
}

std::uint32_t growListElemAndInsertAtIndex(DataBuffer** link, std::uint32_t index, const std::uint8_t* bytes,
                                           std::uint32_t length) {
    if (link == nullptr || *link == nullptr || bytes == nullptr) return index;
    // Bytes that may contain a zero need an explicit length, since 0 makes the first zero byte the
    // end.
    if (length == 0) length = static_cast<std::uint32_t>(std::strlen(reinterpret_cast<const char*>(bytes)));
    if (length == 0) return index;
    if (Tracing(103)) DebugInLogFile("growListElemAndInsertAtIndex()", 103);
    DataBuffer* d = *link;
    // An index past the data appends: 50 in a chunk of 20 bytes becomes 20, and that is also what
    // a failed growth returns.
    if (index > d->HeapAktLen) index = d->HeapAktLen;
    // Summed in 64 bits so that two large lengths cannot wrap and pass the capacity test.
    const std::uint64_t needed = static_cast<std::uint64_t>(d->HeapAktLen) + length;
    if (needed > d->HeapLen) {
        if (Tracing(103)) DebugInLogFile("   does not fit into allocated memory", 103);
        if (!GrowChunk(link, needed)) {
            DebugInLogFile("   newElem==NULL", 102);
            return index;
        }
        // GrowChunk may have moved the chunk, so the old pointer must not be used any more.
        d = *link;
    } else if (Tracing(102)) {
        DebugInLogFile("   fits completely into already allocated memory", 102);
    }
    // The ranges overlap, hence memmove. Inserting "xy" at 1 into "ABCD" moves "BCD" to 3, gives
    // "AxyBCD" and returns 3. The inserted bytes must lie outside this chunk, because growth and
    // this shift move its contents.
    std::memmove(d->Data + index + length, d->Data + index, d->HeapAktLen - index);
    std::memcpy(d->Data + index, bytes, length);
    d->HeapAktLen += length;
    return index + length;
}

void encode_utf8(std::uint8_t* buffer, std::uint32_t* length, std::uint32_t codePoint) {
    std::uint32_t n = 0;
    if (codePoint < 0x80u) {
        buffer[n++] = static_cast<std::uint8_t>(codePoint);
    } else if (codePoint <= 0x7FFFFFFFu) {
        // Continuation bytes after the first; the lead byte carries the count.
        std::uint32_t extra;
        std::uint8_t lead;
        if (codePoint < 0x800u) {
            extra = 1, lead = 0xC0;
        } else if (codePoint < 0x10000u) {
            extra = 2, lead = 0xE0;
        } else if (codePoint < 0x200000u) {
            extra = 3, lead = 0xF0;
        } else if (codePoint < 0x4000000u) {
            extra = 4, lead = 0xF8;
        } else {
            extra = 5, lead = 0xFC;
        }
        // For 0x20AC extra is 2: the lead is 0xE0 | 2 = 0xE2, then the loop writes 0x82 and 0xAC.
        // Surrogate values are not rejected; they take three bytes like their neighbours.
        buffer[n++] = static_cast<std::uint8_t>(lead | (codePoint >> (6 * extra)));
        for (std::uint32_t i = extra; i > 0; --i)
            buffer[n++] = static_cast<std::uint8_t>(0x80u | ((codePoint >> (6 * (i - 1))) & 0x3Fu));
    }
    buffer[n] = 0;
    if (length != nullptr) *length = n;
}

bool writeout_preparse_cache_for_debugging(const char* path) {
    if (path == nullptr || ParseStruct == nullptr) return false;
    // The mode given to open applies only to a file it creates, so fchmod sets it on one that
    // already existed.
    const int fd = ::open(path, O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
        DebugInLogFile("writeout_preparse_cache_for_debugging(): fopen() failed\n", 50);
        return false;
    }
    ::fchmod(fd, 0600);
    bool ok = true;
    for (const DataBuffer* d = PreparseChunkList(); d != nullptr && ok; d = d->Next)
        ok = WriteAllBytes(fd, d->Data, d->HeapAktLen);
    // A write error may surface only at close, so its result counts too.
    if (::close(fd) != 0) ok = false;
    if (!ok) LogF(10, "writeout_preparse_cache_for_debugging(): writing %s failed", path);
    return ok;
}

ChunkEditor::ChunkEditor(DataBuffer** head) : link_(head), current_(head != nullptr ? *head : nullptr) {}

// Finish clears copy_, so the loop runs at most once. Without it the copy would never be linked
// into the list and its edits would be lost.
ChunkEditor::~ChunkEditor() {
    // A walk that stops early keeps every chunk: the copy under way is finished.
    while (copy_ != nullptr) Finish();
}

bool ChunkEditor::Refused() {
    if (!refusalLogged_)
        DebugInLogFile("Pre-parse edit: no memory (or the memory ceiling) for a chunk, the edit is not made", 10);
    refusalLogged_ = true;
    return false;
}

// The copy is not in the list yet, so a local pointer serves as the link GrowChunk updates; copy_
// takes it over only on success.
bool ChunkEditor::Reserve(std::uint64_t needed) {
    if (needed <= copy_->HeapLen) return true;
    DataBuffer* copy = copy_;
    if (!GrowChunk(&copy, needed)) return false;
    copy_ = copy;
    return true;
}

bool ChunkEditor::Replace(std::uint32_t from, std::uint32_t to, std::string_view bytes) {
    if (current_ == nullptr) return false;
    const std::uint32_t length = current_->HeapAktLen;
    if (to > length) to = length;
    // Starting exactly at copied_ is allowed, so edits may touch. The test follows the clamping of
    // to, so an insertion beyond the chunk's end is refused, not appended.
    if (from > to || from < copied_) {
        LogF(10, "Pre-parse edit out of order at %u (already up to %u): not made", from, copied_);
        return false;
    }
    // copied_ stays 0 here: a copy begun later takes these changed bytes over as input.
    if (copy_ == nullptr && bytes.size() == to - from) {
        if (!bytes.empty()) std::memcpy(current_->Data + from, bytes.data(), bytes.size());
        return true;
    }
    // Room for the copy so far, the bytes before the edit, the edit and the
    // rest of the chunk: the copy can then always take the rest.
    const std::uint64_t needed = (copy_ != nullptr ? copy_->HeapAktLen : 0) + (from - copied_) + bytes.size() +
                                 (length - to);
    if (copy_ == nullptr) {
        // The copy replaces the chunk: only what it holds beyond the chunk
        // counts against the ceiling.
        auto allowed = [&](std::uint64_t capacity) {
            return capacity <= UINT32_MAX - 8 &&
                   (capacity <= current_->HeapLen || WithinCeiling(capacity - current_->HeapLen));
        };
        // Replacing bytes 10 to 12 of a 100-byte chunk by five bytes needs 0 + 10 + 5 + 88 = 103,
        // and the copy gets 103 + 12 + 256 = 371.
        std::uint64_t capacity = needed + needed / 8 + 256;
        if (!allowed(capacity)) capacity = needed;
        if (allowed(capacity)) copy_ = NewPreparseChunk(static_cast<std::uint32_t>(capacity));
        if (copy_ == nullptr) return Refused();
        // Kind is taken over here and Next in Finish; the other fields, such as ReadIndex, keep
        // what the new chunk was built with.
        copy_->Kind = current_->Kind;
    } else if (!Reserve(needed)) {
        return Refused();
    }
    // Taken after Reserve, which may have moved the copy.
    std::uint8_t* out = copy_->Data + copy_->HeapAktLen;
    std::memcpy(out, current_->Data + copied_, from - copied_);
    out += from - copied_;
    if (!bytes.empty()) std::memcpy(out, bytes.data(), bytes.size());
    copy_->HeapAktLen += static_cast<std::uint32_t>((from - copied_) + bytes.size());
    // The replaced bytes are skipped. In the example above the copy holds 15 bytes and copied_ is
    // 12, so Finish adds the remaining 88.
    copied_ = to;
    return true;
}

DataBuffer* ChunkEditor::Finish() {
    if (current_ == nullptr) return nullptr;
    DataBuffer* done = current_;
    if (copy_ != nullptr) {
        const std::uint32_t rest = current_->HeapAktLen - copied_;
        // No capacity test is needed, because every Replace that made or extended the copy
        // reserved room for this rest.
        std::memcpy(copy_->Data + copy_->HeapAktLen, current_->Data + copied_, rest);
        copy_->HeapAktLen += rest;
        copy_->Next = current_->Next;
        *link_ = copy_;
        // The list already points to the copy. Pointers to the old chunk taken from chunk() end
        // here; callers go on with the returned one.
        ts_free(current_);
        done = copy_;
        copy_ = nullptr;
    }
    copied_ = 0;
    // The link lies inside the finished chunk, so that chunk must not move or be freed while the
    // walk goes on.
    link_ = &done->Next;
    current_ = done->Next;
    return done;
}

void ChunkEditor::CutFinishedTail(DataBuffer* finished, std::uint32_t n) {
    if (finished == nullptr) return;
    // Cutting more than the chunk holds empties it; the chunk stays in the list and nothing is
    // taken from an earlier one.
    finished->HeapAktLen = n < finished->HeapAktLen ? finished->HeapAktLen - n : 0;
}

}  // namespace qor
