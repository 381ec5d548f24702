// The stage of the emulations that are switched on: their data readers, in
// table order, as one chain. It pulls the stage before it (the configuration
// block stage, over the searched input) and hands that source to the first
// reader of each pass; a later reader works on what the one before handed
// on. It owns what the chain and the frame the readers share keep between
// calls: the list of readers, the bytes given back to each reader (its rest),
// the rest block kept for reuse, the held output sink of the call under way
// and the output area of a call. Set back with the road (Reset), so nothing
// of one cycle reaches the next; the reader list is the registered table's
// and is kept.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <span>
#include <utility>
#include <vector>

#include "config/subsystem_table.h"
#include "config/variables.h"
#include "emulations/emulation_source.h"
#include "emulations/emulation_unread.h"
#include "io/input_pipeline.h"
#include "io/input_road_stages.h"

namespace qor {

class HeldOutputSink;

// A rest block of the frame: its room and the bytes the heap count holds
// for it, then the room itself; the frame's pointers point at the room.
struct RestBlockHead {
    std::uint32_t room;
    std::uint32_t counted;
};

inline RestBlockHead& RestBlockHeadOf(std::uint8_t* block) {
    return *std::launder(reinterpret_cast<RestBlockHead*>(block - sizeof(RestBlockHead)));
}

inline std::uint8_t* NewRestBlock(std::uint64_t room) {
    if (room == 0) room = 1;
    if (room > UINT32_MAX) return nullptr;
    void* raw = std::malloc(sizeof(RestBlockHead) + static_cast<std::size_t>(room));
    if (raw == nullptr) return nullptr;
    std::construct_at(static_cast<RestBlockHead*>(raw), RestBlockHead{static_cast<std::uint32_t>(room), 0});
    return static_cast<std::uint8_t*>(raw) + sizeof(RestBlockHead);
}

inline void FreeRestBlock(std::uint8_t* block) {
    if (block != nullptr) std::free(block - sizeof(RestBlockHead));
}

// The block given back last, kept for the next rest: a frame whose rest
// empties and fills again call after call would otherwise allocate each call.
class SpareRestBlock {
public:
    constexpr SpareRestBlock() = default;
    SpareRestBlock(const SpareRestBlock&) = delete;
    SpareRestBlock& operator=(const SpareRestBlock&) = delete;
    ~SpareRestBlock() { FreeRestBlock(block_); }
    // A block of at least need bytes of room; a new one gets want.
    std::uint8_t* Take(std::uint64_t need, std::uint64_t want) {
        if (block_ != nullptr && RestBlockHeadOf(block_).room >= need) return std::exchange(block_, nullptr);
        return NewRestBlock(want > need ? want : need);
    }
    void Give(std::uint8_t* block) {
        if (block == nullptr) return;
        // A large block goes back at once: the heap count no longer holds it.
        if (RestBlockHeadOf(block).room <= kLargest &&
            (block_ == nullptr || RestBlockHeadOf(block_).room < RestBlockHeadOf(block).room))
            std::swap(block_, block);
        FreeRestBlock(block);
    }
    void Free() { FreeRestBlock(std::exchange(block_, nullptr)); }

private:
    static constexpr std::uint32_t kLargest = 1u << 20;
    std::uint8_t* block_ = nullptr;
};

// The converted output of one call is bounded by the 16,384-byte Outbuffer.
inline constexpr std::uint32_t kEmulationOutputCapacity = 16384;

// What the frame of every reader shares between its calls.
struct EmulationFrameWork {
    // Counts every change of any member's bytes given back (their operations
    // and the hand-overs between them and a call's data): while it stands,
    // the bytes in front of them that a call moved out are still there.
    std::uint64_t restChanges = 0;
    SpareRestBlock spare;
    // The sink of the outermost call under way (null: none).
    HeldOutputSink* heldSink = nullptr;
    // The output area of a call. Its bytes are kept from call to call (a
    // fresh block for every call cost more than many a conversion); a call
    // made while it is in use gets a block of its own. Not cleared when the
    // road is made: a call reads only what it wrote, and clearing 16 KB cost
    // every job more than the stage's own work on a short one.
    std::array<std::uint8_t, kEmulationOutputCapacity> outputBytes;
    bool outputBusy = false;
    // #PRINTERLANGUAGE#, asked on every call.
    KeptVariable printerLanguage;
    // The slots (a bit each) of members that went off still holding data.
    std::uint8_t offHolding = 0;
};

class EmulationStage final : public InputStage {
    friend class InputStage;

public:
    // Hands the buffer through the data readers of the emulations that are
    // switched on, in table order, each given the length the one before
    // returned (0 for the first, which is given the source). False when no
    // reader ran (not: when they returned 0). While holding, a restart
    // request keeps the readers without readsWhileRestartPending from
    // running.
    bool RunReaders(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length, bool holding);
    // A block for the hold: through the readers that are on (true), else
    // pulled from the source as the front end reads a block (false; firstRaw:
    // it is the job's first block, read with room left for a UEL). Whether
    // the block is the first is asked only when no reader ran, as the
    // readers clear it.
    bool ReadBlock(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length, bool holding,
                   bool& firstRaw);
    // Whether any reader is switched on (RunReaders would read the input).
    bool ReadersOn();
    // True when exactly one reader is switched on: a pass of the chain then
    // runs that reader alone, and what it returns is the block.
    bool SingleReaderOn();
    EmulationFrameWork& Frame() { return frame_; }
    // The member of the slot went off still holding data: from the next pass
    // on, its row counts as on while it holds them, so that it hands them on
    // in its place in the chain.
    void NoteHolder(EmulationSlot slot) {
        frame_.offHolding = static_cast<std::uint8_t>(frame_.offHolding | 1u << slot);
        generation_ = kCollectAgain;
    }
    // Whether the member of a slot noted so runs still (switched on, or
    // holding data); the note ends when it does not.
    bool HolderRuns(EmulationSlot slot);
    // The bytes given back to the reader of the slot: they are delivered to
    // it next, in front of new input.
    EmulationUnread& MemberUnread(EmulationSlot slot) { return unread_[slot]; }
    // Gives bytes back to the reader of the slot while it converts (text a
    // command wants read next, as PRESCRIBE's macro steps): they go in front
    // of its rest at once, so the heap count changes where the giving is,
    // and the reader meets them next as job data. False, with nothing kept,
    // when refused (memory ceiling, memory short).
    using InputStage::Unread;
    bool Unread(EmulationSlot slot, std::span<const std::uint8_t> bytes) {
        if (bytes.empty()) return true;
        EmulationUnread& rest = unread_[slot];
        const std::uint32_t kept = rest.Length();
        rest.Add(bytes.data(), static_cast<std::uint32_t>(bytes.size()), true);
        return rest.Length() != kept;
    }
    // What the first reader of a pass reads from.
    EmulationSource& Source() { return source_; }

