// The raw reader: every raw byte of the job enters here.
#include "io/input_reader.h"

#include <cassert>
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
#include "io/input_symbol_set.h"
#include "io/io_fields.h"
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/port_records.h"
#include "io/raw_reader_stage.h"

namespace qor {

namespace {

bool ByteMode() { return JobSplitStage::ByteMode(); }

// Whether a port record or the symbol set works on new input.
bool CopiesOrSymbolSetOn() {
    return IoParse().INSYMBOLSET != 0 || (Commands != nullptr && IoCommands().PortList != nullptr);
}

// Whether new input may be pulled from the split itself: no port to copy
// into, no symbol set, and nothing given back to the stages between.
bool CopiesIdle(const InputRoadStages& road) {
    return !CopiesOrSymbolSetOn() &&
           (road.inputCopy.UnreadLength() | road.symbolSet.UnreadLength() | road.debugCopy.UnreadLength()) == 0;
}

// Whether nothing is given back to the split and the stages behind it up to
// the reader. Bytes read straight and views of the file pass them by; nothing
// gives bytes back to them there, which debug builds check.
[[maybe_unused]] bool NothingGivenBackBelowReader(const InputRoadStages& road) {
    return (road.split.UnreadLength() | road.inputCopy.UnreadLength() | road.symbolSet.UnreadLength() |
            road.debugCopy.UnreadLength()) == 0;
}

// Whether a read would fill the buffer with new input read in block mode and
// leave it as read: the decoder holds nothing, no cipher or Canon strip works
// on the bytes, the copies and the symbol set are idle, and it is not the
// job's first block (whose size check, probe and leading zeros work on it).
// An emulation reading a command at a time meets this on nearly every call.
bool PassReadsStraight() {
    const IoParseFields& ps = IoParse();
    const CodecParseFields& codec = CodecParse();
    // BlockPassesAsRead, past the first block.
    return ps.FirstBlockReadOfJob == 0 && ps.DONOTPROCESSINCOMINGSTREAM == 0 && ps.SKIPUNTILEND == 0 &&
           !ByteMode() && codec.DecompressionState == 0 && CipherIdle() &&
           CanonStripIdle(JobInputStages().decoders.Decoding()) && !CopiesOrSymbolSetOn();
}

}  // namespace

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

std::uint32_t InputBytesRead() { return JobInputStages().count.InFileLength; }

void CountInputBytes(std::uint32_t n) {
    InputByteCount& count = JobInputStages().count;
    const std::uint32_t before = count.InFileLength;
    count.InFileLength += n;
    AddChangeKeptVariable(count.variable, "#VAR_INFILESIZE#", count.text.Set(before, count.InFileLength));
}

NewInput ReadBlockMode(std::uint8_t* to, std::uint32_t room) {
    IoParseFields& ps = IoParse();
    NewInput result;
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

// The split's pull; its byte-mode machine is ReadByteMode (io/job_split.cpp).
std::size_t JobSplitStage::Produce(std::span<std::uint8_t> to) {
    IoParseFields& ps = IoParse();
    const auto room = static_cast<std::uint32_t>(to.size() < UINT32_MAX ? to.size() : UINT32_MAX);
    NewInput in;
    if (ByteMode()) {
        in = ReadByteMode(to.data(), request_.at, room);
        if (ps.SKIPUNTILEND) in.count = 0;
        else {
            const std::int32_t stripped = EraseCanonheaders(JobInputStages().decoders.Decoding(), to.data(),
                                                            static_cast<std::int32_t>(in.count));
            in.count = stripped > 0 ? static_cast<std::uint32_t>(stripped) : 0;
        }
        CountInputBytes(in.count);
    } else {
        in = ReadBlockMode(to.data(), room);
    }
    outcome_.readAny = in.readAny;
    outcome_.ended = in.ended;
    outcome_.stopped = in.stopped;
    if (request_.checkSize && ps.FirstBlockReadOfJob) {
        request_.checkSize = false;
        outcome_.sizeChecked = true;
        if (IoCommands().KILLJOBSWITHLESSBYTES > 0 &&
            static_cast<std::int64_t>(IoCommands().KILLJOBSWITHLESSBYTES) > in.count) {
            LogF(100, "Job killed: less than %i bytes", IoCommands().KILLJOBSWITHLESSBYTES);
            outcome_.killed = true;
            return 0;
        }
    }
    return in.count;
}

bool OutputLimitPassed() {
    const IoParseFields& ps = IoParse();
    return ps.OUTFILE_MAXLEN != 0 && ps.OutFileLength > ps.OUTFILE_MAXLEN;
}

RawReaderStage::Read RawReaderStage::ReadOn(std::uint8_t* buffer, std::uint32_t filled, std::uint32_t capacity,
                                            bool atFront, Call& call) {
    IoParseFields& ps = IoParse();
    Read result;
    // What the decompression holds beyond the last block's room comes first.
    if (filled < capacity && CodecParse().DecompressionState != 0)
        filled += static_cast<std::uint32_t>(JobInputStages().decoders.TakeHeld({buffer + filled, capacity - filled}));
    if (!ps.DONOTPROCESSINCOMINGSTREAM && filled < capacity) {
        InputRoadStages& road = JobInputStages();
        const bool firstBlockNothingQueued = ps.FirstBlockReadOfJob && atFront && filled == 0;
        for (;;) {
            const std::uint32_t readStart = filled;
            road.split.Ask({readStart, !call.sizeChecked});
            const std::span<std::uint8_t> room{buffer + readStart, capacity - readStart};
            std::size_t n = 0;
            if (CopiesIdle(road)) {
                n = InputStage::PullDirect(road.split, room);
            } else {
                road.symbolSet.ProbeNextPulls(firstBlockNothingQueued);
                n = InputStage::PullDirect(road.debugCopy, room);
            }
            const JobSplitStage::Outcome& in = road.split.Last();
            if (in.sizeChecked) call.sizeChecked = true;
            if (in.killed) {
                result.killed = true;
                result.filled = filled;
                return result;
            }
            result.readAny = result.readAny || in.readAny;
            filled += static_cast<std::uint32_t>(n);
            // Leading zero bytes of the input go; the room they leave is
            // filled again.
            if (firstBlockNothingQueued && readStart == 0 && n > 0 && buffer[0] == 0) {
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
    result.filled = filled;
    return result;
}

RawReaderStage::Read RawReaderStage::TakeView(std::uint8_t* view, std::uint32_t capacity) {
    // Past the first block, in block mode and with nothing in front (the
    // view is offered only then), only the count and the copies work on it.
    CountInputBytes(capacity);
    assert(NothingGivenBackBelowReader(JobInputStages()));
    if (CopiesOrSymbolSetOn()) {
        InputRoadStages& road = JobInputStages();
        road.inputCopy.Copy({view, capacity});
        TranslateInput({view, capacity}, false, road.symbolSet.Table());
        road.debugCopy.Copy({view, capacity});
    }
    Read result;
    result.filled = capacity;
    result.readAny = true;
    return result;
}

bool RawReaderStage::TakeStraight(std::span<std::uint8_t> to) {
    const auto capacity = static_cast<std::uint32_t>(to.size());
    if (!PassReadsStraight() || !TakeReadAhead(InputHandle(), to.data(), capacity)) return false;
    assert(NothingGivenBackBelowReader(JobInputStages()));
    CountInputBytes(capacity);
    return true;
}

std::span<std::uint8_t> RawReaderStage::InPlaceView(std::uint32_t capacity) {
    const IoParseFields& ps = IoParse();
    const CodecParseFields& codec = CodecParse();
    // The block would come to the buffer exactly as the file holds it: no
    // cipher, decoder, Canon strip or byte split works on it, and it is not
    // the job's first block (whose language test, leading zeros and size
    // check work on a copy).
    InputRoadStages& road = JobInputStages();
    const PreparseCache& cache = road.source.Cache();
    const bool unchanged = !ByteMode() && ps.FirstBlockReadOfJob == 0 && ps.SKIPUNTILEND == 0 &&
                           ps.DONOTPROCESSINCOMINGSTREAM == 0 && cache.PreparseChunkList == nullptr &&
                           cache.inputCompletelyInMem == 0 && CipherIdle() && codec.DecompressionState == 0 &&
                           CanonStripIdle(road.decoders.Decoding()) && !OutputLimitPassed();
    if (!unchanged) return {};
    return MapInputBytes(InputHandle(), capacity);
}

std::size_t RawReaderStage::Produce(std::span<std::uint8_t> to) {
    const auto capacity = static_cast<std::uint32_t>(to.size() < UINT32_MAX ? to.size() : UINT32_MAX);
    Call call;
    const Read read = ReadOn(to.data(), 0, capacity, true, call);
    return read.killed ? 0 : read.filled;
}

}  // namespace qor
