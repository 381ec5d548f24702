// The input side as stages: each stage pulls bytes from the one before it and
// hands on what it made of them. Bytes a stage gives back (Unread) stand in
// front of its output and are delivered next, as they are, never worked on
// again by that stage.
#pragma once

#include <array>
#include <cassert>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <type_traits>
#include <utility>
#include <vector>

namespace qor {

class InputStage {
public:
    InputStage() = default;
    InputStage(const InputStage&) = delete;
    InputStage& operator=(const InputStage&) = delete;
    virtual ~InputStage();

    // Up to to.size() bytes into to: the bytes given back first, then the
    // stage's own output. 0: nothing more (the input is spent).
    std::size_t Pull(std::span<std::uint8_t> to) {
        if (unreadLength_ != 0) return TakeUnread(to);
        return Produce(to);
    }
    // Pull on a stage of a final type that names InputStage its friend: its
    // work is called directly, with no virtual call, as the road's stages are
    // pulled on every block.
    template <class Stage>
    static std::size_t PullDirect(Stage& stage, std::span<std::uint8_t> to) {
        static_assert(std::is_final_v<Stage>);
        InputStage& base = stage;
        if (base.unreadLength_ != 0) return base.TakeUnread(to);
        return stage.Stage::Produce(to);
    }

    // Puts bytes in front of what the stage delivers next (in front of bytes
    // given back before). False, with nothing kept, when the memory ceiling
    // or a failed allocation refuses them (logged). A stage that keeps bytes
    // of its own in front of its work (the input search's queue) names its
    // own Unread, which says where they stand.
    bool Unread(std::span<const std::uint8_t> bytes);
    std::size_t UnreadLength() const { return unreadLength_; }

    // The stage this one pulls from (none: it is the source).
    void PullFrom(InputStage* before) { before_ = before; }
    // Back to the state of a new stage: what one run left goes.
    virtual void Reset();

protected:
    // The stage's own work: up to to.size() bytes of its output, 0 at the end.
    virtual std::size_t Produce(std::span<std::uint8_t> to) = 0;
    std::size_t PullBefore(std::span<std::uint8_t> to) { return before_ != nullptr ? before_->Pull(to) : 0; }
    // The stage before, known to be a Before (InputStage: any stage).
    template <class Before>
    std::size_t PullBeforeAs(std::span<std::uint8_t> to) {
        if constexpr (std::is_same_v<Before, InputStage>) return PullBefore(to);
        else {
            if (before_ == nullptr) return 0;
            assert(dynamic_cast<Before*>(before_) != nullptr);
            return PullDirect(static_cast<Before&>(*before_), to);
        }
    }
    // The stage before, known to be there and a Before.
    template <class Before>
    Before& StageBeforeAs() {
        assert(before_ != nullptr && dynamic_cast<Before*>(before_) != nullptr);
        return static_cast<Before&>(*before_);
    }

private:
    std::size_t TakeUnread(std::span<std::uint8_t> to);

    InputStage* before_ = nullptr;
    // A tracked block, as the rest buffers it replaces: it weighs on the heap
    // count and meets the memory ceiling the same way.
    std::uint8_t* unread_ = nullptr;
    std::uint32_t unreadLength_ = 0;
};

// The stages in their order: the first pulls from nothing, every other from
// the one before it; the last is what a reader pulls from.
class InputPipeline {
public:
    // A stage made for the pipeline and owned by it.
    template <class Stage, class... Args>
    Stage& Add(Args&&... args) {
        owned_.push_back(std::make_unique<Stage>(std::forward<Args>(args)...));
        Stage& made = static_cast<Stage&>(*owned_.back());
        Add(made);
        return made;
    }
    // A stage owned by the caller. The road's stages are few and known: the
    // list is fixed, so building a road allocates nothing.
    void Add(InputStage& stage) {
        assert(count_ < stages_.size());
        if (count_ == stages_.size()) return;
        if (count_ != 0) stage.PullFrom(stages_[count_ - 1]);
        stages_[count_++] = &stage;
    }
    std::size_t Pull(std::span<std::uint8_t> to) { return count_ == 0 ? 0 : stages_[count_ - 1]->Pull(to); }
    std::size_t size() const { return count_; }
    void Reset() {
        for (std::size_t i = 0; i < count_; ++i) stages_[i]->Reset();
    }

private:
    static constexpr std::size_t kMaxStages = 16;
    std::array<InputStage*, kMaxStages> stages_{};
    std::size_t count_ = 0;
    std::vector<std::unique_ptr<InputStage>> owned_;
};

}  // namespace qor
