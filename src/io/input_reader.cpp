// The raw reader: every raw byte of the job enters here.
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
#include "io/language_detection.h"
#include "io/output_sink.h"
#include "io/port_records.h"
#include "io/raw_reader_stage.h"

namespace qor {

namespace {

bool ByteMode() {
    const IoParseFields& ps = IoParse();
    return InputHandle() == kStdHandle || ps.PCLPRECISEMODE != 0;
}

// Step 9 on the bytes read in a pass: copies, the probe and the symbol set.
[[gnu::always_inline]] inline void AfterRead(std::uint8_t* bytes, std::uint32_t n, bool firstBlockNothingQueued) {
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

// Whether a read would fill the buffer with new input read in block mode and
// leave it as read: the decoder holds nothing, no
// cipher, Canon strip, symbol set or port copy works on the bytes, and it is
// not the job's first block (whose size check, probe and leading zeros work
// on it). An emulation reading a command at a time meets this on nearly
// every call.
bool PassReadsStraight() {
    const IoParseFields& ps = IoParse();
    const CodecParseFields& codec = CodecParse();
    // BlockPassesAsRead, past the first block.
    return ps.FirstBlockReadOfJob == 0 && ps.DONOTPROCESSINCOMINGSTREAM == 0 &&
           ps.SKIPUNTILEND == 0 && ps.INSYMBOLSET == 0 && !ByteMode() && codec.DecompressionState == 0 &&
           CipherIdle() && CanonStripIdle() && !(Commands != nullptr && IoCommands().PortList != nullptr);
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
        const bool firstBlockNothingQueued = ps.FirstBlockReadOfJob && atFront && filled == 0;
        for (;;) {
            const std::uint32_t readStart = filled;
            NewInput in = ByteMode() ? ReadByteMode(buffer, filled, capacity - filled)
                                     : ReadBlockMode(buffer, filled, capacity - filled);
            if (ByteMode()) {
                if (ps.SKIPUNTILEND) in.count = 0;
                else {
                    const std::int32_t stripped =
                        EraseCanonheaders(buffer + readStart, static_cast<std::int32_t>(in.count));
                    in.count = stripped > 0 ? static_cast<std::uint32_t>(stripped) : 0;
                }
                CountInputBytes(in.count);
            }
            result.readAny = result.readAny || in.readAny;
            filled += in.count;
            if (ps.FirstBlockReadOfJob && !call.sizeChecked) {
                call.sizeChecked = true;
                if (IoCommands().KILLJOBSWITHLESSBYTES > 0 &&
                    static_cast<std::int64_t>(IoCommands().KILLJOBSWITHLESSBYTES) > in.count) {
                    LogF(100, "Job killed: less than %i bytes", IoCommands().KILLJOBSWITHLESSBYTES);
                    result.killed = true;
                    result.filled = filled;
                    return result;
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
    result.filled = filled;
    return result;
}

RawReaderStage::Read RawReaderStage::TakeView(std::uint8_t* view, std::uint32_t capacity) {
    // Past the first block, in block mode and with nothing in front (the
    // view is offered only then), only the count and the copies work on it.
    CountInputBytes(capacity);
    AfterRead(view, capacity, false);
    Read result;
    result.filled = capacity;
    result.readAny = true;
    return result;
}

bool RawReaderStage::TakeStraight(std::span<std::uint8_t> to) {
    const auto capacity = static_cast<std::uint32_t>(to.size());
    if (!PassReadsStraight() || !TakeReadAhead(InputHandle(), to.data(), capacity)) return false;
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
    const bool unchanged = !ByteMode() && ps.FirstBlockReadOfJob == 0 && ps.SKIPUNTILEND == 0 &&
                           ps.DONOTPROCESSINCOMINGSTREAM == 0 && ps.PreparseChunkList == nullptr &&
                           ps.inputCompletelyInMem == 0 && CipherIdle() && codec.DecompressionState == 0 &&
                           CanonStripIdle() && !OutputLimitPassed();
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
