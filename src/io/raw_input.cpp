// The lowest level of the input: the pre-parse cache, the input file and
// standard input, with the handling of read errors; and the input file seen
// through a mapping, for a job held whole.
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "io/file_window.h"
#include "io/held_spill.h"
#include "io/input_reader.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"
#include "io/input_source.h"
#include "io/io_fields.h"

namespace qor {

namespace {

// The failure flag of the current input. It stays set once raised, until BeginInputOfCycle clears
// it.
bool& InputFailed() { return JobInputStages().readFailed; }

// Logs each failure but tells the operator only of the first, which is why the flag is set last.
void RecordInputFailure(int error) {
    LogF(10, "Read error on the job input, errno %d (%s): the input ends here", error, std::strerror(error));
    if (!InputFailed())
        OperatorError("reading the job input %s failed: %s; the job fails (exit code %d)",
                      Commands != nullptr ? InputFileName().c_str() : "", std::strerror(error), kExitJobFailed);
    InputFailed() = true;
}

using GuardedMapping = SourceStage::GuardedMapping;
constexpr GuardedMapping kGuardedInput = SourceStage::kGuardedInput;
constexpr GuardedMapping kGuardedSpill = SourceStage::kGuardedSpill;
constexpr int kGuardedMappings = SourceStage::kGuardedMappings;

// The one guard the signal handler reads, whichever source maps a file: the
// road's source's.
SourceStage::BusGuard& Guard() { return JobInputStages().source.Bus(); }

// Reading a mapped page that lies behind the end of a file cut shorter raises SIGBUS. The handler
// puts zero-filled private pages over the rest of the mapping, and the interrupted access then
// succeeds when it is repeated. With 4096-byte pages, a mapping up to 0x15000 and a fault at
// 0x12345, the pages from 0x12000 to 0x15000 are replaced.
void OnBusError(int signal, siginfo_t* info, void*) {
    const auto at = reinterpret_cast<std::uintptr_t>(info->si_addr);
    for (int m = 0; m < kGuardedMappings; ++m) {
        const std::uintptr_t start = Guard().start[m].load();
        const std::uintptr_t end = Guard().end[m].load();
        // A start of 0 marks an unused slot.
        if (start == 0 || at < start || at >= end) continue;
        // Rounds down to the page's start; the mask needs a page size that is a power of two.
        const std::uintptr_t page = at & ~(Guard().pageSize.load() - 1);
        if (::mmap(reinterpret_cast<void*>(page), end - page, PROT_READ | PROT_WRITE,
                   MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0) != MAP_FAILED) {
            // Only a flag is set here, since logging is not allowed in a signal handler;
            // NoteLostInputBytes reports it later.
            Guard().bytesLost[m].store(true);
            return;
        }
        break;
    }
    // Not a lost page of the input: what was there before handles it, when
    // the access is made again or, for a signal sent, at once.
    ::sigaction(SIGBUS, &Guard().previousAction, nullptr);
    // Lets the next mapping install the handler again.
    Guard().installed = false;
    // A code of 0 or less means that a process sent the signal. No faulting access will repeat it
    // then, so it is raised again for the restored action.
    if (info->si_code <= 0) ::raise(signal);
}

// Must not install twice: previousAction would then hold OnBusError itself, and handing a foreign
// fault back to it would loop without end.
void InstallBusGuard() {
    if (Guard().installed) return;
    struct sigaction action {};
    action.sa_sigaction = &OnBusError;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    Guard().installed = ::sigaction(SIGBUS, &action, &Guard().previousAction) == 0;
}

// Turns the flags left by the signal handler, or by a short window read, into log entries and a
// failed input. The exchange clears each flag, so a loss is reported once.
void NoteLostInputBytes() {
    if (Guard().bytesLost[kGuardedInput].exchange(false)) {
        DebugInLogFile("Read error on the job input: the input file was cut shorter while it was read; "
                       "its lost bytes were read as zeros",
                       10);
        InputFailed() = true;
    }
    if (Guard().bytesLost[kGuardedSpill].exchange(false)) {
        DebugInLogFile("Read error on the held job: bytes of its temporary file were read as zeros", 10);
        InputFailed() = true;
    }
}

}  // namespace

// Releases without reporting: bytes lost up to here are not turned into a failure.
SourceStage::~SourceStage() { ReleaseMapping(false); }

void SourceStage::Reset() {
    ReleaseMapping(true);
    chunkListDumped_ = false;
    InputStage::Reset();
}

// Maps the whole file as it is now; later growth is not covered. tried and fd are set before
// anything can fail, so MapBytes does not attempt the same descriptor again after a failure.
bool SourceStage::MapFile(std::int32_t handle) {
    mapping_.tried = true;
    mapping_.fd = handle;
    struct stat st {};
    // Pipes, terminals and empty files cannot be served by a mapping and stay with the reading
    // path.
    if (::fstat(handle, &st) != 0 || !S_ISREG(st.st_mode) || st.st_size <= 0 ||
        static_cast<std::uint64_t>(st.st_size) > SIZE_MAX)
        return false;
    const auto length = static_cast<std::size_t>(st.st_size);
    // Private and writable: a caller may change bytes in a view, and the changes stay in this
    // process and never reach the file.
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE, handle, 0);
    if (base == MAP_FAILED) return false;
    mapping_.base = static_cast<std::uint8_t*>(base);
    mapping_.length = length;
    // The duplicate stays usable for MappedFileBytes even if the handle is closed. If it cannot be
    // made, the views still work and only MappedFileBytes declines.
    mapping_.readFd = ::fcntl(handle, F_DUPFD_CLOEXEC, 0);
    const long page = ::sysconf(_SC_PAGESIZE);
    if (page > 0) Guard().pageSize.store(static_cast<std::uintptr_t>(page));
    // The range is entered before a view is handed out. While end is still 0 the handler matches
    // no address, so a half-entered range does no harm.
    Guard().start[kGuardedInput].store(reinterpret_cast<std::uintptr_t>(base));
    Guard().end[kGuardedInput].store(reinterpret_cast<std::uintptr_t>(base) + length);
    InstallBusGuard();
    return true;
}

