// The configuration block at the start of a job's data (the UEL, the INI
// text, the closing UEL) as a stage of the input road, behind the first
// block's decision (io/first_block_stage.h), which hands it a block it found:
// it pulls on from that stage while the block lasts, collects the block and
// hands it to the configuration (ReadConfigurationBlock) as bytes, so that
// reading a block never calls back down into the input.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

#include "io/input_pipeline.h"

namespace qor {

class ConfigBlockStage final : public InputStage {
    friend class InputStage;

public:
    // Takes the block out of the front of buffer, whose first length bytes
    // are held, and reads it. fromJob: the block came with the job; the
    // room behind the bytes held is filled again from the stage before
    // while the block lasts, and a block that does not end runs to the end
    // of the input. Otherwise (a start-up program's data) only the bytes held
    // are scanned. Returns the length of what follows the block, now at the
    // front of buffer (data that do not begin with the UEL are left alone).
    std::uint32_t ReadBlock(std::span<std::uint8_t> buffer, std::uint32_t length, bool fromJob);

protected:
    // Outside a block the stream passes as it is.
    std::size_t Produce(std::span<std::uint8_t> to) override { return PullBefore(to); }
};

// Whether the bytes begin with the UEL that opens a configuration block, the
// only form a block is taken in.
bool StartsWithBlockUel(const std::uint8_t* bytes, std::uint32_t length);
// ReadBlock on the buffer: mode 1 (a block in the job) through the road's
// stage, mode 0 (a start-up program's data) on the bytes held alone.
std::uint32_t ReadIniFiletoMemory(std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity,
                                  std::uint8_t mode);

}  // namespace qor
