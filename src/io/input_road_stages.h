// The stages of the job's input road that input and output holds: the
// source, the decoders, the job split, the input copies, the symbol set, the
// debug copy, the raw reader and the configuration block, with the count of
// bytes delivered, the read failure of the cycle and the held job's
// temporary file. The road itself is assembled above them
// (road/input_road.h); these stand at their own fixed place, as the reader
// reaches them on every block, and each reaches the one before it here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <type_traits>

#include "io/config_block_stage.h"
#include "io/held_spill.h"
#include "io/input_byte_count.h"
#include "io/input_copy_stage.h"
#include "io/input_decoders.h"
#include "io/input_source.h"
#include "io/input_symbol_set.h"
#include "io/job_split_stage.h"
#include "io/raw_reader_stage.h"

namespace qor {

struct InputRoadStages {
    SourceStage source;
    DecoderStage decoders;
    JobSplitStage split;
    InputCopyStage inputCopy{InputCopyKind::kArchivesAndPorts};
    SymbolSetStage symbolSet;
    DebugCopyStage debugCopy{InputCopyKind::kDebug};
    RawReaderStage rawReader;
    ConfigBlockStage configBlock;
    InputByteCount count;
    // The held job's temporary file: set back when the held job is freed,
    // not with the stages, as held chunks may point into it until then.
    HeldSpillState heldSpill;
    // A read of the cycle's input failed. It outlives the road's end, as the
    // exit code is decided after the cycle's tear-down, and goes when the
    // next cycle's road begins.
    bool readFailed = false;
};

inline InputRoadStages g_inputRoadStages;
inline InputRoadStages& JobInputStages() { return g_inputRoadStages; }

// The road's stage of type Stage at this fixed place.
template <class Stage>
Stage& RoadStageAt() {
    InputRoadStages& road = g_inputRoadStages;
    if constexpr (std::is_same_v<Stage, SourceStage>) return road.source;
    else if constexpr (std::is_same_v<Stage, DecoderStage>) return road.decoders;
    else if constexpr (std::is_same_v<Stage, JobSplitStage>) return road.split;
    else if constexpr (std::is_same_v<Stage, InputCopyStage>) return road.inputCopy;
    else if constexpr (std::is_same_v<Stage, SymbolSetStage>) return road.symbolSet;
    else if constexpr (std::is_same_v<Stage, DebugCopyStage>) return road.debugCopy;
    else {
        static_assert(std::is_same_v<Stage, RawReaderStage>);
        return road.rawReader;
    }
}
// A pull of the road's stage of type Before, made by the stage behind it:
// a direct call, with no pointer to load.
template <class Before>
std::size_t PullRoadStage(std::span<std::uint8_t> to) {
    return InputStage::PullDirect(RoadStageAt<Before>(), to);
}

// Sets io's stages back: the input mapping is released, what they hold
// freed, the count begins again.
void EndInputRoadStages();

// The state of io's stages that lasts the cycle, not one run of the road
// (the split's machine, the symbol set's table, the source's read-ahead and
// pre-parse cache, the decoders' Canon strip and cipher marker): made just
// after the parse record and given back just after it, so the heap count is
// what it was while they stood in it. False, with nothing made, when memory
// is short.
bool MakeRecordStageStates();
void FreeRecordStageStates();
// Their bytes, which the memory balance at a cycle's end counts with the
// records.
std::uint64_t RecordStageStatesSize();

}  // namespace qor
