// What a test puts into the search stage's output (the replacement queue,
// the bytes given back) and reads of it, through the stage's own calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "road/input_road.h"

namespace qor::test {

// The road's search stage, whose output the helpers below reach.
inline SearchStageOutput& SearchStage() { return JobInputRoad().search; }

inline void QueueInSearchStage(std::string_view bytes) {
    SearchStageOutput& out = SearchStage();
    std::memcpy(out.Queue(), bytes.data(), bytes.size());
    out.SetQueueLength(static_cast<std::uint32_t>(bytes.size()));
}

inline void GiveBackToSearchStage(std::string_view bytes) {
    SearchStage().AppendToRest(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                               static_cast<std::uint32_t>(bytes.size()));
}

inline std::string SearchQueueText() {
    const auto q = SearchStage().Queued();
    return {reinterpret_cast<const char*>(q.data()), q.size()};
}

inline std::string SearchRestText() {
    const auto r = SearchStage().Rest();
    return r.data() == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// Bytes wait in front of the unread input.
inline bool SearchStageHoldsBytes() { return SearchStage().QueueLength() > 0 || SearchStage().RestLength() > 0; }

}  // namespace qor::test
