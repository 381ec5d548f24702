/*
 * Collects job output in a chain of write buffers and passes full ones on to ports and then to the
 * output file or standard output. AddOutString fills the chain, FlushWriteChain empties it, and
 * FinalWrite compresses, enciphers or, for plain file output, stages a buffer so that several go
 * out in one gathered write. Positions and the chain live in IoParse; staged and spare buffers,
 * the redirected file and a lasting failed flag live in the cycle's OutputSinkState. Once that
 * flag is set, writes to the output descriptor stop until it is cleared. Staged bytes precede
 * anything newer, so they are written before other bytes and before the descriptor is swapped or
 * closed.
 */
#include "io/output_sink.h"

#include <fcntl.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_helpers.h"
#include "base/globals.h"
#include "base/log.h"
#include "base/platform.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/ini_handler.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/output_sink_state.h"
#include "io/pcl_writer.h"
#include "io/port_records.h"

namespace qor {

namespace {

// Output up to this size is copied to the stack for the searches; longer output needs an
// allocation.
constexpr std::uint32_t kLocalSearchCopy = 2048;
// Must stay even: each input byte yields two enciphered bytes, and the block is written when the
// fill level equals this size exactly.
constexpr std::uint32_t kCipherBlock = 256;
constexpr std::uint32_t kHexLineBytes = 27;
// Room for one dump line: 27 bytes need 81 for the hex digits and blanks, 27 for the raw bytes and
// 2 for CR LF, which leaves 38 for the font commands and the transparent-data command. Raising
// kHexLineBytes means raising this too.
constexpr std::uint32_t kHexLineRoom = 148;
// Counts the first write as well, so a port gets at most four retries.
constexpr int kPortWriteAttempts = 5;

// Reached while a cycle's records exist: the sink's state is made before
// them and kept after them.
OutputSinkState& Sink() { return *OutputSinkOfCycle(); }

// Whether the output failed; false before any cycle.
bool Failed() {
    const OutputSinkState* sink = OutputSinkOfCycle();
    return sink != nullptr && sink->failed;
}

// Declared ahead because StoreInChain flushes when the last buffer is full.
void FlushWriteChain();

void ReportFailedWrite(int fd, std::size_t length) {
    // Saved before anything else runs, as the formatting calls may change errno.
    const int err = errno;
    char what[160];
    std::snprintf(what, sizeof what, "write of %zu bytes to descriptor %d failed, errno %d (%s)", length, fd, err,
                  std::strerror(err));
    RecordOutputFailure(what);
}

// After a failure nothing more reaches the descriptor, so the output ends at the fault instead of
// continuing behind a gap.
bool WriteToOutput(int fd, const void* bytes, std::size_t length) {
    if (Failed()) return false;
    if (WriteAllBytes(fd, bytes, length)) return true;
    ReportFailedWrite(fd, length);
    return false;
}

// Writes the staged buffers in the order they were staged, then recycles them. Does nothing before
// a cycle or with none staged, so callers may use it freely as a barrier before other output.
void WriteStagedBuffers() {
    OutputSinkState* sink = OutputSinkOfCycle();
    if (sink == nullptr || sink->staged.count == 0) return;
    StagedBuffers& staged = sink->staged;
    StagedBuffers& spare = sink->spare;
    // Large enough because StageCandidate writes the set out as soon as it holds kStagedBuffers.
    iovec parts[kStagedBuffers];
    std::size_t total = 0;
    for (int i = 0; i < staged.count; ++i) {
        parts[i] = {staged.buffers[i]->Data, staged.buffers[i]->HeapAktLen};
        total += staged.buffers[i]->HeapAktLen;
    }
    if (!sink->failed && !WriteAllParts(staged.fd, parts, staged.count)) ReportFailedWrite(staged.fd, total);
    // Runs after a failed or skipped write too: the buffers are owned here and must be kept as
    // spares or freed either way.
    for (int i = 0; i < staged.count; ++i) {
        if (spare.count < kStagedBuffers) {
            spare.buffers[spare.count++] = staged.buffers[i];
        } else {
            ts_free(staged.buffers[i]);
        }
    }
    staged.count = 0;
    staged.fd = -1;
}

void FreeSpareBuffers() {
    OutputSinkState* sink = OutputSinkOfCycle();
    if (sink == nullptr) return;
    while (sink->spare.count > 0) ts_free(sink->spare.buffers[--sink->spare.count]);
}

// Keeps the buffer being flushed for a later write of several; false when
// its bytes must be written now.
bool StageCandidate(int fd, const std::uint8_t* bytes, std::uint32_t length) {
    // Only the untouched buffer that FlushWriteChain is flushing qualifies, recognised by its
    // address and length. A hex dump has another address and is freed by FlushOneBuffer, so
    // staging it would leave a dangling pointer.
    OutputSinkState& sink = Sink();
    StagedBuffers& staged = sink.staged;
    DataBuffer* b = sink.stageCandidate;
    if (b == nullptr || bytes != b->Data || length != b->HeapAktLen || fd == STDOUT_FILENO || sink.failed)
        return false;
    // One gathered write serves one descriptor, so buffers for an earlier one go out first.
    if (staged.count > 0 && staged.fd != fd) WriteStagedBuffers();
    staged.fd = fd;
    staged.buffers[staged.count++] = b;
    // Ownership of the buffer passes to the staged list; FlushWriteChain reads this flag to know
    // that it must not free it.
    sink.candidateStaged = true;
    if (staged.count == kStagedBuffers) WriteStagedBuffers();
    return true;
}

// Compression, the marker and cipher, and the write, shared by the file and
// the standard output.
void FinalWrite(int fd, const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes == nullptr || Failed()) return;
    std::uint8_t* coded = nullptr;
    if (CodecParse().CompressionState != 0) {
        // DoEncode only reads the caller's block; it hands back a new one.
        std::uint8_t* block = const_cast<std::uint8_t*>(bytes);
        std::uint32_t count = length;
        // Only a result of 0 with a changed pointer counts as a coded block. From then on coded
        // owns it, and it is freed on the ways out below.
        if (DoEncode(&block, &count) == 0 && block != bytes) {
            coded = block;
            bytes = block;
            length = count;
        }
    }
    // Coding can leave no bytes to write; returning here also keeps the cipher marker from being
    // written ahead of no data.
    if (length == 0) {
        ts_free(coded);
        return;
    }
    if (fd == kNoHandle) {
        // Only the count: the job's content never goes into the log.
        LogF(10, "DoFinalWrite handle == -1: %u bytes not written", static_cast<unsigned>(length));
        ts_free(coded);
        return;
    }
    // Both flags are needed: with output encryption requested but no keys found, the bytes take
    // the plain path.
    const bool enciphered = CodecParse().EncryptOutput != 0 && CodecParse().EncryptionFoundKeys != 0;
    // Staging keeps the buffer itself, so it suits only bytes that leave unchanged: no cipher, no
    // compression and no coded block, which would be freed below.
    if (!enciphered && CodecParse().CompressionState == 0 && coded == nullptr && StageCandidate(fd, bytes, length))
        return;
    // Whatever else is written goes behind the buffers kept.
    WriteStagedBuffers();
    if (enciphered) {
        bool ok = true;
        // The flag outlives this call, so the three marker bytes stand in front of the first
        // enciphered buffer and are not repeated for the following ones.
        if (CodecParse().EncryptHeaderWritten == 0) {
            ok = WriteToOutput(fd, reinterpret_cast<const std::uint8_t*>("TSD"), 3);
            CodecParse().EncryptHeaderWritten = 1;
        }
        std::uint8_t block[kCipherBlock];
        std::uint32_t fill = 0;
        for (std::uint32_t i = 0; i < length && ok; ++i) {
            // One byte becomes a 16-bit value, stored high byte first, and EncryptState runs on
            // from byte to byte and from call to call; bytes must therefore pass here once and in
            // output order. An input of 300 bytes gives 600: two blocks of 256 and a rest of 88.
            const std::uint16_t w = QORencrypt(bytes[i], &CodecParse().EncryptState);
            block[fill++] = static_cast<std::uint8_t>(w >> 8);
            block[fill++] = static_cast<std::uint8_t>(w & 0xFF);
            if (fill == kCipherBlock) {
                ok = WriteToOutput(fd, block, fill);
                fill = 0;
            }
        }
        if (ok && fill > 0) WriteToOutput(fd, block, fill);
    } else {
        WriteToOutput(fd, bytes, length);
    }
    ts_free(coded);
}

// Prefers a spare buffer to a new allocation. May return null, which callers must test.
DataBuffer* NewWriteBuffer() {
    StagedBuffers& spare = Sink().spare;
    if (spare.count > 0) {
        // The reset clears the old link and fill level but also the data pointer, which is set
        // again to the bytes right behind the header in the same allocation. This works because
        // spares were themselves obtained here with kWriteBufferSize.
        DataBuffer* b = spare.buffers[--spare.count];
        *b = DataBuffer{};
        b->HeapLen = kWriteBufferSize;
        b->Data = reinterpret_cast<std::uint8_t*>(b + 1);
        return b;
    }
    DataBuffer* b = GetNewDataBuffer(kWriteBufferSize);
    // In the write chain HeapAktLen is the fill level and HeapLen the capacity, so a new buffer
    // must start at 0.
    if (b != nullptr) b->HeapAktLen = 0;
    return b;
}

// Discards what the chain still holds, so a caller that wants those bytes flushes first. Staged
// buffers are written before the spares are freed, because writing them adds to the spares.
void FreeWriteChain() {
    while (DataBuffer* b = IoParse().WriteBufferList) {
        IoParse().WriteBufferList = b->Next;
        ts_free(b);
    }
    IoParse().WriteBufferAkt = nullptr;
    WriteStagedBuffers();
    FreeSpareBuffers();
}

// A missing buffer counts as full. StoreInChain relies on this to notice that a flush could not
// provide a new one.
bool LastBufferFull() {
    const DataBuffer* last = IoParse().WriteBufferAkt;
    return last == nullptr || last->HeapAktLen >= last->HeapLen;
}

// Lost bytes leave a hole in the job, so the whole output is marked failed rather than continued.
void DropBytes(std::uint32_t count) {
    LogF(10, "AddOutString: no write buffer, %u bytes of output dropped", static_cast<unsigned>(count));
    RecordOutputFailure("a write buffer could not be allocated");
}

// Copies whole when the last buffer has room, otherwise piece by piece. With 4 bytes free, 10
// bytes are split: 4 fill the buffer, the flush starts a new one, and the other 6 go there.
void StoreInChain(const std::uint8_t* bytes, std::uint32_t length) {
    DataBuffer* last = IoParse().WriteBufferAkt;
    if (length >= 2 && last != nullptr && last->HeapLen - last->HeapAktLen >= length) {
        std::memcpy(last->Data + last->HeapAktLen, bytes, length);
        last->HeapAktLen += length;
        return;
    }
    std::uint32_t done = 0;
    while (done < length) {
        if (LastBufferFull()) {
            FlushWriteChain();
            // Still full after a flush means that no new buffer could be allocated; without this
            // test the loop would not end.
            if (LastBufferFull()) {
                DropBytes(length - done);
                return;
            }
        }
        last = IoParse().WriteBufferAkt;
        const std::uint32_t n = std::min(length - done, last->HeapLen - last->HeapAktLen);
        std::memcpy(last->Data + last->HeapAktLen, bytes + done, n);
        last->HeapAktLen += n;
        done += n;
    }
}

void LogNewFirstBuffer() { DebugInLogFile("  New Write Buffer generated!", 100); }

// Sends one flushed buffer to every destination of the output.
void FlushOneBuffer(DataBuffer* b) {
    // Taken before this buffer is counted, at the first flush with a copy number above 1, so it
    // holds the length reached up to then. A value already set is kept.
    if (IoParse().QOR_ActualCopyNumber > 1 && IoParse().QOR_FirstCopyLength == 0)
        IoParse().QOR_FirstCopyLength = IoParse().OutFileLength;
    if (b->HeapAktLen == 0) return;
    // Compares the length before this buffer, so the buffer that crosses the limit still goes out
    // whole. With a limit of 1000 and 900 counted, a buffer of 200 is written, the count becomes
    // 1100, and the next buffer is dropped.
    if (IoParse().OUTFILE_MAXLEN != 0 && IoParse().OutFileLength > IoParse().OUTFILE_MAXLEN) return;

    std::uint8_t* data = b->Data;
    std::uint32_t length = b->HeapAktLen;
    std::uint8_t* dump = nullptr;
    if (IoCommands().HEXOUTPUT != 0) {
        std::uint8_t* d = data;
        const std::uint32_t n = HexEmulation(&d, length);
        // A changed pointer means a new block that is owned here and freed at the end; an
        // unchanged one means that no dump was made and the original bytes are used.
        if (d != data) {
            dump = d;
            data = d;
            length = n;
        }
    }
    // PrintDataToPorts takes a signed length, hence the cap.
    const auto portLength = static_cast<std::int32_t>(std::min<std::uint32_t>(length, 0x7FFFFFFF));
    // The ports get the bytes before compression and cipher, which FinalWrite applies, and also
    // when DONOTPRINTDATASTREAM or NOPRINTING holds back the output itself.
    PrintDataToPorts(data, portLength, OUTARCHIVE);
    PrintDataToPorts(data, portLength, OUTPORT);
    PrintDataToPorts(data, portLength, DEBUG_OUTDATA);

    // Says that there was a destination, not that the write succeeded; a failed write shows in the
    // sink's failed flag.
    bool wrote = false;
    // 1 keeps the data stream out of the output; 2, which the job driver sets
    // once the input is spent, lets what the job end writes reach it.
    if (IoParse().DONOTPRINTDATASTREAM != 1) {
        if (OutputHandle() != kStdHandle) {
            DoFinalWrite(OutputHandle(), data, length);
            wrote = OutputHandle() != kNoHandle;
        } else if (IoCommands().NOPRINTING == 0) {
            WriteToStd(data, length);
            wrote = true;
        }
    }
    if (wrote) {
        // Counts the length handed to the final write, after a hex dump but before compression or
        // cipher, so it can differ from the size of the file.
        IncreaseWriteBytesCounter(length);
        IoParse().OutFileLength += length;
        if (IoParse().OUTFILE_MAXLEN != 0 && IoParse().OutFileLength > IoParse().OUTFILE_MAXLEN)
            LogF(10, "OutFileLength overflow to IniFileKey definition %lu > %lu",
                 static_cast<unsigned long>(IoParse().OutFileLength),
                 static_cast<unsigned long>(IoParse().OUTFILE_MAXLEN));
    }
    ts_free(dump);
}

std::string UpperCase(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// Writes bytes over the job output at offset: the part already in the output
// file there, the part still held in the write chain in the chain.
void OverwriteOutput(std::uint32_t offset, const std::uint8_t* bytes, std::uint32_t length) {
    // WrittenBytes covers flushed and held bytes, so subtracting the held ones gives the offset
    // where the chain begins. With 10000 written and 3000 held the chain starts at 7000; a patch
    // of 20 bytes at 6990 puts 10 in the file and 10 at the front of the chain.
    std::uint64_t held = 0;
    for (const DataBuffer* b = IoParse().WriteBufferList; b != nullptr; b = b->Next) held += b->HeapAktLen;
    const std::uint64_t written = IoParse().WrittenBytes;
    const std::uint64_t chainStart = written > held ? written - held : 0;

    std::uint32_t inFile = 0;
    if (offset < chainStart) inFile = static_cast<std::uint32_t>(std::min<std::uint64_t>(length, chainStart - offset));
    const int fd = OutputHandle();
    if (inFile > 0 && fd >= 0) {
        // The position goes back to the end afterwards, because later buffers are written at the
        // current position and would otherwise land on existing output.
        if (::lseek(fd, offset, SEEK_SET) >= 0) {
            WriteToOutput(fd, bytes, inFile);
            ::lseek(fd, 0, SEEK_END);
        } else {
            LogF(10, "OverwriteInOutFile: output file cannot be positioned, errno %d", errno);
        }
    }
    // Continues behind the file part, even if that could not be written. Bytes that reach past the
    // end of the chain are left out, so a patch replaces output and does not lengthen it.
    std::uint64_t pos = offset + inFile;
    std::uint32_t i = inFile;
    std::uint64_t start = chainStart;
    for (DataBuffer* b = IoParse().WriteBufferList; b != nullptr && i < length; b = b->Next) {
        const std::uint64_t end = start + b->HeapAktLen;
        while (i < length && pos >= start && pos < end) {
            b->Data[pos - start] = bytes[i++];
            ++pos;
        }
        start = end;
    }
}

}  // namespace

// Sets the lasting failed flag. Within a cycle only the first failure is reported, since later
// ones follow from it; without a sink there is no flag to remember it, so each call reports.
void RecordOutputFailure(const char* what) {
    OutputSinkState* sink = OutputSinkOfCycle();
    if (sink == nullptr || !sink->failed) {
        LogF(10, "Job output failed: %s; the rest of the output is dropped", what);
        OperatorError("job output to %s failed: %s; the job fails (exit code %d)",
                      Commands != nullptr ? OutputFileName().c_str() : "the output", what, kExitJobFailed);
    }
    if (sink != nullptr) sink->failed = true;
}

bool OutputWriteFailed() { return Failed(); }

// Does not write the staged buffers first: a caller whose bytes belong behind them calls
// FlushKeptOutput before this.
bool WriteOutputToDescriptor(std::int32_t fd, const void* bytes, std::size_t length) {
    return WriteToOutput(fd, bytes, length);
}

void ExitIfOutputFailed() {
    if (Failed()) ExitProcess(kExitJobFailed);
}

// Lets writes through again; bytes dropped in the meantime are not recovered.
void ForgetOutputFailure() {
    if (OutputSinkState* sink = OutputSinkOfCycle()) sink->failed = false;
}

namespace {

void StoreOutput(const std::uint8_t* bytes, std::uint32_t length) {
    if (IoParse().WriteBufferList == nullptr) {
        // With an empty chain this creates the first buffer; if there is still none, allocation
        // failed.
        OutputWriteBufferToFile();
        if (IoParse().WriteBufferList == nullptr) {
            DropBytes(length);
            return;
        }
    } else if (IoParse().WriteBufferList != IoParse().WriteBufferAkt) {
        // Several buffers are held only where NOPRINTING 3 let the chain grow. While it is still 3
        // this call returns unless the last buffer is full; once it has changed, the call sends
        // the held chain out before new bytes are added.
        FlushWriteChain();
    }
    StoreInChain(bytes, length);
    // Counts bytes as they enter the chain, not as they are written, which makes it the job offset
    // that OverwriteOutput works with.
    IoParse().WrittenBytes += length;
}

// Job output that the output searches see first, on a copy they may change.
void StoreSearchedOutput(const std::uint8_t* bytes, std::uint32_t length) {
    std::uint8_t local[kLocalSearchCopy];
    std::uint8_t* allocated = nullptr;
    std::uint8_t* copy = local;
    if (length > kLocalSearchCopy) {
        allocated = static_cast<std::uint8_t*>(ts_malloc(length));
        copy = allocated;
        // Without a copy the searches are skipped and the caller's bytes are stored unchanged, so
        // output is not lost.
        if (copy == nullptr) DebugInLogFile("Error Malloc at AddOutString", 10);
    }
    if (copy != nullptr) {
        std::memcpy(copy, bytes, length);
        // The searches may change the copy and its length; a result of 0 stores nothing.
        length = OutputSearch(copy, length);
        bytes = copy;
    }
    if (length > 0) StoreOutput(bytes, length);
    ts_free(allocated);
}

// The one write buffer there is when it has room for `room` bytes more; null
// when output takes the longer way.
DataBuffer* DirectWriteBuffer(std::uint32_t room) {
    // The chain must consist of this one buffer. With more, StoreOutput has to decide first
    // whether the held ones are to be flushed.
    DataBuffer* last = IoParse().WriteBufferAkt;
    if (last != nullptr && IoParse().WriteBufferList == last && last->HeapLen - last->HeapAktLen >= room) return last;
    return nullptr;
}

// Moves the fill level and WrittenBytes together; if they drifted apart, OverwriteOutput would
// compute a wrong start of the chain.
void CountDirectWrite(DataBuffer* buffer, std::uint32_t length) {
    buffer->HeapAktLen += length;
    IoParse().WrittenBytes += length;
}

}  // namespace

void AddOutString(std::uint8_t mode, const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes == nullptr || length == 0 || ParseStruct == nullptr || Commands == nullptr) return;
    // Only mode 1 output in the normal data mode is searched; other output goes straight to the
    // buffers.
    if (mode == 1 && OutSearchList() != nullptr && DataMode() == kDataModeNormal) {
        StoreSearchedOutput(bytes, length);
        return;
    }
    // Most output fits the one write buffer there is: copied straight in.
    if (DataBuffer* last = DirectWriteBuffer(length)) {
        std::memcpy(last->Data + last->HeapAktLen, bytes, length);
        CountDirectWrite(last, length);
        return;
    }
    StoreOutput(bytes, length);
}

