// The lowest level of the input: the pre-parse cache, the input file and
// standard input, with the handling of read errors.
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/tracked_memory.h"
#include "io/input_reader.h"
#include "io/io_fields.h"

namespace qor {

namespace {

bool g_inputFailed = false;
bool g_chunkListDumped = false;

void RecordInputFailure(int error) {
    LogF(10, "Read error on the job input, errno %d (%s): the input ends here", error, std::strerror(error));
    g_inputFailed = true;
}

std::int32_t ReadFile(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    for (;;) {
        const ssize_t r = ::read(handle, buffer, count);
        if (r >= 0) return static_cast<std::int32_t>(r);
        if (errno == EINTR) continue;
        RecordInputFailure(errno);
        return -1;
    }
}

// The input (a file or standard input) is read ahead in large pieces: only
// the reader consumes it, so the bytes and their order are the same, with far
// fewer system calls. A read of standard input returns what has arrived, so
// byte mode still ends its calls exactly behind a UEL.
std::int32_t ReadDescriptor(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    if (handle == kStdHandle) handle = STDIN_FILENO;
    if (handle < 0) return 0;
    IoParseFields& ps = IoParse();
    if (ps.InputAheadPos >= ps.InputAheadLen) {
        if (count >= sizeof ps.InputAhead) return ReadFile(handle, buffer, count);
        const std::int32_t r = ReadFile(handle, ps.InputAhead, sizeof ps.InputAhead);
        if (r <= 0) return r;
        ps.InputAheadPos = 0;
        ps.InputAheadLen = static_cast<std::uint32_t>(r);
    }
    if (count == 1) {
        buffer[0] = ps.InputAhead[ps.InputAheadPos++];
        return 1;
    }
    // Whole blocks of a file, as a direct read would give them; from standard
    // input what has arrived.
    const bool stream = handle == STDIN_FILENO;
    std::uint32_t got = 0;
    while (got < count) {
        if (stream && got > 0 && ps.InputAheadPos >= ps.InputAheadLen) break;
        if (ps.InputAheadPos >= ps.InputAheadLen) {
            const std::int32_t r = ReadFile(handle, ps.InputAhead, sizeof ps.InputAhead);
            if (r <= 0) break;
            ps.InputAheadPos = 0;
            ps.InputAheadLen = static_cast<std::uint32_t>(r);
        }
        const std::uint32_t left = ps.InputAheadLen - ps.InputAheadPos;
        const std::uint32_t n = count - got < left ? count - got : left;
        std::memcpy(buffer + got, ps.InputAhead + ps.InputAheadPos, n);
        ps.InputAheadPos += n;
        got += n;
    }
    return static_cast<std::int32_t>(got);
}

}  // namespace

bool InputReadFailed() { return g_inputFailed; }

bool InputHasReadAhead() { return IoParse().InputAheadPos < IoParse().InputAheadLen; }

void ExitIfInputFailed() {
    if (g_inputFailed) ExitProcess(kExitJobFailed);
}

void ResetInputFailureForTests() { g_inputFailed = false; }

std::int32_t readSomeDataFromInput(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count) {
    if (buffer == nullptr || count == 0) return 0;
    IoParseFields& ps = IoParse();
    if (ps.PreparseChunkList == nullptr) {
        if (ps.inputCompletelyInMem) return 0;
        return ReadDescriptor(handle, buffer, count);
    }
    if (LogMode() > 101 && !g_chunkListDumped) {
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