// Gives up the mapping and all views into it. A position still owed to the descriptor is dropped,
// so whoever wants to read on from there must call SyncPosition first.
void SourceStage::ReleaseMapping(bool noteLostBytes) {
    if (mapping_.base != nullptr) {
        // The range is withdrawn before munmap; otherwise the handler could lay zero pages over
        // addresses that by then belong to something else.
        Guard().start[kGuardedInput].store(0);
        Guard().end[kGuardedInput].store(0);
        ::munmap(mapping_.base, mapping_.length);
    }
    if (mapping_.readFd >= 0) ::close(mapping_.readFd);
    if (noteLostBytes && ParseStruct != nullptr) NoteLostInputBytes();
    mapping_ = Mapping{};
    // The input is about to be closed: a new one may get its descriptor.
    NotePositioned();
}

// One read at the logical position: views advance that position without moving the descriptor, so
// it is put right first. Returns 0 at the end and -1 after a recorded failure; an interrupted read
// is repeated.
std::int32_t SourceStage::ReadFile(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    SyncPosition(handle);
    for (;;) {
        const ssize_t r = ::read(handle, buffer, count);
        if (r >= 0) return static_cast<std::int32_t>(r);
        if (errno == EINTR) continue;
        RecordInputFailure(errno);
        return -1;
    }
}

// ReadFile, remembering where the input ended: an emulation asks again for
// every command it still holds after the end, and each ask would be a system
// call that finds nothing.
std::int32_t SourceStage::ReadToEnd(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    // A view handed out since moves the position; the read puts it right.
    if (endedFd_ == handle && !(mapping_.positionOwed && mapping_.fd == handle)) return 0;
    const std::int32_t r = ReadFile(handle, buffer, count);
    // Only a true end is remembered; after an error the next call reads again.
    if (r == 0) endedFd_ = handle;
    return r;
}

