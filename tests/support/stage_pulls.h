// The split tests of the input road's stages: everything a stage delivers,
// pulled with a given room.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "io/input_pipeline.h"

namespace qor::test {

// Everything the stage delivers until it gives 0, each pull given room
// bytes; a pull that writes beyond its room fails the test. The stage is
// pulled with a direct call, as a stage pulls the one before it: GCC 12's
// link-time constant propagation resolves a virtual call on a stage at its
// fixed place inside a global record to the override of the record's first
// member (the release build pulled the source, or the search, instead).
template <class Stage>
std::string PullEverything(Stage& stage, std::size_t room) {
    std::string all;
    std::vector<std::uint8_t> buffer(room + 1, 0xEE);
    for (int guard = 0; guard < 100000; ++guard) {
        const std::size_t n = InputStage::PullDirect(stage, {buffer.data(), room});
        EXPECT_EQ(buffer[room], 0xEE) << "written beyond the room";
        if (n == 0) break;
        all.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    return all;
}

}  // namespace qor::test
