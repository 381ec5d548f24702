/*
 * Holds the bytes given back to a stage in one heap block, which Unread extends and TakeUnread
 * drains before Pull turns to Produce.
 */
#include "io/input_pipeline.h"

#include <algorithm>
#include <cstdint>

#include "base/data_buffer.h"
#include "base/log.h"
#include "base/tracked_memory.h"

namespace qor {

InputStage::~InputStage() { ts_free(unread_); }

void InputStage::Reset() {
    ts_free(unread_);
    unread_ = nullptr;
    unreadLength_ = 0;
}

bool InputStage::Unread(std::span<const std::uint8_t> bytes) {
    if (bytes.empty()) return true;
    // Subtracting keeps the 32-bit sum from wrapping: with 10 bytes held, at most UINT32_MAX - 10
    // more pass.
    if (bytes.size() > UINT32_MAX - unreadLength_) {
        DebugInLogFile("Bytes given back to an input stage: too many, dropped", 10);
        return false;
    }
    const auto count = static_cast<std::uint32_t>(bytes.size());
    const std::uint32_t length = AddToRestBuffer(&unread_, unreadLength_, bytes.data(), count, 1);
    if (length != unreadLength_ + count) return false;
    unreadLength_ = length;
    return true;
}

std::size_t InputStage::TakeUnread(std::span<std::uint8_t> to) {
    // Clamped before the cast: 2^32 bytes of room would otherwise become 0, and a Pull of 0 means
    // the input is spent.
    const auto room = static_cast<std::uint32_t>(std::min<std::size_t>(to.size(), UINT32_MAX));
    return MoveRestHeapBufferToHeapBuffer(to.data(), room, &unread_, &unreadLength_);
}

}  // namespace qor
