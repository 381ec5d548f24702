// The job's input road: its stages in their order, made on first use in a
// cycle and dropped with the cycle's input (ReleaseInputMapping), so nothing
// of one run reaches the next.
//   1. source: the pre-parse cache, the input file or standard input
//      (io/input_source.h);
//   2. decoders: cipher, decompression, Canon strip (io/input_decoders.h).
// The reader of io/input_reader.cpp pulls from the decoders in block mode;
// the byte mode's split reads the source a byte at a time.
#pragma once

#include "io/input_decoders.h"
#include "io/input_pipeline.h"
#include "io/input_source.h"

namespace qor {

struct InputRoad {
    InputPipeline pipeline;
    SourceStage& source;
    DecoderStage& decoders;

    InputRoad() : source(pipeline.Add<SourceStage>()), decoders(pipeline.Add<DecoderStage>()) {}
};

// The road of the cycle that runs, made when first asked for.
InputRoad& JobInputRoad();
// Drops the road: the input mapping is released, what the stages hold freed.
void EndJobInputRoad();

}  // namespace qor
