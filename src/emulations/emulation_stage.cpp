#include "emulations/emulation_stage.h"

#include "config/config_state.h"
#include "emulations/emulation_frame.h"

namespace qor {

void EmulationStage::Collect() {
    readers_.clear();
    for (const SubsystemRow& row : RegisteredSubsystemRows()) {
        if ((row.GetNext == nullptr && row.member == nullptr) || row.SwitchedOn == nullptr) continue;
        if (row.member != nullptr && (frame_.offHolding >> row.member->slot & 1u) != 0) {
            const EmulationSlot slot = row.member->slot;
            holderRows_[slot] = row;
            holderRows_[slot].SwitchedOn = HolderSwitch(slot);
            holderOf_[slot] = &row;
            readers_.push_back(&holderRows_[slot]);
            continue;
        }
        readers_.push_back(&row);
    }
    generation_ = SubsystemTableGeneration();
    lastOn_ = 0;
}

bool EmulationStage::HolderRuns(EmulationSlot slot) {
    const SubsystemRow& row = *holderOf_[slot];
    if (row.SwitchedOn() || EmulationFrameHoldsData(row.member->state(), unread_[slot])) return true;
    frame_.offHolding = static_cast<std::uint8_t>(frame_.offHolding & ~(1u << slot));
    generation_ = kCollectAgain;
    return false;
}

bool EmulationStage::RunReaders(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length, bool holding) {
    const std::vector<const SubsystemRow*>& readers = Readers();
    bool ran = false;
    // A later reader that used what it was given without handing anything on
    // (a command with no output, a command cut by the buffer's end) returns
    // 0; as 0 means the end of the input, the pass is run again from the
    // first reader, which reads on. Only the first reader's 0 ends the input.
    for (bool again = true; again;) {
        again = false;
        ran = false;
        length = 0;
        for (const SubsystemRow* row : readers) {
            if (!row->SwitchedOn()) continue;
            if (holding && !row->readsWhileRestartPending && RestartRequested() != 0) continue;
            const std::uint32_t given = length;
            EmulationSource* const source = ran ? nullptr : &source_;
            const std::uint32_t n = row->member != nullptr
                                        ? RunEmulationMember(*row->member, source, buffer, capacity, length)
                                        : row->GetNext(source, buffer, capacity, length);
            // A reader never reports more than the buffer holds.
            length = n <= capacity ? n : capacity;
            if (ran && given > 0 && length == 0) {
                again = true;
                break;
            }
            ran = true;
        }
        // A reader that went off in this pass holding data runs in its place
        // in the next: the list (the same vector) is made anew.
        if (again && generation_ != SubsystemTableGeneration()) [[unlikely]]
            Collect();
    }
    return ran;
}

bool EmulationStage::ReadBlock(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t& length, bool holding,
                               bool& firstRaw) {
    if (RunReaders(buffer, capacity, length, holding)) return true;
    firstRaw = FirstBlockReadOfJob() != 0 && capacity > 500;
    length = source_.Pull(buffer, firstRaw ? capacity - 10 : capacity);
    return false;
}

bool EmulationStage::ReadersOn() {
    // Asked for every block a reader hands on. Only the registration changes
    // the list: no switch test reloads it.
    const std::vector<const SubsystemRow*>& list = Readers();
    const SubsystemRow* const* const readers = list.data();
    const std::size_t count = list.size();
    if (lastOn_ < count && readers[lastOn_]->SwitchedOn()) return true;
    for (std::size_t i = 0; i < count; ++i) {
        if (i == lastOn_ || !readers[i]->SwitchedOn()) continue;
        lastOn_ = i;
        return true;
    }
    return false;
}

bool EmulationStage::SingleReaderOn() {
    // Asked for every command an emulation converts. Each of the first eight
    // rows' switches (the table has seven readers) is asked from a call of its
    // own, which the processor predicts; one call that asks a different
    // switch each time is mispredicted nearly every time.
    constexpr std::size_t kUnrolled = 8;
    const std::vector<const SubsystemRow*>& list = Readers();
    const SubsystemRow* const* const readers = list.data();
    const std::size_t count = list.size();
    std::size_t on = 0;
#pragma GCC unroll 8
    for (std::size_t i = 0; i < kUnrolled; ++i)
        if (i < count && readers[i]->SwitchedOn() && ++on > 1) return false;
    for (std::size_t i = kUnrolled; i < count; ++i)
        if (readers[i]->SwitchedOn() && ++on > 1) return false;
    return on == 1;
}

std::size_t EmulationStage::Produce(std::span<std::uint8_t> to) {
    const auto capacity = static_cast<std::uint32_t>(to.size() < UINT32_MAX ? to.size() : UINT32_MAX);
    std::uint32_t length = 0;
    if (RunReaders(to.data(), capacity, length, false)) return length;
    return source_.Pull(to.data(), capacity);
}

void EmulationStage::Reset() {
    // The held sink and the output area belong to a call under way, which
    // sets them back itself; the spare block is freed, as a rest of the run.
    lastOn_ = 0;
    frame_.spare.Free();
    frame_.printerLanguage = KeptVariable{};
    if (frame_.offHolding != 0) {
        frame_.offHolding = 0;
        generation_ = kCollectAgain;
    }
    InputStage::Reset();
}

}  // namespace qor