// Tells how many bytes fit the single write buffer. Returns 0 while searches are active, because
// bytes placed there directly would bypass them, and 0 when several buffers are held.
std::uint32_t OutputRoomInPlace() {
    if (ParseStruct == nullptr || Commands == nullptr || (OutSearchList() != nullptr && DataMode() == kDataModeNormal))
        return 0;
    const DataBuffer* last = IoParse().WriteBufferAkt;
    return last != nullptr && IoParse().WriteBufferList == last ? last->HeapLen - last->HeapAktLen : 0;
}

void AddOutSequence(const std::uint8_t (&sequence)[256], std::uint32_t length) {
    // A short sequence goes in with one fixed move of 32 bytes (a font
    // selection is longer than 16): those behind its length lie beyond the
    // buffer's fill level and are written over next.
    if (length != 0 && length <= 32 && ParseStruct != nullptr && Commands != nullptr &&
        !(OutSearchList() != nullptr && DataMode() == kDataModeNormal)) {
        // Asks for 32 bytes of room even for a shorter sequence, since the copy writes all 32;
        // only the real length is counted. A sequence of 5 bytes with 20 free therefore takes the
        // AddOutString way.
        if (DataBuffer* last = DirectWriteBuffer(32)) {
            std::memcpy(last->Data + last->HeapAktLen, sequence, 32);
            CountDirectWrite(last, length);
            return;
        }
    }
    AddOutString(1, sequence, length);
}

