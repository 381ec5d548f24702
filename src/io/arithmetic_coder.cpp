// The compressed stream "TSECD": an adaptive order-0 arithmetic coder with
// 16-bit code values, bits packed least significant first.
#include "io/arithmetic_coder.h"

#include <algorithm>
#include <cstring>

#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "io/codec.h"
#include "io/codec_fields.h"
#include "io/input_road_stages.h"
#include "io/io_fields.h"
#include "io/output_sink.h"

namespace qor {

// Compresses output blocks and expands input with an arithmetic coder whose model adapts as it
// goes. Both directions start from the same StartModel table and call UpdateModel after each data
// symbol, so no table travels in the stream. DoEncode codes one block per call and carries
// unfinished bits over to the next; DecodeMain copies input to a store and decodes it back into
// the caller's buffer, stopping wherever bits run out. CompressionState goes from 1 to 2 with the
// marker, DecompressionState from 1 through 2 (filling the window) to 3 (decoding).
// ExitCodecStreams has to run last, since it writes the end symbol.
EncodeStruct* EncodeStructPtr = nullptr;

// Returns a reference to the stored pointer, so creating and freeing the decoder assign through
// it.
DecodeStruct*& DecoderState() { return JobInputStages().decoders.Coder(); }

namespace {

constexpr std::int32_t kTopValue = 65535;
constexpr std::int32_t kFirstQuarter = 16384;
constexpr std::int32_t kHalf = 32768;
constexpr std::int32_t kThirdQuarter = 49152;
// Indexes 1 to 256 stand for bytes and 257 ends the stream; index 0 is no symbol.
constexpr std::int32_t kEndSymbol = 257;
// Must stay below a quarter of the code range: after the shifts the interval is wider than 16384,
// so even a symbol of frequency 1 keeps a share of its own. It also keeps the products in Narrow,
// at most 65536 * 16383, within 32 bits.
constexpr std::int32_t kMaxFrequency = 16383;
constexpr std::uint32_t kMinOutputBuffer = 2048;
constexpr std::uint32_t kOutputGrowth = 512;
constexpr char kMarker[] = "TSECD";
constexpr std::uint32_t kMarkerLength = 5;

void StartModel(CoderModel& m) {
    for (int v = 0; v < 256; ++v) {
        m.ByteToIndex[v] = v + 1;
        m.IndexToByte[v + 1] = static_cast<std::uint8_t>(v);
    }
    m.IndexToByte[0] = 0;
    m.IndexToByte[257] = 0;
    for (int i = 0; i <= 257; ++i) {
        m.Freq[i] = 1;
        // CumFreq[i] is the sum of the frequencies behind index i: 257 in total at index 0, and 0
        // at the end symbol.
        m.CumFreq[i] = 257 - i;
    }
    // Differs from every real frequency, which is at least 1, so the search in UpdateModel stops
    // at index 1 at the latest.
    m.Freq[0] = 0;
}

// Keeps the indexes sorted by falling frequency. The symbol first changes places with the foremost
// one of equal frequency, so adding 1 cannot break the order. Callers pass byte symbols only, so
// the end symbol stays at index 257 with frequency 1.
void UpdateModel(CoderModel& m, std::int32_t s) {
    if (m.CumFreq[0] == kMaxFrequency) {
        std::int32_t cum = 0;
        for (int i = 257; i >= 0; --i) {
            // Rounding up keeps a frequency of 1 at 1 (3 becomes 2), so no symbol loses its share;
            // index 0 stays 0.
            m.Freq[i] = (m.Freq[i] + 1) / 2;
            m.CumFreq[i] = cum;
            cum += m.Freq[i];
        }
    }
    std::int32_t i = s;
    while (m.Freq[i] == m.Freq[i - 1]) --i;
    if (i < s) {
        const std::uint8_t byteI = m.IndexToByte[i];
        const std::uint8_t byteS = m.IndexToByte[s];
        m.IndexToByte[i] = byteS;
        m.IndexToByte[s] = byteI;
        m.ByteToIndex[byteI] = s;
        m.ByteToIndex[byteS] = i;
    }
    m.Freq[i] += 1;
    // The indexes in front of the symbol count it in their sums, so each of them grows by one.
    while (i > 0) {
        --i;
        m.CumFreq[i] += 1;
    }
}

// Narrows [low, high] to the symbol's share of the range.
void Narrow(const CoderModel& m, std::int32_t s, std::int32_t& low, std::int32_t& high) {
    const std::uint32_t range = static_cast<std::uint32_t>(high - low) + 1;
    const std::uint32_t total = static_cast<std::uint32_t>(m.CumFreq[0]);
    // high is computed first because both lines need the old low. In a fresh model byte 65 has
    // index 66, with sums 192 and 191 of 257: the range 0 to 65535 narrows to 48705 to 48959.
    high = low + static_cast<std::int32_t>(range * static_cast<std::uint32_t>(m.CumFreq[s - 1]) / total) - 1;
    low = low + static_cast<std::int32_t>(range * static_cast<std::uint32_t>(m.CumFreq[s]) / total);
}

// ---- encoder ----

// Appends one byte to the block's coded output; false when it cannot grow.
bool PutCodedByte(EncodeStruct& e, std::uint8_t byte) {
    if (e.Output == nullptr) return false;
    if (e.OutputFill == e.OutputSize) {
        // The sum is formed in 64 bits so that it cannot wrap.
        void* grown = ts_realloc(e.Output, static_cast<std::uint64_t>(e.OutputSize) + kOutputGrowth);
        if (grown == nullptr) {
            DebugInLogFile("Mallco Error in DoEncode 3", 10);
            CodecParse().CompressionState = 0;
            // The stream cannot be finished any more: the output is broken.
            RecordOutputFailure("the compressed output stream could not be continued");
            return false;
        }
        e.Output = static_cast<std::uint8_t*>(grown);
        e.OutputSize += kOutputGrowth;
    }
    e.Output[e.OutputFill++] = byte;
    return true;
}

// Once the output could not grow, further bits are dropped: the block is lost.
struct BitWriter {
    EncodeStruct& e;
    bool ok = true;

