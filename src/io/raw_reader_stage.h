// The raw reader of the job's input as a stage: what the decompression holds
// first, then new input pulled from the stages before it (the job split, the
// input copies, the symbol set and the debug copy, io/input_road_stages.h),
// on the job's first block with its size check and without its leading
// zeros. The input search (triggers/input_search_stage.h) pulls from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/input_pipeline.h"

namespace qor {

class RawReaderStage final : public InputStage {
    friend class InputStage;

public:
    // What one read of a call did.
    struct Read {
        std::uint32_t filled = 0;  // the end of the bytes in the buffer
        bool readAny = false;      // at least one input byte was read
        bool killed = false;       // the job is shorter than the size it must have: nothing is delivered
    };
    // What a call of the reader keeps from one read to the next.
    struct Call {
        bool sizeChecked = false;  // the first block's size was checked
    };
    // New input into buffer[filled, capacity). atFront: nothing of the call
    // stands in front of it (the job's first block is then probed and
    // loses its leading zeros).
    Read ReadOn(std::uint8_t* buffer, std::uint32_t filled, std::uint32_t capacity, bool atFront, Call& call);
    // A view of InPlaceView, whose capacity bytes stand for the read of a
    // call with nothing in front: counted and copied.
    Read TakeView(std::uint8_t* view, std::uint32_t capacity);
    // The buffer filled whole from the read-ahead and counted, where a read
    // would leave the bytes as they are (no decoder, cipher, Canon strip,
    // symbol set or port, not the first block, block mode); false, with
    // nothing done, otherwise.
    bool TakeStraight(std::span<std::uint8_t> to);
    // A view of the next capacity bytes of the input file where a read would
    // give them as the file holds them (see GetNextDataInPlace); empty
    // otherwise.
    std::span<std::uint8_t> InPlaceView(std::uint32_t capacity);

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override;
};

}  // namespace qor