namespace {

// A full last buffer: the chain flushed (its buffers possibly kept for a
// write of several), a new buffer begun.
void FlushWriteChain() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    DebugInLogFile("OutputWriteBufferToFile()", 101);
    if (IoParse().WriteBufferList == nullptr) {
        IoParse().WriteBufferList = NewWriteBuffer();
        IoParse().WriteBufferAkt = IoParse().WriteBufferList;
        if (IoParse().WriteBufferList != nullptr) LogNewFirstBuffer();
        return;
    }
    // Nothing may leave yet, so the chain grows by a buffer when the last is full and the content
    // stays in memory.
    if (IoCommands().NOPRINTING == 3) {
        if (!LastBufferFull()) return;
        DataBuffer* b = NewWriteBuffer();
        if (b == nullptr) {
            DebugInLogFile("  No Printing: Write Buffer failed!", 10);
            return;
        }
        IoParse().WriteBufferAkt->Next = b;
        IoParse().WriteBufferAkt = b;
        DebugInLogFile("  No Printing: New Write Buffer generated!", 100);
        return;
    }
    // Unlinks each buffer before flushing it, since it may be staged, written and reused before
    // FlushOneBuffer returns; its link could not be read afterwards.
    while (DataBuffer* b = IoParse().WriteBufferList) {
        // A buffer kept may be written and taken for reuse within its own flush.
        IoParse().WriteBufferList = b->Next;
        b->Next = nullptr;
        OutputSinkState& sink = Sink();
        // Offers this buffer to StageCandidate, several calls further down. The offer is withdrawn
        // after the flush, so other data written later cannot be mistaken for it.
        sink.stageCandidate = b;
        sink.candidateStaged = false;
        FlushOneBuffer(b);
        sink.stageCandidate = nullptr;
        // A staged buffer belongs to the sink, or may already be a spare, and must not be touched
        // here.
        if (!sink.candidateStaged) ts_free(b);
    }
    // A flush ends with a fresh empty buffer in the chain, so the list is null only when
    // allocation failed.
    IoParse().WriteBufferList = NewWriteBuffer();
    IoParse().WriteBufferAkt = IoParse().WriteBufferList;
    if (IoParse().WriteBufferList != nullptr) LogNewFirstBuffer();
    DebugInLogFile("  Exit OutputWriteBufferToFile()", 101);
}

}  // namespace