    // Bits enter at the top and move down, so the first of eight ends up in bit 0: a 1 followed by
    // seven zeros gives 0x01.
    void OutputBit(int bit) {
        e.BitBuffer >>= 1;
        if (bit) e.BitBuffer |= 0x80;
        if (--e.BitsToGo == 0) {
            if (ok) ok = PutCodedByte(e, static_cast<std::uint8_t>(e.BitBuffer & 0xFF));
            e.BitsToGo = 8;
        }
    }
    // Pending bits are the opposite of the bit that settles them: with two pending, a 0 is written
    // as 0, 1, 1.
    void BitPlusFollow(int bit) {
        OutputBit(bit);
        while (e.PendingBits > 0) {
            OutputBit(!bit);
            --e.PendingBits;
        }
    }
};

// Shifts out leading bits until the interval is wide enough for the next symbol. After the first
// byte 65 (48705 to 48959) both ends lie in the upper half: a 1 is written, and the interval
// becomes 31874 to 32383.
void EncodeSymbol(BitWriter& w, std::int32_t s) {
    EncodeStruct& e = w.e;
    Narrow(e.Model, s, e.Low, e.High);
    for (;;) {
        if (e.High < kHalf) {
            w.BitPlusFollow(0);
        } else if (e.Low >= kHalf) {
            w.BitPlusFollow(1);
            e.Low -= kHalf;
            e.High -= kHalf;
        } else if (e.Low >= kFirstQuarter && e.High < kThirdQuarter) {
            // The interval straddles the middle, so the next bit is still open; it is counted, and
            // BitPlusFollow writes it once a later shift decides.
            ++e.PendingBits;
            e.Low -= kFirstQuarter;
            e.High -= kFirstQuarter;
        } else {
            break;
        }
        e.Low = 2 * e.Low;
        // high is inclusive, so a 1 is shifted in where low takes a 0.
        e.High = 2 * e.High + 1;
    }
}

void StartEncoder(EncodeStruct& e) {
    StartModel(e.Model);
    e.Low = 0;
    e.High = kTopValue;
    e.PendingBits = 0;
    e.BitBuffer = 0;
    e.BitsToGo = 8;
}

// Also releases Output. Code that hands the output block on has to clear e.Output first, or the
// block would be freed here.
void FreeEncoder() {
    if (EncodeStructPtr == nullptr) return;
    ts_free(EncodeStructPtr->Output);
    ts_destroy(EncodeStructPtr);
    EncodeStructPtr = nullptr;
}

// Ends the coded stream: the end symbol, the closing bits, the last partial
// byte and two zero bytes, which complete the decoder's 16-bit window.
void FinishEncoder(std::uint8_t mode) {
    // What the write buffers still hold is coded before the stream ends.
    if (mode == 1) {
        TotalEraseWriteBuffer();
    } else {
        OutputWriteBufferToFile();
    }
    EncodeStruct& e = *EncodeStructPtr;
    // DoEncode leaves Output null between blocks, so the ending needs a buffer of its own.
    e.Output = static_cast<std::uint8_t*>(ts_malloc(kMinOutputBuffer));
    e.OutputFill = 0;
    e.OutputSize = e.Output != nullptr ? kMinOutputBuffer : 0;
    BitWriter w{e};
    EncodeSymbol(w, kEndSymbol);
    // The extra pending bit makes the closing code two bits, 01 or 10, which pick a quarter lying
    // wholly inside the final interval.
    ++e.PendingBits;
    w.BitPlusFollow(e.Low < kFirstQuarter ? 0 : 1);
    // The unfinished bits sit at the top of the buffer: 1, 0, 1 leave 0xA0 with 5 to go, and 0xA0
    // >> 5 gives 5. The byte is written even when no bits are left over, which EndOfCodedStream
    // relies on.
    bool ok = w.ok && PutCodedByte(e, static_cast<std::uint8_t>((e.BitBuffer >> e.BitsToGo) & 0xFF));
    ok = ok && PutCodedByte(e, 0) && PutCodedByte(e, 0);
    if (e.Output == nullptr) {
        DebugInLogFile("Mallco Error in DoEncode 3", 10);
        RecordOutputFailure("the compressed output stream could not be ended");
        ok = false;
    }
    std::uint8_t* bytes = e.Output;
    const std::uint32_t count = e.OutputFill;
    e.Output = nullptr;
    FreeEncoder();
    CodecParse().CompressionState = 0;
    // The archives, ports and debug copy hold the plain job: the closing
    // bytes end the coded stream of the output alone.
    if (ok) WriteCodedStreamEnd(bytes, count);
    ts_free(bytes);
}

// ---- decoder ----

bool BitAvailable(const DecodeStruct& d) { return d.BitsToGo > 0 || d.StoreReadPos < d.StoreLength; }

// Does not check for data: callers have to ask BitAvailable first. BytesTaken excludes the marker,
// which DecodeMain skips by moving the read position.
int InputBit(DecodeStruct& d) {
    if (d.BitsToGo == 0) {
        d.BitBuffer = d.Store[d.StoreReadPos++];
        d.BitsToGo = 8;
        ++d.BytesTaken;
    }
    const int bit = d.BitBuffer & 1;
    d.BitBuffer >>= 1;
    --d.BitsToGo;
    return bit;
}

void FreeDecoder() {
    if (DecoderState() == nullptr) return;
    ts_free(DecoderState()->Store);
    ts_destroy(DecoderState());
    DecoderState() = nullptr;
}

// Appends coded bytes to the store, dropping what was consumed before.
bool AppendToStore(DecodeStruct& d, const std::uint8_t* bytes, std::uint32_t length) {
    if (length == 0) return true;
    const std::uint32_t unread = d.StoreLength - d.StoreReadPos;
    // Moving the unread bytes to the front lets a later append reuse the block, which grows only
    // when its real size is too small.
    if (d.Store != nullptr && d.StoreReadPos > 0) {
        std::memmove(d.Store, d.Store + d.StoreReadPos, unread);
        d.StoreReadPos = 0;
        d.StoreLength = unread;
    }
    const std::uint64_t needed = static_cast<std::uint64_t>(unread) + length;
    if (d.Store == nullptr || needed > ts_blocksize(d.Store)) {
        void* grown = d.Store == nullptr ? ts_malloc(needed) : ts_realloc(d.Store, needed);
        if (grown == nullptr) return false;
        d.Store = static_cast<std::uint8_t*>(grown);
    }
    std::memcpy(d.Store + d.StoreLength, bytes, length);
    d.StoreLength += length;
    return true;
}

// The store is used up: it is released (the bit buffer keeps its bits).
void ReleaseStoreWhenEmpty(DecodeStruct& d) {
    if (d.Store != nullptr && d.StoreReadPos >= d.StoreLength) {
        ts_free(d.Store);
        // DrainAfterEnd takes a null store as the sign that nothing is left to hand on.
        d.Store = nullptr;
        d.StoreLength = 0;
        d.StoreReadPos = 0;
    }
}

// The end symbol came. The encoder wrote 2 bits after the last renormalising
// shift, the partial byte and two zero bytes; the decoder has consumed 14
// bits more than the encoder wrote. So the stream's length is known, and the
// closing bytes not yet taken are dropped when they come, never passed on.
void EndOfCodedStream(DecodeStruct& d) {
    const std::uint64_t consumedBits = static_cast<std::uint64_t>(d.BytesTaken) * 8 - d.BitsToGo;
    // With 10 bytes taken and 2 bits to go, 78 bits are consumed and 64 were written: 8 full bytes
    // plus 3 closing ones make 11, so one closing byte is still to come.
    const std::uint64_t streamBytes = (consumedBits - 14) / 8 + 3;
    d.ClosingBytesLeft = static_cast<std::uint32_t>(streamBytes - d.BytesTaken);
    d.Ended = 1;
    DebugInLogFile("Compressed data stream ended", 100);
}

// Drops the closing bytes that have arrived and hands on the plain bytes that
// follow the stream; the decoder is released once nothing is left.
std::uint32_t DrainAfterEnd(DecodeStruct& d, std::uint8_t* out, std::uint32_t room) {
    const std::uint32_t skip = std::min(d.ClosingBytesLeft, d.StoreLength - d.StoreReadPos);
    d.StoreReadPos += skip;
    d.ClosingBytesLeft -= skip;
    const std::uint32_t n = std::min(room, d.StoreLength - d.StoreReadPos);
    if (n > 0) std::memmove(out, d.Store + d.StoreReadPos, n);
    d.StoreReadPos += n;
    ReleaseStoreWhenEmpty(d);
    // Until both conditions hold, the ended decoder stays, and DecodeMain comes straight back here
    // with the next input.
    if (d.ClosingBytesLeft == 0 && d.Store == nullptr) {
        FreeDecoder();
        CodecParse().DecompressionState = 0;
    }
    return n;
}

bool DecoderActiveNow() { return DecoderState() != nullptr; }

}  // namespace

// Returns 0 when the block and count may be used as they now stand, and 1 when the data were not
// coded and the caller's block is untouched. On success block points to a new allocation that
// passes to the caller; the old one is not released here.
int DoEncode(std::uint8_t** block, std::uint32_t* count) {
    if (ParseStruct == nullptr || block == nullptr || count == nullptr) return 1;
    // An empty block starts no stream, so no marker is written for it.
    if (*count == 0) return 0;
    if (*block == nullptr) return 1;
    const std::uint8_t state = CodecParse().CompressionState;
    if (state == 0) return 1;
    if (EncodeStructPtr == nullptr) {
        // A started stream whose encoder is gone cannot be continued with a fresh model.
        if (state != 1) {
            CodecParse().CompressionState = 0;
            return 1;
        }
        EncodeStructPtr = ts_create<EncodeStruct>();
        if (EncodeStructPtr == nullptr) {
            DebugInLogFile("Mallco Error in DpEncode 1", 10);
            CodecParse().CompressionState = 0;
            return 1;
        }
        StartEncoder(*EncodeStructPtr);
    }
    EncodeStruct& e = *EncodeStructPtr;
    const std::uint32_t size = std::max(*count, kMinOutputBuffer);
    e.Output = static_cast<std::uint8_t*>(ts_malloc(size));
    if (e.Output == nullptr) {
        DebugInLogFile("Mallco Error in DoEncode 1", 10);
        CodecParse().CompressionState = 0;
        // Plain bytes behind a started coded stream would be garbage.
        if (state == 2) RecordOutputFailure("the compressed output stream could not be continued");
        return 1;
    }
    e.OutputSize = size;
    e.OutputFill = 0;
    if (state == 1) {
        std::memcpy(e.Output, kMarker, kMarkerLength);
        e.OutputFill = kMarkerLength;
        // State 2 tells ExitCodecStreams that the stream has begun and needs an ending.
        CodecParse().CompressionState = 2;
    }
    BitWriter w{e};
    const std::uint8_t* bytes = *block;
    for (std::uint32_t i = 0; i < *count && w.ok; ++i) {
        const std::int32_t s = e.Model.ByteToIndex[bytes[i]];
        EncodeSymbol(w, s);
        // Updating after the symbol is coded matches the decoder, which knows a symbol only once
        // it is decoded.
        UpdateModel(e.Model, s);
    }
    *block = e.Output;
    *count = e.OutputFill;
    // Bits short of a full byte stay in the encoder, so a short block may come out with a count of
    // 0.
    e.Output = nullptr;
    e.OutputFill = 0;
    e.OutputSize = 0;
    return 0;
}

// buffer holds length input bytes and takes up to maximum plain bytes. Input that is not coded is
// left in place and its length returned. When the result fills maximum, more may be waiting, and a
// call with length 0 goes on from the store.
std::uint32_t DecodeMain(std::uint8_t* buffer, std::uint32_t length, std::uint32_t maximum) {
    if (maximum == 0 || ParseStruct == nullptr) return 0;
    if (buffer == nullptr) length = 0;
    bool markerHere = false;
    if (CodecParse().CompressionMarkerTested == 0 && IoParse().FirstBlockReadOfJob != 0 &&
        CodecParse().DecompressionState == 0) {
        // The whole marker and at least one further byte must be in this block; a marker split
        // between two blocks is not recognised.
        if (length < kMarkerLength + 1 || std::memcmp(buffer, kMarker, kMarkerLength) != 0) return length;
        CodecParse().DecompressionState = 1;
        markerHere = true;
        DebugInLogFile("Data stream is decoded", 50);
    }
    if (CodecParse().DecompressionState == 0) return length;
    if (CodecParse().DecompressionState == 1) {
        DecoderState() = ts_create<DecodeStruct>();
        if (DecoderState() == nullptr) {
            DebugInLogFile("Mallco Error in Decode 1", 10);
            CodecParse().DecompressionState = 0;
            return length;
        }
        StartModel(DecoderState()->Model);
        DecoderState()->High = kTopValue;
        CodecParse().DecompressionState = 2;
    }
    if (!DecoderActiveNow()) {
        CodecParse().DecompressionState = 0;
        return length;
    }
    DecodeStruct& d = *DecoderState();
    if (!AppendToStore(d, buffer, length)) {
        DebugInLogFile("Mallco Error in Decode 2", 10);
        FreeDecoder();
        CodecParse().DecompressionState = 0;
        return length;
    }
    // The store was empty before this block, so the marker sits at its start.
    if (markerHere) d.StoreReadPos = kMarkerLength;

    if (d.Ended) return DrainAfterEnd(d, buffer, maximum);

    if (CodecParse().DecompressionState == 2) {
        while (d.StartBitsRead < 16 && BitAvailable(d)) {
            d.Value = 2 * d.Value + InputBit(d);
            ++d.StartBitsRead;
        }
        ReleaseStoreWhenEmpty(d);
        // State 2 remains, and the next call goes on filling the 16-bit window.
        if (d.StartBitsRead < 16) return 0;
        CodecParse().DecompressionState = 3;
    }

    std::uint32_t produced = 0;
    while (produced < maximum) {
        // Resume means that an earlier call already chose the symbol and narrowed the interval but
        // ran out of bits while shifting; doing it again would corrupt the state.
        if (!d.Resume) {
            const std::uint32_t range = static_cast<std::uint32_t>(d.High - d.Low) + 1;
            // Reverses Narrow. In a fresh model a Value of 48800 gives (48801 * 257 - 1) / 65536 =
            // 191, and the first index whose sum is not above 191 is 66, byte 65.
            const std::int32_t cum = static_cast<std::int32_t>(
                (static_cast<std::uint32_t>(d.Value - d.Low + 1) * static_cast<std::uint32_t>(d.Model.CumFreq[0]) - 1) /
                range);
            // Searching from the front finds frequent symbols first, thanks to the order
            // UpdateModel keeps.
            std::int32_t s = 1;
            while (s < kEndSymbol && d.Model.CumFreq[s] > cum) ++s;
            d.CurrentSymbol = s;
            Narrow(d.Model, s, d.Low, d.High);
            d.Resume = 1;
        }
        bool suspended = false;
        // Repeats the encoder's shifts case for case, moving Value along with the interval so that
        // it stays inside.
        for (;;) {
            std::int32_t subtract;
            if (d.High < kHalf) {
                subtract = 0;
            } else if (d.Low >= kHalf) {
                subtract = kHalf;
            } else if (d.Low >= kFirstQuarter && d.High < kThirdQuarter) {
                subtract = kFirstQuarter;
            } else {
                break;
            }
            // Waits for the next coded byte without touching the state, so
            // the next call repeats this test with the same values.
            if (!BitAvailable(d)) {
                suspended = true;
                break;
            }
            d.Value -= subtract;
            d.Low -= subtract;
            d.High -= subtract;
            d.Low = 2 * d.Low;
            d.High = 2 * d.High + 1;
            d.Value = 2 * d.Value + InputBit(d);
        }
        if (suspended) break;
        d.Resume = 0;
        // Tested only after the shifts are complete, because the length computed in
        // EndOfCodedStream counts their bits.
        if (d.CurrentSymbol == kEndSymbol) {
            EndOfCodedStream(d);
            return produced + DrainAfterEnd(d, buffer + produced, maximum - produced);
        }
        // Overwriting the input is possible because AppendToStore has copied it. The byte is read
        // before UpdateModel, which may move it to another index.
        buffer[produced++] = d.Model.IndexToByte[d.CurrentSymbol];
        UpdateModel(d.Model, d.CurrentSymbol);
    }
    ReleaseStoreWhenEmpty(d);
    return produced;
}

void ExitCodecStreams(std::uint8_t mode) {
    if (ParseStruct == nullptr) return;
    if (CodecParse().DecompressionState != 0 || DecoderState() != nullptr) {
        if (CodecParse().DecompressionState != 0) DebugInLogFile("Not all Compressed Data read", 10);
        FreeDecoder();
        CodecParse().DecompressionState = 0;
    }
    // In state 1 no marker has gone out yet, so there is no stream to end.
    if (CodecParse().CompressionState == 2 && EncodeStructPtr != nullptr) {
        FinishEncoder(mode);
    } else {
        // An encoder stopped by a failure is released without an ending.
        FreeEncoder();
    }
}

}  // namespace qor
