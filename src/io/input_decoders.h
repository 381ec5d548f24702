// The stage behind the source: the cipher ("TSD"), the stream decompression
// ("TSECD") and the strip of Canon packet headers, in that order, on each
// block pulled from the source.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/input_pipeline.h"

namespace qor {

// Whether no cipher works on the input (none configured, or the first block
// held no marker).
bool CipherIdle();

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

protected:
    // What the decompression holds, else the next block read that does not
    // decode to nothing. The decisions made on the first block (cipher,
    // decompression and Canon markers) are made on it whole: a source that
    // gives fewer bytes at a time is asked again until it is full or ends.
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    bool readAny_ = false;
    DecodeStruct* coder_ = nullptr;
};

// The road's: behind the source.
using DecoderStage = DecoderStageOver<SourceStage>;
extern template class DecoderStageOver<SourceStage>;
extern template class DecoderStageOver<InputStage>;

}  // namespace qor