// Unlike FlushWriteChain alone, this also writes the staged buffers, so the flushed bytes are
// handed to the descriptor before a caller repositions or reads the file. With NOPRINTING 3 the
// chain itself stays in memory.
void OutputWriteBufferToFile() {
    FlushWriteChain();
    WriteStagedBuffers();
}

void FlushKeptOutput() { WriteStagedBuffers(); }

void TotalEraseWriteBuffer() {
    if (ParseStruct == nullptr || Commands == nullptr || IoParse().WriteBufferList == nullptr) {
        WriteStagedBuffers();
        FreeSpareBuffers();
        return;
    }
    DebugInLogFile("TotalEraseWriteBuffer()", 100);
    const auto saved = IoCommands().NOPRINTING;
    // With 3 the flush would merely keep the chain and FreeWriteChain would then discard it.
    // Setting 0 for the moment sends the held bytes out; the old value returns at the end.
    if (saved == 3) IoCommands().NOPRINTING = 0;
    OutputWriteBufferToFile();
    FreeWriteChain();
    IoCommands().NOPRINTING = saved;
}

// Takes ownership of the chain and frees it, with or without output. In these chunks HeapAktLen is
// the read position, not a fill level: a chunk of 1000 bytes with 400 read contributes its last
// 600.
void DumpFullDataToOutPut(DataBuffer* chain, std::uint8_t discard) {
    DebugInLogFile("DumpFullDataToOutPut", 100);
    while (chain != nullptr) {
        if (discard == 0 && chain->Kind == kKindMadeOnReading) ExpandMarker(chain);
        DataBuffer* next = chain->Next;
        if (discard == 0 && chain->HeapAktLen < chain->HeapLen)
            AddOutString(1, chain->Data + chain->HeapAktLen, chain->HeapLen - chain->HeapAktLen);
        // Moved on before the chunk is freed, so that HeldJobChunks does not point to released
        // memory.
        if (ParseStruct != nullptr && IoParse().HeldJobChunks == chain) IoParse().HeldJobChunks = next;
        ts_free(chain);
        chain = next;
    }
}

