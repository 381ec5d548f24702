// The stage behind the source: the cipher ("TSD"), the stream decompression
// ("TSECD") and the strip of Canon packet headers, in that order, on each
// block pulled from the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "base/counted_state.h"
#include "io/input_pipeline.h"

namespace qor {

// Whether no cipher works on the input (none configured, or the first block
// held no marker).
bool CipherIdle();

// What the decoders carry from block to block of a cycle: the Canon strip's
// place in the stream's packets (a header may span blocks) and whether byte
// mode's cipher marker was decided. The byte mode's split, which deciphers
// and strips each byte itself, reaches the road's at its fixed place. (The
// fields keep the order, and so the size, they had in the parse record.)
struct CycleDecoding {
    std::uint8_t CanonTestPending = 1;       // the cycle's first block is still to be tested
    std::int32_t CanonOffsetToNext = -9999;  // -9999 or less: no Canon stream
    std::uint8_t CanonHeader[10] = {};
    std::uint32_t CanonHeaderCount = 0;
    std::int32_t CanonDeleteCount = 0;
    std::uint8_t InputCipherMarkerDecided = 0;  // byte mode: "TSD" matched or ruled out
};

// Canon print streams wrap the job in packets behind 10-byte headers: strips
// them from a block in place; the new length (io/canon_strip.cpp).
std::int32_t EraseCanonheaders(CycleDecoding& state, std::uint8_t* bytes, std::int32_t length);
// Whether EraseCanonheaders leaves the next block as it is.
bool CanonStripIdle(const CycleDecoding& state);

class SourceStage;
struct DecodeStruct;

// Before: the type of the stage it pulls from (InputStage: any stage).
template <class Before>
class DecoderStageOver final : public InputStage {
    friend class InputStage;

public:
    // Bytes the decompression still holds from earlier blocks (it may make
    // more than a block's room), up to to.size(); 0 when it holds none.
    std::size_t TakeHeld(std::span<std::uint8_t> to);
    // Whether the last Pull read input bytes (a block may decode to nothing
    // and the input end behind it).
    bool ReadAny() const { return readAny_; }
    void Reset() override {
        readAny_ = false;
        InputStage::Reset();
    }
    // The arithmetic decoder's state while a compressed stream is decoded (a
    // tracked record of io/arithmetic_coder.cpp, freed by ExitCodecStreams);
    // null otherwise.
    DecodeStruct*& Coder() { return coder_; }
    // Its state lasts the cycle, as the first block's decisions do: the
    // road's is made and freed with the cycle's records
    // (MakeRecordStageStates) and weighs on the heap count as its place in
    // them did. Reset leaves it.
    CycleDecoding& Decoding() { return *decoding_; }
    CountedState<CycleDecoding>& DecodingState() { return decoding_; }

protected:
    // What the decompression holds, else the next block read that does not
    // decode to nothing. The decisions made on the first block (cipher,
    // decompression and Canon markers) are made on it whole: a source that
    // gives fewer bytes at a time is asked again until it is full or ends.
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    bool readAny_ = false;
    DecodeStruct* coder_ = nullptr;
    CountedState<CycleDecoding> decoding_;
};

// The road's: behind the source.
using DecoderStage = DecoderStageOver<SourceStage>;
extern template class DecoderStageOver<SourceStage>;
extern template class DecoderStageOver<InputStage>;

}  // namespace qor