// The input (a file or standard input) is read ahead in large pieces: only
// the reader consumes it, so the bytes and their order are the same, with far
// fewer system calls. A read of standard input returns what has arrived, so
// byte mode still ends its calls exactly behind a UEL.
std::int32_t SourceStage::ReadDescriptor(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    if (handle == kStdHandle) handle = STDIN_FILENO;
    if (handle < 0) return 0;
    ReadAhead& a = *ahead_;
    if (a.InputAheadPos >= a.InputAheadLen) {
        // With nothing read ahead, a request at least as large as the buffer goes straight to the
        // caller's memory and saves a copy. This is a single read, so it may return less than
        // count.
        if (count >= sizeof a.InputAhead) return ReadToEnd(handle, buffer, count);
        const std::int32_t r = ReadToEnd(handle, a.InputAhead, sizeof a.InputAhead);
        if (r <= 0) return r;
        a.InputAheadPos = 0;
        a.InputAheadLen = static_cast<std::uint32_t>(r);
    }
    // Short way for callers that read byte by byte; the refill above has made sure that a byte is
    // there.
    if (count == 1) {
        buffer[0] = a.InputAhead[a.InputAheadPos++];
        return 1;
    }
    // Whole blocks of a file, as a direct read would give them; from standard
    // input what has arrived.
    const bool stream = handle == STDIN_FILENO;
    std::uint32_t got = 0;
    // With 10 bytes left and 100 wanted, a file gives the 10, refills and adds 90, whereas
    // standard input returns the 10 rather than wait for more.
    while (got < count) {
        if (stream && got > 0 && a.InputAheadPos >= a.InputAheadLen) break;
        if (a.InputAheadPos >= a.InputAheadLen) {
            const std::int32_t r = ReadToEnd(handle, a.InputAhead, sizeof a.InputAhead);
            // Bytes already copied are returned even if this read failed; RecordInputFailure has
            // noted the error by then.
            if (r <= 0) break;
            a.InputAheadPos = 0;
            a.InputAheadLen = static_cast<std::uint32_t>(r);
        }
        const std::uint32_t left = a.InputAheadLen - a.InputAheadPos;
        const std::uint32_t n = count - got < left ? count - got : left;
        std::memcpy(buffer + got, a.InputAhead + a.InputAheadPos, n);
        a.InputAheadPos += n;
        got += n;
    }
    return static_cast<std::int32_t>(got);
}

// Hands out the next capacity bytes as a view into the mapping, without copying. The result has
// exactly that size or is empty, and empty means that the caller has to read instead. The
// descriptor is not moved; positionOwed notes that it lags behind.
std::span<std::uint8_t> SourceStage::MapBytes(std::int32_t handle, std::uint32_t capacity) {
    if (handle < 0 || capacity == 0 || ParseStruct == nullptr) return {};
    // A handle whose mapping failed before passes this test and ends at the null base below.
    if (!mapping_.tried || mapping_.fd != handle) {
        ReleaseMapping(true);
        if (!MapFile(handle)) return {};
    }
    if (mapping_.base == nullptr) return {};
    ReadAhead& a = *ahead_;
    // When nothing is owed, the descriptor holds the true position, except that it stands behind
    // the bytes read ahead. At 65536 with 1000 bytes unread, the view starts at 64536 and the
    // buffer is marked as used up.
    if (!mapping_.positionOwed) {
        const off_t at = ::lseek(handle, 0, SEEK_CUR);
        const std::uint32_t ahead = a.InputAheadLen > a.InputAheadPos ? a.InputAheadLen - a.InputAheadPos : 0;
        // Input that cannot be positioned is refused before the read-ahead is given up.
        if (at < 0 || static_cast<std::uint64_t>(at) < ahead) return {};
        // Bytes read ahead are the file's next bytes: the view takes their place.
        mapping_.position = static_cast<std::uint64_t>(at) - ahead;
        a.InputAheadPos = a.InputAheadLen;
        // Without read-ahead the descriptor already stands at this position, so nothing is owed
        // yet.
        mapping_.positionOwed = ahead != 0;
    }
    // The minimum keeps the subtraction from wrapping when the position lies behind the mapping.
    // With a length of 100000, position 98304 and capacity 4096, only 1696 bytes remain, so the
    // block is left to ReadFile.
    if (mapping_.length - std::min<std::uint64_t>(mapping_.position, mapping_.length) < capacity) {
        // A short last block, and what the file gained since it was mapped,
        // are read as usual.
        SyncPosition(handle);
        return {};
    }
    std::uint8_t* view = mapping_.base + mapping_.position;
    mapping_.position += capacity;
    mapping_.positionOwed = true;
    return {view, capacity};
}

// Moves the descriptor to where the views have got to. It does nothing for another handle or when
// the two already agree, so it can be called before each read.
void SourceStage::SyncPosition(std::int32_t handle) {
    if (!mapping_.positionOwed || handle != mapping_.fd) return;
    // Cleared before the seek, so a failing seek is recorded once and not tried at each later
    // read.
    mapping_.positionOwed = false;
    NotePositioned();
    if (::lseek(handle, static_cast<off_t>(mapping_.position), SEEK_SET) < 0) RecordInputFailure(errno);
}