// On success replaces the pointer with a new block that the caller frees, and returns its length.
// With empty input or a failed allocation both stay as they were, which is how FlushOneBuffer
// tells the cases apart.
std::uint32_t HexEmulation(std::uint8_t** data, std::uint32_t length) {
    DebugInLogFile("HexEmulation(..)", 10);
    if (data == nullptr || *data == nullptr || length == 0) return length;
    // Allows for the partial last line and one line to spare: 100 bytes make 4 lines and get room
    // for 5, 740 bytes. Computed in 64 bits because the dump is several times as long as its
    // input.
    const std::uint64_t size = (static_cast<std::uint64_t>(length) / kHexLineBytes + 2) * kHexLineRoom;
    auto* dump = static_cast<std::uint8_t*>(ts_malloc(size));
    if (dump == nullptr) return length;

    static constexpr char kDigits[] = "0123456789ABCDEF";
    const std::uint8_t* src = *data;
    std::uint64_t pos = 0;
    std::uint32_t i = 0;
    while (i < length && size - pos >= kHexLineRoom) {
        const std::uint32_t n = std::min(kHexLineBytes, length - i);
        // The line in a small fixed-pitch font of the secondary slot.
        PclShortText<64> head;
        PclFixedWriter& w = head.writer();
        w.Byte('\x0e').SymbolSet("10U", true);
        w.Font(true).Spacing(kNoValue).Pitch(14).Style(kNoValue).Weight(kNoValue).Typeface(4099);
        w.Page().LinesPerInch(8);
        w.Raw("     ");
        std::memcpy(dump + pos, head.view().data(), head.view().size());
        pos += head.view().size();
        for (std::uint32_t k = 0; k < n; ++k) {
            dump[pos++] = static_cast<std::uint8_t>(kDigits[src[i + k] >> 4]);
            dump[pos++] = static_cast<std::uint8_t>(kDigits[src[i + k] & 15]);
            dump[pos++] = ' ';
        }
        // Pads a short last line with three blanks per missing byte, so its text column stands
        // under those above.
        for (std::uint32_t k = n; k < kHexLineBytes; ++k) {
            dump[pos++] = ' ';
            dump[pos++] = ' ';
            dump[pos++] = ' ';
        }
        PclShortText<16> tail;
        // Announces exactly n bytes that the printer prints as characters instead of obeying; the
        // count must match the loop below, or the following CR LF and commands would be misread.
        tail.writer().TransparentDataFollows(static_cast<unsigned>(n));
        std::memcpy(dump + pos, tail.view().data(), tail.view().size());
        pos += tail.view().size();
        for (std::uint32_t k = 0; k < n; ++k) {
            const std::uint8_t b = src[i + k];
            // CR and LF are shown as dots so that they cannot break the dump line.
            dump[pos++] = (b == 13 || b == 10) ? static_cast<std::uint8_t>('.') : b;
        }
        dump[pos++] = 13;
        dump[pos++] = 10;
        i += n;
    }
    if (i < length) {
        DebugInLogFile("HEX EMULATION BUFFER ERROR", 10);
        ExitProcess(27);
    }
    *data = dump;
    return static_cast<std::uint32_t>(pos);
}

