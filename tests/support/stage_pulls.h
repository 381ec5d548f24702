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
// bytes; a pull that writes beyond its room fails the test.
inline std::string PullEverything(InputStage& stage, std::size_t room) {
    std::string all;
    std::vector<std::uint8_t> buffer(room + 1, 0xEE);
    for (int guard = 0; guard < 100000; ++guard) {
        const std::size_t n = stage.Pull({buffer.data(), room});
        EXPECT_EQ(buffer[room], 0xEE) << "written beyond the room";
        if (n == 0) break;
        all.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    return all;
}

}  // namespace qor::test