// Fetches bytes of a view again from the file through the window, without touching the mapped
// pages. Null means that the address is not in the mapping or the request does not fit the window,
// and the caller must take the bytes elsewhere.
const std::uint8_t* SourceStage::MappedFileBytes(const std::uint8_t* at, std::uint32_t n) {
    if (mapping_.base == nullptr || mapping_.readFd < 0 || at < mapping_.base || n == 0 || n > FileWindow::kSize)
        return nullptr;
    const auto offset = static_cast<std::uint64_t>(at - mapping_.base);
    // Compared by subtraction, as offset + n could overflow.
    if (offset > mapping_.length || n > mapping_.length - offset) return nullptr;
    int failure = 0;
    const std::uint8_t* bytes = mapping_.window.Read(mapping_.readFd, offset, n, mapping_.length, failure);
    // A positive failure is an errno; a negative one means that the file ended early, and is
    // flagged just as the signal handler would do it.
    if (failure > 0) RecordInputFailure(failure);
    else if (failure < 0) Guard().bytesLost[kGuardedInput].store(true);  // cut shorter: read as the mapping would show it
    return bytes;
}

// Serves the pre-parse chunks first and then the descriptor, so bytes looked at beforehand come
// back in their order. A request may span several chunks and go on into the descriptor within one
// call.
std::int32_t SourceStage::Read(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    PreparseCache& cache = *cache_;
    if (cache.PreparseChunkList == nullptr) {
        // The chunks were the whole input, so an empty list is its end and the descriptor is not
        // asked.
        if (cache.inputCompletelyInMem) return 0;
        return ReadDescriptor(handle, buffer, count);
    }
    if (LogMode() > 101 && !chunkListDumped_) {
        chunkListDumped_ = true;
        dump_chunk_list(cache.PreparseChunkList);
    }
    // A chunk's data length is HeapAktLen, its read position ReadIndex.
    std::uint32_t served = 0;
    while (served < count && cache.PreparseChunkList != nullptr) {
        DataBuffer* chunk = cache.PreparseChunkList;
        // Guards against a read position behind the data length, where the unsigned difference
        // would wrap.
        const std::uint32_t left = chunk->HeapAktLen > chunk->ReadIndex ? chunk->HeapAktLen - chunk->ReadIndex : 0;
        const std::uint32_t n = left < count - served ? left : count - served;
        if (n > 0) {
            std::memcpy(buffer + served, chunk->Data + chunk->ReadIndex, n);
            chunk->ReadIndex += n;
            served += n;
        }
        // A used-up chunk is unlinked and freed at once, an empty one too, so no pointer into its
        // data may be kept across a call.
        if (chunk->ReadIndex >= chunk->HeapAktLen) {
            cache.PreparseChunkList = chunk->Next;
            ts_free(chunk);
        }
    }
    if (served < count && !cache.inputCompletelyInMem) {
        const std::int32_t r = ReadDescriptor(handle, buffer + served, count - served);
        if (r > 0) served += static_cast<std::uint32_t>(r);
        // The error is returned only when nothing was served; otherwise the bytes count and the
        // failure shows through InputReadFailed.
        if (r < 0 && served == 0) return r;
    }
    return static_cast<std::int32_t>(served);
}

// Returns 0 for the end and for an error alike; InputReadFailed tells them apart.
std::size_t SourceStage::Produce(std::span<std::uint8_t> to) {
    const auto count = static_cast<std::uint32_t>(std::min<std::size_t>(to.size(), UINT32_MAX));
    const std::int32_t r = Read(InputHandle(), to.data(), count);
    return r > 0 ? static_cast<std::size_t>(r) : 0;
}

// Takes exactly count bytes from the read-ahead or none, without a system call. It declines while
// pre-parse chunks remain, because their bytes come before those read ahead.
bool SourceStage::TakeReadAhead(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    const PreparseCache& cache = *cache_;
    ReadAhead& a = *ahead_;
    if (buffer == nullptr || count == 0 || cache.PreparseChunkList != nullptr || cache.inputCompletelyInMem ||
        (handle < 0 && handle != kStdHandle) || a.InputAheadPos >= a.InputAheadLen ||
        a.InputAheadLen - a.InputAheadPos < count)
        return false;
    std::memcpy(buffer, a.InputAhead + a.InputAheadPos, count);
    a.InputAheadPos += count;
    return true;
}