void PrintDataToPorts(const std::uint8_t* bytes, std::int32_t length, std::uint32_t type) {
    if (bytes == nullptr || length <= 0 || Commands == nullptr) return;
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) {
        if (p->Type != type || p->File == nullptr) continue;
        char head[64];
        std::snprintf(head, sizeof head, "PrintDataToPorts(len %i, Port ", static_cast<int>(length));
        std::string line = head;
        const std::string_view path = p->Path;
        line += line.size() + path.size() > 255 ? path.substr(0, 200) : path;
        DebugInLogFile(line, 101);

        // An archive port set to one copy skips the second and later copies.
        if (type == OUTARCHIVE && p->OneCopy != 0 && ParseStruct != nullptr && IoParse().QOR_ActualCopyNumber >= 2)
            continue;
        const auto total = static_cast<std::size_t>(length);
        std::size_t done = std::fwrite(bytes, 1, total, p->File);
        std::size_t last = done;
        // Each retry clears the stream's error and resumes at the first byte not yet written: if
        // 600 of 1000 went out, the next attempt sends the remaining 400.
        for (int attempt = 1; done < total && attempt < kPortWriteAttempts; ++attempt) {
            std::clearerr(p->File);
            std::fseek(p->File, 0, SEEK_END);
            last = std::fwrite(bytes + done, 1, total - done, p->File);
            done += last;
        }
        if (done < total) {
            LogF(10, "PrintDataToPorts error write bytes should %i is %i Errno: %u", static_cast<int>(length),
                 static_cast<int>(last), static_cast<unsigned>(errno));
            // Marks this port only; the job output and the other ports carry on.
            p->WriteFailed = 1;
        }
    }
}