    void Reset() override;

protected:
    // A block as the job's front end reads one: through the readers that
    // are on, else from the source.
    std::size_t Produce(std::span<std::uint8_t> to) override;

private:
    // The readers of the registered table: the rows with a data reader and
    // a switch, in table order; a noted holder's row stands in for its
    // member's (the switch tests of a pass cost no more for them). Made
    // again when another table is registered or the holders change.
    const std::vector<const SubsystemRow*>& Readers() {
        if (generation_ != SubsystemTableGeneration()) Collect();
        return readers_;
    }
    void Collect();

    static constexpr std::uint64_t kCollectAgain = ~std::uint64_t{0};
    std::vector<const SubsystemRow*> readers_;
    std::uint64_t generation_ = 0;
    // The rows that stand in for the noted holders' (switched on by
    // HolderRuns), and the table's rows they stand in for.
    std::array<SubsystemRow, kEmulationSlots> holderRows_{};
    std::array<const SubsystemRow*, kEmulationSlots> holderOf_{};
    EmulationSource source_;
    // The reader found on last time: asked first, as it is usually on still.
    std::size_t lastOn_ = 0;
    EmulationFrameWork frame_;
    // Given back by the members' frames and taken by their Exit operations,
    // which free them as the members' states are set back: the road's Reset
    // leaves them.
    std::array<EmulationUnread, kEmulationSlots> unread_;
};

}  // namespace qor
