// The lowest level of the input: the pre-parse cache, the input file and
// standard input, with the handling of read errors.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "io/input_reader.h"
#include "io/io_fields.h"
#include "startup/data_buffer.h"
#include "startup/log.h"
#include "startup/platform.h"
#include "startup/state_records.h"
#include "startup/tracked_memory.h"

namespace qor {

namespace {

bool g_inputFailed = false;
bool g_chunkListDumped = false;

void RecordInputFailure(int error) {
    LogF(10, "Read error on the job input, errno %d (%s): the input ends here", error, std::strerror(error));
    g_inputFailed = true;
}

// Standard input is read through its stream, one call per byte.
std::int32_t ReadStandardInput(std::uint8_t* buffer, std::uint32_t count) {
    std::uint32_t got = 0;
    while (got < count) {
        const int c = getc_unlocked(stdin);
        if (c != EOF) {
            buffer[got++] = static_cast<std::uint8_t>(c);
            continue;
        }
        if (std::ferror(stdin)) {
            const int error = errno;
            std::clearerr(stdin);
            if (error == EINTR) continue;
            RecordInputFailure(error);
            return got > 0 ? static_cast<std::int32_t>(got) : -1;
        }
        break;  // end of the input
    }
    return static_cast<std::int32_t>(got);
}

std::int32_t ReadDescriptor(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    if (handle == kStdHandle) return ReadStandardInput(buffer, count);
    if (handle < 0) return 0;
    for (;;) {
        const ssize_t r = ::read(handle, buffer, count);
        if (r >= 0) return static_cast<std::int32_t>(r);
        if (errno == EINTR) continue;
        RecordInputFailure(errno);
        return -1;
    }
}

}  // namespace

bool InputReadFailed() { return g_inputFailed; }

void ExitIfInputFailed() {
    if (g_inputFailed) ExitProcess(kExitJobFailed);
}

void ResetInputFailureForTests() { g_inputFailed = false; }

std::int32_t readSomeDataFromInput(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    ParseStructRec& ps = *ParseStruct;
    if (ps.PreparseChunkList == nullptr) {
        if (ps.inputCompletelyInMem) return 0;
        return ReadDescriptor(handle, buffer, count);
    }
    if (Commands->LogMode > 101 && !g_chunkListDumped) {
        g_chunkListDumped = true;
        dump_chunk_list(ps.PreparseChunkList);
    }
    // A chunk's data length is HeapAktLen, its read position ReadIndex.
    std::uint32_t served = 0;
    while (served < count && ps.PreparseChunkList != nullptr) {
        DataBuffer* chunk = ps.PreparseChunkList;
        const std::uint32_t left = chunk->HeapAktLen > chunk->ReadIndex ? chunk->HeapAktLen - chunk->ReadIndex : 0;
        const std::uint32_t n = left < count - served ? left : count - served;
        if (n > 0) {
            std::memcpy(buffer + served, chunk->Data + chunk->ReadIndex, n);
            chunk->ReadIndex += n;
            served += n;
        }
        if (chunk->ReadIndex >= chunk->HeapAktLen) {
            ps.PreparseChunkList = chunk->Next;
            ts_free(chunk);
        }
    }
    if (served < count && !ps.inputCompletelyInMem) {
        const std::int32_t r = ReadDescriptor(handle, buffer + served, count - served);
        if (r > 0) served += static_cast<std::uint32_t>(r);
        if (r < 0 && served == 0) return r;
    }
    return static_cast<std::int32_t>(served);
}

void dump_chunk_list(const DataBuffer* chain) {
    if (Commands == nullptr || Commands->LogMode < 102) return;
    if (chain == nullptr) {
        DebugInLogFile("  empty", 102);
        return;
    }
    for (const DataBuffer* d = chain; d != nullptr; d = d->Next)
        LogF(102, "  HeapLen = %u (0x%08x), HeapAktLen = %u (0x%08x)", d->HeapLen, d->HeapLen, d->HeapAktLen,
             d->HeapAktLen);
}

}  // namespace qor
