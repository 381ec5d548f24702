// The job's input road: its stages in their order, set back with the cycle's
// input (ReleaseInputMapping, at the start and the end of every cycle), so
// nothing of one run reaches the next.
//   1. source: the pre-parse cache, the input file or standard input
//      (io/input_source.h);
//   2. decoders: cipher, decompression, Canon strip (io/input_decoders.h);
//   3 to 6, the raw reader (io/input_reader.cpp), pulled as one stage;
//   the configuration block at the job's start (io/config_block_stage.h);
//   7. the emulations that are on, in table order (io/emulation_stage.h).
// The reader of io/input_reader.cpp pulls from the decoders in block mode;
// the byte mode's split reads the source a byte at a time.
#pragma once

#include "io/config_block_stage.h"
#include "io/emulation_stage.h"
#include "io/input_byte_count.h"
#include "io/input_decoders.h"
#include "io/input_pipeline.h"
#include "io/input_source.h"

namespace qor {

struct InputRoad {
    SourceStage source;
    DecoderStage decoders;
    RawReaderStage rawReader;
    ConfigBlockStage configBlock;
    EmulationStage emulations;
    InputPipeline pipeline;
    InputByteCount count;
    // A read of the cycle's input failed. It outlives the road's end, as the
    // exit code is decided after the cycle's tear-down, and goes when the
    // next cycle's road begins.
    bool readFailed = false;

    InputRoad() {
        pipeline.Add(source);
        pipeline.Add(decoders);
        pipeline.Add(rawReader);
        pipeline.Add(configBlock);
        pipeline.Add(emulations);
    }
};

// The road of the cycle that runs. Its stages stand at fixed places, as they
// are reached on every block and held chunk read.
inline InputRoad g_inputRoad;
inline InputRoad& JobInputRoad() { return g_inputRoad; }
// Sets every stage back: the input mapping is released, what the stages
// hold freed.
void EndJobInputRoad();

}  // namespace qor
