// What the first reader of a pass of the emulations reads from: the stage
// before the emulation stage (the configuration block stage, over the
// searched input), handed to the reader by the stage as its source.
#pragma once

#include <cassert>
#include <cstdint>

#include "io/config_block_stage.h"
#include "io/input_road_stages.h"
#include "io/io_state.h"
#include "triggers/input_search_stage.h"

namespace qor {

// Pulled with no virtual call, as the readers pull for every command they
// convert. A later reader of the pass is given none.
class EmulationSource {
public:
    // Up to room bytes into to: the count, 0 or less when the input is
    // spent (as the first block's pull gives it, so that the readers' fill
    // loops test it once).
    std::int32_t PullCount(std::uint8_t* to, std::uint32_t room) {
        // Nothing gives bytes back to the stage before (the configuration
        // block stage reads a block by its own pulls): outside a block the
        // stream passes as it is, the first block's pull, which takes the
        // search's straight way in line.
        assert(JobInputStages().configBlock.UnreadLength() == 0);
        return GetNextDataFromInput(to, room);
    }
    // Up to room bytes into to; 0 when the input is spent.
    std::uint32_t Pull(std::uint8_t* to, std::uint32_t room) {
        const std::int32_t n = PullCount(to, room);
        return n > 0 ? static_cast<std::uint32_t>(n) : 0;
    }
    // A block as the front end reads one: on the job's first block, 10 bytes
    // fewer than a room above 500 (room for the UEL the language test may put
    // in front).
    std::uint32_t PullBlock(std::uint8_t* to, std::uint32_t room) {
        return Pull(to, FirstBlockReadOfJob() && room > 500 ? room - 10 : room);
    }
};

}  // namespace qor
