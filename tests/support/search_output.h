// What a test puts into the search stage's output (the replacement queue,
// the bytes given back) and reads of it, through the stage's own calls.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

#include "io/input_road_stages.h"

namespace qor::test {

inline void QueueInSearchStage(std::string_view bytes) {
    SearchStageOutput& out = SearchOutput();
    std::memcpy(out.Queue(), bytes.data(), bytes.size());
    out.SetQueueLength(static_cast<std::uint32_t>(bytes.size()));
}

inline void GiveBackToSearchStage(std::string_view bytes) {
    SearchOutput().AppendToRest(reinterpret_cast<const std::uint8_t*>(bytes.data()),
                                static_cast<std::uint32_t>(bytes.size()));
}

inline std::string SearchQueueText() {
    const auto q = SearchOutput().Queued();
    return {reinterpret_cast<const char*>(q.data()), q.size()};
}

inline std::string SearchRestText() {
    const auto r = SearchOutput().Rest();
    return r.data() == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(r.data()), r.size());
}

// Bytes wait in front of the unread input.
inline bool SearchStageHoldsBytes() { return SearchOutput().QueueLength() > 0 || SearchOutput().RestLength() > 0; }

}  // namespace qor::test
