// The first stage of the input: the pre-parse cache, the input file (read, or
// seen through a private mapping for a job held whole) and standard input.
// Its read-ahead and pre-parse cache last the cycle, the mapping one run of
// the road; the guard against a file cut shorter under its mapping stays
// installed for the process.
#pragma once

#include <signal.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "base/counted_state.h"
#include "io/file_window.h"
#include "io/input_pipeline.h"

namespace qor {

struct DataBuffer;

// The pre-parse cache: the input the pre-parser read into chunks
// (pcl/preparser.cpp), which the source serves the job from before it reads
// the input on. The pre-parser builds it and edits its chain in place through
// its head; it lasts the cycle.
struct PreparseCache {
    DataBuffer* PreparseChunkList = nullptr;
    std::uint8_t inputCompletelyInMem = 0;  // the cache holds the whole input: nothing is read behind it
};
// The road's cache.
DataBuffer* PreparseChunkList();
void SetPreparseChunkList(DataBuffer* chain);
DataBuffer** PreparseChunkListHead();
std::uint8_t InputCompletelyInMemory();
void SetInputCompletelyInMemory(std::uint8_t v);

// Input bytes read ahead in one large read and handed out from here, so that
// small blocks and single bytes cost no system call each. Only the bytes from
// InputAheadPos to InputAheadLen are ever read, and a read fills them first:
// the buffer is not cleared when a cycle makes it (64 KB at every cycle).
struct ReadAhead {
    std::uint8_t InputAhead[65536];
    std::uint32_t InputAheadPos = 0;
    std::uint32_t InputAheadLen = 0;
};

class SourceStage final : public InputStage {
    friend class InputStage;

public:
    // A file cut shorter while it is mapped makes a read of its lost pages
    // raise SIGBUS. The guard (io/raw_input.cpp) puts zero pages in their
    // place, so the job runs to its end, and the loss is reported as a read
    // error. The signal handler reads only these atomics, at the fixed place
    // of the road's source. The guarded mappings: the input file's, and the
    // held job's temporary file's (whose pages no one may read before they
    // are written). It outlives Reset: the handler stays installed.
    enum GuardedMapping { kGuardedInput = 0, kGuardedSpill = 1, kGuardedMappings = 2 };
    struct BusGuard {
        std::atomic<std::uintptr_t> start[kGuardedMappings] = {0, 0};
        std::atomic<std::uintptr_t> end[kGuardedMappings] = {0, 0};
        std::atomic<std::uintptr_t> pageSize{4096};
        std::atomic<bool> bytesLost[kGuardedMappings] = {false, false};
        struct sigaction previousAction {};
        bool installed = false;
    };
    BusGuard& Bus() { return bus_; }

    SourceStage() = default;
    ~SourceStage() override;

    // Up to count raw bytes of the descriptor, from the pre-parse cache first;
    // 0 at the end, negative on a read error (logged, see InputReadFailed).
    std::int32_t Read(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);
    // Count bytes straight off the read-ahead when it holds them all; false,
    // with nothing done, in any other case.
    bool TakeReadAhead(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);
    // See MapInputBytes, MappedFileBytes, SyncMappedInputPosition and
    // NoteInputPositioned (io/input_reader.h).
    std::span<std::uint8_t> MapBytes(std::int32_t handle, std::uint32_t capacity);
    const std::uint8_t* MappedFileBytes(const std::uint8_t* at, std::uint32_t n);
    void SyncPosition(std::int32_t handle);
    void NotePositioned() { endedFd_ = -1; }
    // The read-ahead lasts the cycle, as the input it holds does: it is made
    // and freed with the cycle's records (MakeRecordStageStates) and weighs
    // on the heap count as its place in them did. Reset leaves it.
    ReadAhead& Ahead() { return *ahead_; }
    CountedState<ReadAhead>& AheadState() { return ahead_; }
    // The pre-parse cache lasts the cycle likewise (the pre-parser may fill
    // it before the job's input is read), made and freed with the records.
    PreparseCache& Cache() { return *cache_; }
    CountedState<PreparseCache>& CacheState() { return cache_; }
    // The mapping released (a lost page of it noted as a read error), the end
    // of the input forgotten.
    void Reset() override;

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    // The input file mapped privately: views of it are handed out in place of
    // copies, and the descriptor's position is moved on only when it is used
    // again (positionOwed).
    struct Mapping {
        std::int32_t fd = -1;
        bool tried = false;
        std::uint8_t* base = nullptr;
        std::size_t length = 0;
        std::uint64_t position = 0;
        bool positionOwed = false;
        // Views that nothing wrote are read through this window, filled from a
        // descriptor of its own (the input may be closed before the last view
        // is read).
        std::int32_t readFd = -1;
        FileWindow window;
    };

    bool MapFile(std::int32_t handle);
    void ReleaseMapping(bool noteLostBytes);
    std::int32_t ReadFile(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);
    std::int32_t ReadToEnd(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);
    std::int32_t ReadDescriptor(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);

    BusGuard bus_;
    Mapping mapping_;
    CountedState<ReadAhead> ahead_;
    CountedState<PreparseCache> cache_;
    // The descriptor whose read found the input's end (-1: none): later reads
    // of it give nothing without asking the system again, until the input is
    // positioned anew.
    std::int32_t endedFd_ = -1;
    bool chunkListDumped_ = false;
};

}  // namespace qor