// Translates the handle value that stands for standard output; other values, kNoHandle included,
// go on to FinalWrite.
void DoFinalWrite(std::int32_t handle, const std::uint8_t* bytes, std::uint32_t length) {
    if (ParseStruct == nullptr) return;
    FinalWrite(handle == kStdHandle ? STDOUT_FILENO : handle, bytes, length);
}

// Sends its bytes directly, past the write chain and the ports, so the chain must have been
// flushed before. They still count towards the output length and obey its limit.
void WriteCodedStreamEnd(const std::uint8_t* bytes, std::uint32_t length) {
    if (bytes == nullptr || length == 0 || ParseStruct == nullptr || Commands == nullptr) return;
    if (IoParse().OUTFILE_MAXLEN != 0 && IoParse().OutFileLength > IoParse().OUTFILE_MAXLEN) return;
    // As a flushed buffer reaches the output (at the end of the cycle, while
    // printing is still undecided, too).
    bool wrote = false;
    if (IoParse().DONOTPRINTDATASTREAM != 1) {
        if (OutputHandle() != kStdHandle) {
            DoFinalWrite(OutputHandle(), bytes, length);
            // NOPRINTING 3 is accepted here, unlike in FlushOneBuffer; WriteToStd itself refuses
            // only 1.
            wrote = OutputHandle() != kNoHandle;
        } else if (IoCommands().NOPRINTING == 0 || IoCommands().NOPRINTING == 3) {
            WriteToStd(bytes, length);
            wrote = true;
        }
    }
    if (wrote) {
        IncreaseWriteBytesCounter(length);
        IoParse().OutFileLength += length;
    }
}

void WriteToStd(const std::uint8_t* bytes, std::uint32_t length) {
    if (ParseStruct == nullptr || Commands == nullptr || IoCommands().NOPRINTING == 1) return;
    // Whatever the standard stream still buffers goes first.
    std::fflush(stdout);
    FinalWrite(STDOUT_FILENO, bytes, length);
}

