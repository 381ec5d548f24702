/*
 * Turns blocks of the source into plain job bytes inside the caller's buffer. Produce pulls a
 * block and, unless it can pass as read, runs DecryptArray, DecodeMain and EraseCanonheaders on
 * it, each taking the length the one before returned. TakeHeld drains what the decompression kept
 * back. The functions at the end reset the road's stages and make, free and measure the states
 * that last a cycle.
 */
#include "io/input_decoders.h"

#include <algorithm>

#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/input_reader.h"
#include "io/input_road_stages.h"
#include "io/input_source.h"
#include "io/io_fields.h"

namespace qor {

namespace {

// Whether the decipher, decode and Canon strip steps would leave a block as
// read: each is then passed over.
bool BlockPassesAsRead(const CycleDecoding& decoding) {
    const CodecParseFields& codec = CodecParse();
    // A decoder can still start while the marker is untested on the job's first block, so such a
    // block does not pass.
    const bool noDecoder = codec.DecompressionState == 0 &&
                           (codec.CompressionMarkerTested != 0 || IoParse().FirstBlockReadOfJob == 0);
    return CipherIdle() && noDecoder && CanonStripIdle(decoding);
}

std::uint32_t Room(std::span<std::uint8_t> to) {
    // The codec counts in 32 bits, so a larger span is used only up to UINT32_MAX.
    return static_cast<std::uint32_t>(std::min<std::size_t>(to.size(), UINT32_MAX));
}

}  // namespace

bool CipherIdle() {
    const CodecParseFields& codec = CodecParse();
    // With keys found, the cipher is not idle until the first bytes have been read, since they
    // decide DoDecryption.
    return codec.EncryptionFoundKeys == 0 || (codec.DoDecryption == 0 && codec.DoDecryptionFirstBytesRead != 0);
}

template <class Before>
std::size_t DecoderStageOver<Before>::TakeHeld(std::span<std::uint8_t> to) {
    std::size_t n = 0;
    while (n < to.size() && CodecParse().DecompressionState != 0) {
        // An input length of 0 asks only for output from earlier blocks. The state can stay
        // nonzero with nothing to give, so a zero result must end the loop.
        const std::uint32_t decoded = DecodeMain(to.data() + n, 0, Room(to.subspan(n)));
        if (decoded == 0) break;
        n += decoded;
    }
    return n;
}

template <class Before>
std::size_t DecoderStageOver<Before>::Produce(std::span<std::uint8_t> to) {
    readAny_ = false;
    const std::uint32_t room = Room(to);
    for (;;) {
        std::size_t got = this->template PullBeforeAs<Before>(to.first(room));
        // An end after blocks that came to nothing leaves readAny_ true, which tells it from an
        // input without bytes.
        if (got == 0) return 0;
        readAny_ = true;
        if (BlockPassesAsRead(*decoding_)) return got;
        if (IoParse().FirstBlockReadOfJob != 0) {
            // With room for 4096 and a source giving 1000 at a time, the pulls bring 1000 four
            // times and then 96. A block that passes as read has already been returned, short or
            // not.
            while (got < room) {
                const std::size_t more = this->template PullBeforeAs<Before>(to.subspan(got, room - got));
                if (more == 0) break;
                got += more;
            }
        }
        std::uint32_t n = DecryptArray(to.data(), static_cast<std::uint32_t>(got));
        // The input is n bytes but the output may grow to room, as decoded data can be longer than
        // its source.
        n = DecodeMain(to.data(), n, room);
        const std::int32_t stripped = EraseCanonheaders(*decoding_, to.data(), static_cast<std::int32_t>(n));
        // A block that deciphers, decodes or strips to nothing is not the end
        // of the input: read on.
        if (stripped > 0) return static_cast<std::size_t>(stripped);
    }
}

template class DecoderStageOver<SourceStage>;
template class DecoderStageOver<InputStage>;

void EndInputRoadStages() {
    g_inputRoadStages.source.Reset();
    g_inputRoadStages.decoders.Reset();
    g_inputRoadStages.split.Reset();
    g_inputRoadStages.inputCopy.Reset();
    g_inputRoadStages.symbolSet.Reset();
    g_inputRoadStages.debugCopy.Reset();
    g_inputRoadStages.rawReader.Reset();
    g_inputRoadStages.configBlock.Reset();
    g_inputRoadStages.count = InputByteCount{};
}

bool MakeRecordStageStates() {
    InputRoadStages& road = g_inputRoadStages;
    // The chain stops at the first Make that fails. The cleanup then calls Free on all five
    // states, including those whose Make was not reached.
    if (road.split.MachineState().Make() && road.symbolSet.TableState().Make() && road.source.AheadState().Make() &&
        road.decoders.DecodingState().Make() && road.source.CacheState().Make())
        return true;
    FreeRecordStageStates();
    return false;
}

void FreeRecordStageStates() {
    InputRoadStages& road = g_inputRoadStages;
    road.split.MachineState().Free();
    road.symbolSet.TableState().Free();
    road.source.AheadState().Free();
    road.decoders.DecodingState().Free();
    road.source.CacheState().Free();
}

// Sums the same five states that are made and freed above; a state added to one of the three
// functions belongs in the others too.
std::uint64_t RecordStageStatesSize() {
    InputRoadStages& road = g_inputRoadStages;
    return road.split.MachineState().Size() + road.symbolSet.TableState().Size() + road.source.AheadState().Size() +
           road.decoders.DecodingState().Size() + road.source.CacheState().Size();
}

}  // namespace qor