DataBuffer* PreparseChunkList() { return JobInputStages().source.Cache().PreparseChunkList; }
void SetPreparseChunkList(DataBuffer* chain) { JobInputStages().source.Cache().PreparseChunkList = chain; }
// The address of the list head, through which a caller can relink the list; Read moves the same
// head on as it frees chunks.
DataBuffer** PreparseChunkListHead() { return &JobInputStages().source.Cache().PreparseChunkList; }
std::uint8_t InputCompletelyInMemory() { return JobInputStages().source.Cache().inputCompletelyInMem; }
void SetInputCompletelyInMemory(std::uint8_t v) { JobInputStages().source.Cache().inputCompletelyInMem = v; }

// Collects losses flagged by the signal handler first, so that zeros read through a mapping count
// as a failure too.
bool InputReadFailed() {
    NoteLostInputBytes();
    return InputFailed();
}

// Looks at the read-ahead buffer only; chunks in the pre-parse cache do not count.
bool InputHasReadAhead() {
    const ReadAhead& a = JobInputStages().source.Ahead();
    return a.InputAheadPos < a.InputAheadLen;
}

void ExitIfInputFailed() {
    if (InputReadFailed()) ExitProcess(kExitJobFailed);
}

std::span<std::uint8_t> MapInputBytes(std::int32_t handle, std::uint32_t capacity) {
    return JobInputStages().source.MapBytes(handle, capacity);
}

void SyncMappedInputPosition(std::int32_t handle) { JobInputStages().source.SyncPosition(handle); }

void NoteInputPositioned() { JobInputStages().source.NotePositioned(); }

// Losses are noted after the stages have ended, so that those flagged up to then are included.
void ReleaseInputMapping() {
    EndInputRoadStages();
    if (ParseStruct != nullptr) NoteLostInputBytes();
}

// The flag is cleared last, because releasing the old mapping may still raise it for the previous
// input.
void BeginInputOfCycle() {
    ReleaseInputMapping();
    InputFailed() = false;
}

const std::uint8_t* MappedFileBytes(const std::uint8_t* at, std::uint32_t n) {
    return JobInputStages().source.MappedFileBytes(at, n);
}

// For a chunk whose bytes equal the file's, tries the input file first, then the held job's
// temporary file, and falls back to the chunk's own memory. Other chunks are used from memory
// directly, as the files do not hold their content.
const std::uint8_t* HeldChunkBytes(const DataBuffer* chunk) {
    if (chunk->SameAsFile) {
        if (const std::uint8_t* bytes = MappedFileBytes(chunk->Data, chunk->HeapLen)) return bytes;
        if (const std::uint8_t* bytes = SpilledBytes(chunk->Data, chunk->HeapLen)) return bytes;
    }
    return chunk->Data;
}

// Enters the temporary file's mapping in its guard slot, or clears the slot when base is null.
// Start goes to 0 first and gets its value last, so the handler never pairs an old start with a
// new end.
void GuardHeldSpillMapping(const std::uint8_t* base, std::size_t length) {
    Guard().start[kGuardedSpill].store(0);
    Guard().end[kGuardedSpill].store(base != nullptr ? reinterpret_cast<std::uintptr_t>(base) + length : 0);
    Guard().start[kGuardedSpill].store(reinterpret_cast<std::uintptr_t>(base));
    if (base != nullptr) {
        const long page = ::sysconf(_SC_PAGESIZE);
        if (page > 0) Guard().pageSize.store(static_cast<std::uintptr_t>(page));
        InstallBusGuard();
    }
}

// Uses the same signs as MappedFileBytes: an errno fails the input at once, a short file only sets
// the flag that NoteLostInputBytes reports later, and 0 does nothing.
void NoteHeldSpillReadFailure(int failure) {
    if (failure > 0) {
        LogF(10, "Read error on the held job's temporary file, errno %d (%s)", failure, std::strerror(failure));
        InputFailed() = true;
    } else if (failure < 0) {
        Guard().bytesLost[kGuardedSpill].store(true);
    }
}

std::int32_t readSomeDataFromInput(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    return JobInputStages().source.Read(handle, buffer, count);
}

bool TakeReadAhead(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    return JobInputStages().source.TakeReadAhead(handle, buffer, count);
}

void dump_chunk_list(const DataBuffer* chain) {
    // The same threshold as in Read, where a level above 101 asks for the dump.
    if (Commands == nullptr || LogMode() < 102) return;
    if (chain == nullptr) {
        DebugInLogFile("  empty", 102);
        return;
    }
    for (const DataBuffer* d = chain; d != nullptr; d = d->Next)
        LogF(102, "  HeapLen = %u (0x%08x), HeapAktLen = %u (0x%08x)", d->HeapLen, d->HeapLen, d->HeapAktLen,
             d->HeapAktLen);
}

}  // namespace qor