// Applies a setting of the form offset;hex bytes to output already produced. Standard output is
// excluded because it cannot be relied on to seek back.
void ReadInFileKeyOverwriteOutFile(const char* section) {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    if (UpperCase(OutputFileName().str()) == "STDOUT" || OutputHandle() == kStdHandle) return;

    char value[510];
    GetIniSetting(0, nullptr, section, "OVERWRITEINOUTFILE", value, sizeof value);
    if (value[0] == '\0') return;
    ReplaceVariablesInString(value, 0, sizeof value);
    char* semicolon = std::strchr(value, ';');
    // The offset must begin with a digit from 1 to 9, so the first byte of the output, at offset
    // 0, cannot be addressed.
    if (semicolon == nullptr || value[0] < '1' || value[0] > '9') return;
    // The cap applies after each digit, so a long number stays at 0xFFFFFFFF instead of wrapping
    // round to a small offset.
    std::uint64_t offset = 0;
    for (const char* p = value; *p >= '0' && *p <= '9'; ++p)
        offset = std::min<std::uint64_t>(offset * 10 + (*p - '0'), 0xFFFFFFFFu);
    // Decodes the text behind the semicolon in place. The count then ends at the first zero byte,
    // so a replacement cannot contain one.
    const std::uint32_t decoded = ConvertFromHexToAscii(0, semicolon + 1);
    const auto count = static_cast<std::uint32_t>(strnlen(semicolon + 1, decoded));

    if (IoParse().WriteBufferList != nullptr) OutputWriteBufferToFile();
    // The offset must lie inside the output: with 500 bytes written the last valid one is 499.
    if (IoParse().WrittenBytes <= offset) {
        LogF(100, "OverwriteInOutFile error WrittenBytes %li < %li FilePos", static_cast<long>(IoParse().WrittenBytes),
             static_cast<long>(offset));
        return;
    }
    // Coded or enciphered output has no byte at the job's offset to replace.
    if (CodecParse().CompressionState != 0 ||
        (CodecParse().EncryptOutput != 0 && CodecParse().EncryptionFoundKeys != 0)) {
        DebugInLogFile("OverwriteInOutFile not possible on compressed or enciphered output", 10);
        return;
    }
    OverwriteOutput(static_cast<std::uint32_t>(offset), reinterpret_cast<const std::uint8_t*>(semicolon + 1), count);
    LogF(50, "%s < OverwriteInOutFile performed", value);
}

// A limit of 0 means none, and a length equal to the limit is still within it.
bool OutputLimitExceeded() {
    if (ParseStruct == nullptr) return false;
    const IoParseFields& ps = IoParse();
    return ps.OUTFILE_MAXLEN != 0 && ps.OutFileLength > ps.OUTFILE_MAXLEN;
}

namespace {

// The mail-merge file takes its name when every byte of the output reached
// it; otherwise it is dropped, and the file of that name stays as it was.
void FinishRedirectedOutput() {
    OutputSinkState& sink = Sink();
    FileReplacement& redirected = sink.redirected;
    // Copied up front, as the messages need the name after Abandon or Commit has run.
    const std::string target = redirected.Target();
    if (sink.failed) {
        redirected.Abandon();
        LogF(10, "%s not written as the output failed: the file there stays as it was", target.c_str());
        return;
    }
    if (!redirected.Commit(false)) {
        LogF(10, "%s could not be written, errno %u: the file there stays as it was", target.c_str(),
             static_cast<unsigned>(redirected.Error()));
        // Makes a failed commit fail the job as a failed write does.
        RecordOutputFailure("the mail-merge file could not be completed");
    }
}

}  // namespace

bool RedirectOutputToFile(const char* path) {
    if (path == nullptr || *path == '\0' || ParseStruct == nullptr || Commands == nullptr) return false;
    // A link in its place is refused, never followed nor replaced.
    FileReplacement file;
    // The new file is opened before the old output is touched, so a refusal leaves the current
    // output in use.
    if (NamesALink(path) || !file.Begin(path)) return false;
    // Staged buffers belong to the old descriptor and must reach it before it is closed. The write
    // chain is not flushed here; what it still holds goes to the new file.
    WriteStagedBuffers();
    FileReplacement& redirected = Sink().redirected;
    if (redirected.IsOpen()) {
        FinishRedirectedOutput();
    } else if (OutputHandle() >= 0) {
        ::close(OutputHandle());
    }
    OutputFileName() = path;
    redirected = std::move(file);
    // The descriptor belongs to the redirected file, so it is ended through FinishRedirectedOutput
    // and not by a plain close.
    OutputHandle() = redirected.Descriptor();
    return true;
}

// Until the commit the bytes of a redirected output lie under its temporary name, so that path is
// given. The pointer refers to stored strings and is good only until the output is redirected or
// closed.
const char* OutputFilePath() {
    const OutputSinkState* sink = OutputSinkOfCycle();
    return sink != nullptr && sink->redirected.IsOpen() ? sink->redirected.TempPath().c_str()
                                                        : OutputFileName().c_str();
}

// Writes staged buffers but not the write chain, which the caller flushes beforehand.
void CloseOutputFile() {
    FlushKeptOutput();
    const std::int32_t fd = OutputHandle();
    // Cleared before the file is finished, so that later output finds no handle instead of a
    // closed descriptor.
    OutputHandle() = kNoHandle;
    const OutputSinkState* sink = OutputSinkOfCycle();
    if (sink != nullptr && sink->redirected.IsOpen()) {
        FinishRedirectedOutput();
    } else if (fd != kStdHandle && fd != kNoHandle) {
        ::close(fd);
    }
}

}  // namespace qor
