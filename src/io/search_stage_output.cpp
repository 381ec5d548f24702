/*
 * Moves bytes between the replacement queue, the rest and a caller's buffer, with the queue always
 * delivered ahead of the rest.
 */
#include "io/search_stage_output.h"

#include <cstdint>
#include <cstring>

#include "base/tracked_memory.h"

namespace qor {

bool SearchStageOutput::Unread(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    if (bytes.size() > UINT32_MAX) return false;
    return PutInFrontOfRest(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

bool SearchStageOutput::UnreadAheadOfQueue(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    const std::span<const std::uint8_t> queued = Queued();
    // The queue's length is cleared only once the rest has accepted its bytes, so a refusal loses
    // nothing; the new bytes then land behind the queue.
    if (!queued.empty() && PutInFrontOfRest(queued.data(), static_cast<std::uint32_t>(queued.size())))
        SetQueueLength(0);
    return Unread(bytes);
}

std::uint32_t SearchStageOutput::TakeQueuedAndRest(std::uint8_t* to, std::uint32_t room) {
    const std::span<const std::uint8_t> queued = Queued();
    const auto n = static_cast<std::uint32_t>(queued.size() < room ? queued.size() : room);
    if (n > 0) std::memcpy(to, queued.data(), n);
    // The queue empties whatever was copied, so a room smaller than the queue would lose the bytes
    // beyond it.
    SetQueueLength(0);
    return n + TakeFromRest(to + n, room - n);
}

void SearchStageOutput::CutRestTo(std::uint32_t n) {
    if (n < RestLength()) Fields().Search_ReplaceRestBufferLen = n;
}

void SearchStageOutput::DropRest() {
    IoCommandsShared& c = Fields();
    ts_free(c.Search_ReplaceRestBuffer);
    c.Search_ReplaceRestBuffer = nullptr;
    c.Search_ReplaceRestBufferLen = 0;
}

}  // namespace qor
