// What the first reader of a pass of the emulations reads from: the stage
// before the emulation stage (the configuration block stage, over the
// searched input), handed to the reader by the stage as its source.
#pragma once

#include <cstdint>

#include "io/config_block_stage.h"
#include "io/io_state.h"
#include "triggers/input_search_stage.h"

namespace qor {

// Pulled with no virtual call, as the readers pull for every command they
// convert. A later reader of the pass is given none.
class EmulationSource {
public:
    explicit EmulationSource(ConfigBlockStage& before) : before_(&before) {}
    // Up to room bytes into to; 0 when the input is spent.
    std::uint32_t Pull(std::uint8_t* to, std::uint32_t room) {
        // Outside a block the stream passes as it is: the first block's pull
        // (GetNextDataFromInput), which takes the search's straight way in line.
        if (before_->UnreadLength() != 0) return static_cast<std::uint32_t>(before_->Pull({to, room}));
        const std::int32_t n = GetNextDataFromInput(to, room);
        return n > 0 ? static_cast<std::uint32_t>(n) : 0;
    }
    // A block as the front end reads one: on the job's first block, 10 bytes
    // fewer than a room above 500 (room for the UEL the language test may put
    // in front).
    std::uint32_t PullBlock(std::uint8_t* to, std::uint32_t room) {
        return Pull(to, FirstBlockReadOfJob() && room > 500 ? room - 10 : room);
    }

private:
    ConfigBlockStage* before_;
};

}  // namespace qor
