// GetNextDataFromInput: every raw byte of the job enters here.
#include "io/input_reader.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <string_view>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/log.h"
#include "base/text_helpers.h"
#include "base/tracked_memory.h"
#include "config/config_state.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/input_decoders.h"
#include "io/input_reader_parts.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/port_records.h"

namespace qor {

namespace {

// What waits in front of the unread input, reduced to a value that changes
// when the waiting bytes change: a search that pushes back the same bytes
// again and again cannot make the reader loop.
struct Signature {
    std::uint32_t restLength = 0;
    std::int64_t byteSum = 0;
    bool operator==(const Signature&) const = default;
};

Signature CurrentSignature() {
    Signature s;
    s.restLength = IoCommands().Search_ReplaceRestBufferLen;
    for (std::uint32_t i = 0; i < IoCommands().Search_ReplaceStrgLen && i < sizeof IoCommands().Search_ReplaceStrg; ++i)
        s.byteSum += static_cast<std::int8_t>(IoCommands().Search_ReplaceStrg[i]);
    for (std::uint32_t i = 0; i < IoCommands().Search_ReplaceRestBufferLen; ++i)
        s.byteSum += static_cast<std::int8_t>(IoCommands().Search_ReplaceRestBuffer[i]);
    return s;
}

bool SomethingQueued() {
    return IoCommands().Search_ReplaceStrgLen > 0 || IoCommands().Search_ReplaceRestBufferLen > 0;
}

bool ByteMode() {
    const IoParseFields& ps = IoParse();
    return InputHandle() == kStdHandle || ps.PCLPRECISEMODE != 0;
}

// Steps 2 to 4 of a pass: what waits in front of the new input.
std::uint32_t TakeQueued(std::uint8_t* to, std::uint32_t room, std::uint64_t sumBefore) {
    std::uint32_t n = 0;
    const std::uint32_t queued = IoCommands().Search_ReplaceStrgLen;
    if (queued > 0 && room > 0) {
        std::uint8_t* q = IoCommands().Search_ReplaceStrg;
        const std::uint32_t have =
            queued < sizeof IoCommands().Search_ReplaceStrg ? queued : sizeof IoCommands().Search_ReplaceStrg;
        if (have <= room) {
            std::memcpy(to, q, have);
            n = have;
            IoCommands().Search_ReplaceStrgLen = 0;
            LogF(101, "   Commands->Search_ReplaceStrgLen Pos 1 %u added  sumread %lu", have,
                 static_cast<unsigned long>(sumBefore + n));
        } else {
            std::memcpy(to, q, room);
            std::memmove(q, q + room, have - room);
            IoCommands().Search_ReplaceStrgLen = have - room;
            n = room;
            LogF(101, "   Commands->Search_ReplaceStrgLen Pos 2 %u added   sumread %lu", room,
                 static_cast<unsigned long>(sumBefore + n));
        }
    }
    while (n < room && IoCommands().Search_ReplaceRestBufferLen > 0) {
        const std::uint32_t moved = MoveRestHeapBufferToHeapBuffer(
            to + n, room - n, &IoCommands().Search_ReplaceRestBuffer, &IoCommands().Search_ReplaceRestBufferLen);
        if (moved == 0) break;
        n += moved;
        LogF(101, "   Commands->Search_ReplaceRestBuffer %u added  sumread %lu", moved,
             static_cast<unsigned long>(sumBefore + n));
    }
    if (n < room && CodecParse().DecompressionState != 0)
        n += static_cast<std::uint32_t>(JobInputStages().decoders.TakeHeld({to + n, room - n}));
    return n;
}

// Step 9 on the bytes read in a pass: copies, the probe and the symbol set.
void AfterRead(std::uint8_t* bytes, std::uint32_t n, bool firstBlockNothingQueued) {
    IoParseFields& ps = IoParse();
    // With no port there is no copy to make (the usual case).
    const bool ports = Commands != nullptr && IoCommands().PortList != nullptr;
    if (ports) {
        PrintDataToPorts(bytes, static_cast<std::int32_t>(n), INARCHIVE);
        PrintDataToPorts(bytes, static_cast<std::int32_t>(n), INPORT);
    }
    if (firstBlockNothingQueued && ps.AccPagesResetPending == 1 && ps.INSYMBOLSET) {
        ps.AccPagesResetPending = 3;  // a probe: the test stores nothing
        std::uint32_t length = n;
        const std::int32_t answer = TestLanguage(bytes, &length, 0, "FirstReadBuffer", 1);
        ps.AccPagesResetPending = 1;
        if (answer != kLangNone && answer != kLangPcl && answer != kLangPjlUnknown && answer != kLangHpgl2)
            ps.INSYMBOLSET = 0;
    }
    if (ps.INSYMBOLSET) {
        for (std::uint32_t i = 0; i < n; ++i) bytes[i] = ps.InSymbolSetTable[bytes[i]];
    }
    if (ports) PrintDataToPorts(bytes, static_cast<std::int32_t>(n), DEBUG_INDATA);
}

// Whether a pass would fill the buffer with new input read in block mode and
// leave it as read: nothing waits in front, the decoder holds nothing, no
// cipher, Canon strip, symbol set or port copy works on the bytes, and it is
// not the job's first block (whose size check, probe and leading zeros work
// on it). An emulation reading a command at a time meets this on nearly
// every call.
bool PassReadsStraight() {
    const IoParseFields& ps = IoParse();
    const CodecParseFields& codec = CodecParse();
    // BlockPassesAsRead, past the first block.
    return !SomethingQueued() && ps.FirstBlockReadOfJob == 0 && ps.DONOTPROCESSINCOMINGSTREAM == 0 &&
           ps.SKIPUNTILEND == 0 && ps.INSYMBOLSET == 0 && !ByteMode() && codec.DecompressionState == 0 &&
           CipherIdle() && CanonStripIdle() && !(Commands != nullptr && IoCommands().PortList != nullptr);
}

// The end of a call that delivered nothing: the text configured to follow the
// input, once.
std::int32_t DeliverAddToIncomingJob(std::uint8_t* buffer, std::uint32_t capacity) {
    Text510& text = IoParse().ADDTOINCOMINGJOB;
    if (text.empty()) return 0;
    char work[510];
    std::memcpy(work, text.c_str(), text.size() + 1);
    ReplaceVariablesInString(work, 0, sizeof work);
    const std::uint32_t length = ConvertFromHexToAscii(0, work);
    if (length >= capacity) {
        DebugInLogFile("memcpy_s(too long)", 10);
        return 0;
    }
    std::memcpy(buffer, work, length);
    text.clear();
    return static_cast<std::int32_t>(length);
}

void LogReturn(const std::uint8_t* buffer, std::int32_t count) {
    if (LogMode() <= 99) return;
    char line[80];
    const int head =
        std::snprintf(line, sizeof line, "   GetNextDataFromInput return %u : ", static_cast<unsigned>(count));
    std::size_t at = head > 0 ? static_cast<std::size_t>(head) : 0;
    for (std::int32_t i = 0; i < count && i < 20 && at + 1 < sizeof line; ++i) {
        const char c = static_cast<char>(buffer[i]);
        if (c == '\0') break;
        line[at++] = c;
    }
    line[at] = '\0';
    DebugInLogFile(line, 100);
}

}  // namespace

std::uint32_t InputBytesRead() { return ParseStruct != nullptr ? IoParse().InFileLength : 0; }

void CountInputBytes(std::uint32_t n) {
    IoParseFields& ps = IoParse();
    const std::uint32_t before = ps.InFileLength;
    ps.InFileLength += n;
    InputByteCount& count = JobInputStages().count;
    AddChangeKeptVariable(count.variable, "#VAR_INFILESIZE#", count.text.Set(before, ps.InFileLength));
}

NewInput ReadBlockMode(std::uint8_t* base, std::uint32_t start, std::uint32_t room) {
    IoParseFields& ps = IoParse();
    NewInput result;
    std::uint8_t* to = base + start;
    // On the first block the language test may put a UEL in front.
    const std::uint32_t keep = ps.FirstBlockReadOfJob && room >= 21 ? 9 : 0;
    const std::uint32_t want = room - keep;
    InputRoadStages& road = JobInputStages();
    if (ps.SKIPUNTILEND) {
        // Read and discarded, not decoded.
        result.readAny = InputStage::PullDirect(road.source, {to, want}) > 0;
        if (!result.readAny) {
            result.ended = true;
            result.count = TakeExitText(to, want);
        }
        return result;
    }
    const auto n = static_cast<std::uint32_t>(InputStage::PullDirect(road.decoders, {to, want}));
    result.readAny = road.decoders.ReadAny();
    if (n == 0) {
        result.ended = true;
        result.count = TakeExitText(to, want);
        return result;
    }
    CountInputBytes(n);
    result.count = n;
    return result;
}

namespace {

// What a call keeps from one pass to the next.
struct Passes {
    std::uint32_t searched = 0;  // bytes at the front that earlier passes have searched
    bool firstPass = true;
    bool readPassSeen = false;
    bool signatureSaved = false;
    Signature saved;
};

// After a pass whose search left bytes waiting in front of the input: whether
// a further pass follows (the signature of what waits decides, so that a
// search pushing back the same bytes cannot make the call loop).
bool PassFollows(Passes& p, std::uint32_t capacity, std::uint32_t filled, std::uint32_t delivered, bool readAny,
                 bool queuedAtSearch) {
    const Signature now = CurrentSignature();
    bool again = false;
    if (!p.signatureSaved) {
        p.saved = now;
        p.signatureSaved = true;
        again = p.firstPass || delivered == 0;
    } else if (!(now == p.saved)) {
        again = true;
        if (delivered == 0) p.saved = now;
    }
    if (!again) {
        // The input has ended while the searches still wait for bytes:
        // what they hold is given up, not kept forever.
        if (!readAny && !queuedAtSearch && capacity > 510 && p.searched == 0) {
            if (FlushSearchWordsAtEnd()) p.searched = filled;
            IoCommands().Search_ReplaceStrgLen = 0;
            ts_free(IoCommands().Search_ReplaceRestBuffer);
            IoCommands().Search_ReplaceRestBuffer = nullptr;
            IoCommands().Search_ReplaceRestBufferLen = 0;
        }
        return false;
    }
    p.firstPass = false;
    return p.searched < capacity;
}

// The end of a call that searched the bytes at the front of the buffer.
std::int32_t EndCall(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t searched) {
    std::int32_t count = static_cast<std::int32_t>(searched);
    if (IoParse().FirstBlockReadOfJob && count > 0) count = DecideFirstBlockLanguage(buffer, capacity, searched);

    LogReturn(buffer, count);
    if (count == 0) count = DeliverAddToIncomingJob(buffer, capacity);
    return count;
}

// The passes of a call from where p stands. With inPlace, the buffer is a
// view of the next capacity bytes of the input file, which stand for the
// first read.
std::int32_t RunPasses(std::uint8_t* buffer, std::uint32_t capacity, bool inPlace, Passes& p) {
    IoParseFields& ps = IoParse();
    for (;;) {
        const std::uint32_t passStart = p.searched;
        const bool queuedInFront = SomethingQueued();
        std::uint32_t filled = passStart + TakeQueued(buffer + passStart, capacity - passStart, p.searched);
        bool readAny = false;

        if (!ps.DONOTPROCESSINCOMINGSTREAM && filled < capacity) {
            const bool firstBlockNothingQueued = ps.FirstBlockReadOfJob && !queuedInFront && filled == 0;
            for (;;) {
                const std::uint32_t readStart = filled;
                NewInput in;
                if (inPlace) {
                    // The view is the block a read would have given.
                    inPlace = false;
                    in.count = capacity;
                    in.readAny = true;
                    CountInputBytes(capacity);
                } else {
                    in = ByteMode() ? ReadByteMode(buffer, filled, capacity - filled)
                                    : ReadBlockMode(buffer, filled, capacity - filled);
                }
                if (ByteMode()) {
                    if (ps.SKIPUNTILEND) in.count = 0;
                    else {
                        const std::int32_t stripped =
                            EraseCanonheaders(buffer + readStart, static_cast<std::int32_t>(in.count));
                        in.count = stripped > 0 ? static_cast<std::uint32_t>(stripped) : 0;
                    }
                    CountInputBytes(in.count);
                }
                readAny = readAny || in.readAny;
                filled += in.count;
                if (ps.FirstBlockReadOfJob && !p.readPassSeen) {
                    p.readPassSeen = true;
                    if (IoCommands().KILLJOBSWITHLESSBYTES > 0 &&
                        static_cast<std::int64_t>(IoCommands().KILLJOBSWITHLESSBYTES) > in.count) {
                        LogF(100, "Job killed: less than %i bytes", IoCommands().KILLJOBSWITHLESSBYTES);
                        return 0;
                    }
                }
                if (in.count > 0) AfterRead(buffer + readStart, in.count, firstBlockNothingQueued);
                // Leading zero bytes of the input go; the room they leave is
                // filled again.
                if (firstBlockNothingQueued && readStart == 0 && in.count > 0 && buffer[0] == 0) {
                    std::uint32_t zeros = 0;
                    while (zeros < filled && buffer[zeros] == 0) ++zeros;
                    std::memmove(buffer, buffer + zeros, filled - zeros);
                    filled -= zeros;
                    DebugInLogFile("  Loop Read Again", 101);
                    if (!in.ended && !in.stopped && filled < capacity) continue;
                }
                break;
            }
        }
        if (readAny) p.signatureSaved = false;

        if (DataMode() != kDataModeNormal) {
            p.searched = filled;
            break;
        }
        const std::uint32_t offset = p.firstPass ? 0 : passStart;
        const std::uint32_t length = filled - offset;
        const std::int32_t passNumber = p.firstPass ? 4 : (IoCommands().Search_ReplaceStrgLen > 0 ? 1 : 3);
        const bool queuedAtSearch = SomethingQueued();
        std::uint32_t delivered = InputSearch(buffer + offset, length, capacity - offset,
                                              IoCommands().SEARCH_ROWNO, offset, passNumber);
        if (delivered > length) delivered = length;
        if (RestartRequested()) return 0;
        p.searched = offset + delivered;
        if (delivered == length || !SomethingQueued()) break;
        if (!PassFollows(p, capacity, filled, delivered, readAny, queuedAtSearch)) break;
    }
    return EndCall(buffer, capacity, p.searched);
}

bool OutputLimitPassed() {
    const IoParseFields& ps = IoParse();
    return ps.OUTFILE_MAXLEN != 0 && ps.OutFileLength > ps.OUTFILE_MAXLEN;
}

// GetNextDataFromInput's work (see RunPasses for inPlace).
std::int32_t DeliverInput(std::uint8_t* buffer, std::uint32_t capacity, bool inPlace) {
    if (LogMode() > 99 && LogLevelActive(100))
        LogF(100, "GetNextDataFromInput(Buffer, %u) FileSize %lu", capacity,
             static_cast<unsigned long>(IoParse().InFileLength));
    if (OutputLimitPassed()) {
        DebugInLogFile("   GetNextDataFromInput   return 0 (outbuffer overflow)", 100);
        return 0;
    }
    if (buffer == nullptr || capacity == 0) return 0;
    Passes p;
    return RunPasses(buffer, capacity, inPlace, p);
}

// A call that nothing logs and whose first pass reads straight from the
// read-ahead (an emulation reading a command at a time makes nearly all its
// calls so): the steps of DeliverInput without their general paths. -1, with
// nothing done, for any other call.
std::int32_t DeliverStraight(std::uint8_t* buffer, std::uint32_t capacity) {
    if (LogMode() > 99 || buffer == nullptr || capacity == 0 || OutputLimitPassed() ||
        DataMode() != kDataModeNormal || !PassReadsStraight() || !TakeReadAhead(InputHandle(), buffer, capacity))
        return -1;
    CountInputBytes(capacity);
    std::uint32_t delivered = InputSearch(buffer, capacity, capacity, IoCommands().SEARCH_ROWNO, 0, 4);
    if (delivered > capacity) delivered = capacity;
    if (RestartRequested()) return 0;
    if (delivered < capacity && SomethingQueued()) {
        Passes p;
        p.searched = delivered;
        if (PassFollows(p, capacity, capacity, delivered, true, false)) return RunPasses(buffer, capacity, false, p);
        return EndCall(buffer, capacity, p.searched);
    }
    // EndCall, when it has nothing to decide, log or add.
    if (delivered > 0 && IoParse().FirstBlockReadOfJob == 0 && LogMode() <= 99)
        return static_cast<std::int32_t>(delivered);
    return EndCall(buffer, capacity, delivered);
}

// Whether a block of new input would come to the buffer exactly as the file
// holds it: nothing waits in front, no cipher, decoder, Canon strip or byte
// split works on it, and it is not the job's first block (whose language
// test, leading zeros and size check work on a copy).
bool NewInputPassesUnchanged() {
    const IoParseFields& ps = IoParse();
    const CodecParseFields& codec = CodecParse();
    return !ByteMode() && ps.FirstBlockReadOfJob == 0 && ps.SKIPUNTILEND == 0 && ps.DONOTPROCESSINCOMINGSTREAM == 0 &&
           ps.PreparseChunkList == nullptr && ps.inputCompletelyInMem == 0 && !SomethingQueued() && CipherIdle() &&
           codec.DecompressionState == 0 && CanonStripIdle() &&
           !OutputLimitPassed();
}

}  // namespace

std::int32_t GetNextDataFromInput(std::uint8_t* buffer, std::uint32_t capacity) {
    const std::int32_t n = DeliverStraight(buffer, capacity);
    return n >= 0 ? n : DeliverInput(buffer, capacity, false);
}

std::int32_t GetNextDataInPlace(std::uint8_t** data, std::uint32_t capacity, std::uint8_t* delivered,
                                bool* sameAsFile) {
    if (data == nullptr || delivered == nullptr || sameAsFile == nullptr || capacity == 0 ||
        !NewInputPassesUnchanged())
        return -1;
    const std::span<std::uint8_t> view = MapInputBytes(InputHandle(), capacity);
    if (view.empty()) return -1;
    *data = view.data();
    // The block is worked on in the caller's buffer, and the view left
    // untouched while it stays as the file holds it.
    const std::uint8_t* file = MappedFileBytes(view.data(), capacity);
    std::memcpy(delivered, file != nullptr ? file : view.data(), capacity);
    const std::int32_t n = DeliverInput(delivered, capacity, true);
    file = MappedFileBytes(view.data(), capacity);
    *sameAsFile = file != nullptr && n == static_cast<std::int32_t>(capacity) &&
                  std::memcmp(delivered, file, capacity) == 0;
    if (!*sameAsFile && n > 0) std::memcpy(view.data(), delivered, static_cast<std::size_t>(n));
    return n;
}

std::uint32_t ReadInputBlock(std::uint8_t* buffer, std::uint32_t capacity) {
    const std::uint32_t ask = IoParse().FirstBlockReadOfJob && capacity > 500 ? capacity - 10 : capacity;
    const std::int32_t n = GetNextDataFromInput(buffer, ask);
    return n > 0 ? static_cast<std::uint32_t>(n) : 0;
}

}  // namespace qor
