// The decision on a job's first block as a stage of the input road, behind
// the input search: the first block of a job's data it pulls goes through the
// language test, and the job is converted (the block is handed on), carries a
// configuration block at its head (read by the configuration block stage; the
// job goes on behind it) or is passed through unchanged by the stage itself.
// Every pull it hands on ends here: its log line, and the text configured to
// follow the input once the input delivers nothing more. The readers' pull
// (GetNextDataFromInput, triggers/input_search_stage.h) is its pull: it takes
// the search's straight way in line, and the search stage's own pull runs the
// general passes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "base/base_fields.h"
#include "io/input_pipeline.h"
#include "io/io_state.h"

namespace qor {

class ConfigBlockStage;

class FirstBlockStageBase : public InputStage {
public:
    // block: the stage that reads a configuration block at the job's head;
    // it pulls from this one while the block lasts.
    explicit FirstBlockStageBase(ConfigBlockStage& block) : block_(block) {}

    // The end of a pull whose stage before delivered count bytes at the front
    // of buffer: the decision when they are the job's first block, the log,
    // the text that follows the input. The count to hand on.
    std::int32_t EndPull(std::span<std::uint8_t> buffer, std::uint32_t count) {
        // Past the first block, with nothing to log or add: as delivered.
        if (count > 0 && FirstBlockReadOfJob() == 0 && LogMode() <= 99) return static_cast<std::int32_t>(count);
        return EndPullSlow(buffer, count);
    }

private:
    std::int32_t EndPullSlow(std::span<std::uint8_t> buffer, std::uint32_t count);
    std::int32_t Decide(std::span<std::uint8_t> buffer, std::uint32_t count);
    std::int32_t PassThrough(std::span<std::uint8_t> buffer, std::uint32_t count, std::int32_t language);

    ConfigBlockStage& block_;
};

// Before: the type of the stage it pulls from (InputStage: any stage, the
// tests' case). A Before that can cut a pull short (CutShort(): the job was
// killed for its size, a restart was asked for, the output is full) ends that
// pull with nothing, without the end of a pull.
template <class Before>
class FirstBlockStageOver final : public FirstBlockStageBase {
    friend class InputStage;

public:
    using FirstBlockStageBase::FirstBlockStageBase;

protected:
    std::size_t Produce(std::span<std::uint8_t> to) override {
        const auto room = static_cast<std::uint32_t>(to.size() < UINT32_MAX ? to.size() : UINT32_MAX);
        const std::size_t n = this->template PullBeforeAs<Before>(to.first(room));
        if constexpr (!std::is_same_v<Before, InputStage>) {
            if (n == 0 && this->template StageBeforeAs<Before>().CutShort()) return 0;
        }
        const std::int32_t count = EndPull(to.first(room), static_cast<std::uint32_t>(n));
        return count > 0 ? static_cast<std::size_t>(count) : 0;
    }
};

}  // namespace qor
