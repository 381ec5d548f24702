// Bytes given back to one member of the emulation stage: the unconverted
// rest of its last call (a command the data ended inside of, text a command
// wants read next), delivered to that member next, as they are, in front of
// new input. The stage holds one for each reader slot, in table order
// (EmulationStage::MemberUnread); a member's descriptor names its slot.
//
// The bytes stand in a block with room around them, so that the frame
// converts them where they are and keeps what a call leaves without copying
// it out and back. On the heap count they weigh exactly as a tracked block
// handled by AddToRestBuffer and MoveRestHeapBufferToHeapBuffer would, and
// they pass the same points of the tests' failure injection. The operations
// are defined with the frame that uses them (emulations/emulation_frame.cpp).
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <utility>

namespace qor {

// A reader's place among the table's emulation readers.
using EmulationSlot = std::uint8_t;
inline constexpr EmulationSlot kEpsonSlot = 0;
inline constexpr EmulationSlot kPhilipsSlot = 1;
inline constexpr EmulationSlot kVglSlot = 2;
inline constexpr EmulationSlot kPglSlot = 3;
inline constexpr EmulationSlot kPpdsSlot = 4;
inline constexpr EmulationSlot kPrescribeSlot = 5;
inline constexpr EmulationSlot kCobraBoxSlot = 6;
inline constexpr std::size_t kEmulationSlots = 7;

class FrameCallData;

class EmulationUnread {
public:
    EmulationUnread() = default;
    EmulationUnread(const EmulationUnread&) = delete;
    EmulationUnread& operator=(const EmulationUnread&) = delete;

    // The bytes delivered next (null when there are none) and their count.
    const std::uint8_t* Data() const { return bytes_; }
    std::uint32_t Length() const { return length_; }
    std::span<const std::uint8_t> Bytes() const { return {bytes_, length_}; }
    // The block the bytes stand in (null when none).
    const std::uint8_t* Block() const { return bytes_ != nullptr ? bytes_ - offset_ : nullptr; }

    // Gives count bytes back, in front with front set, behind otherwise; the
    // new length, the old one when refused (memory ceiling, memory short, no
    // bytes). The bytes may lie in the block itself.
    std::uint32_t Add(const std::uint8_t* bytes, std::uint32_t count, bool front);
    // Delivers at most space bytes from the front to destination; how many.
    std::uint32_t Move(std::uint8_t* destination, std::uint32_t space);
    // Forgets the bytes (as freeing their block would).
    void Drop();
    // The bytes the heap count holds for them.
    std::uint64_t Counted() const;
    // Trades bytes with other, block and weight on the heap count alike.
    void Swap(EmulationUnread& other) noexcept {
        std::swap(bytes_, other.bytes_);
        std::swap(length_, other.length_);
        std::swap(offset_, other.offset_);
    }

private:
    friend class FrameCallData;
    // Add in front of count bytes that are already there, just in front: the
    // ones a call moved out when nothing has changed since. False when refused.
    bool Restore(std::uint32_t count);
    std::uint8_t* BlockHere() const { return bytes_ != nullptr ? bytes_ - offset_ : nullptr; }

    std::uint8_t* bytes_ = nullptr;
    std::uint32_t length_ = 0;
    std::uint32_t offset_ = 0;  // where the bytes stand in their block
};

}  // namespace qor
