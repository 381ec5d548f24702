// The job's input road: its stages in their order, set back with the cycle's
// input (EndJobInputRoad, at the start and the end of every cycle), so
// nothing of one run reaches the next.
//   1. source: the pre-parse cache, the input file or standard input
//      (io/input_source.h);
//   2. decoders: cipher, decompression, Canon strip (io/input_decoders.h);
//   3. job split: byte mode's UEL and PJL split, the count, the first
//      block's size check (io/job_split_stage.h);
//   4. input copies: archives and ports, the bytes as read
//      (io/input_copy_stage.h);
//   5. input symbol set, with its probe of the first block
//      (io/input_symbol_set.h);
//   6. debug copy: the bytes translated (io/input_copy_stage.h);
//   7. raw reader: what the decompression holds first, the first block's
//      leading zeros (io/raw_reader_stage.h);
//   8. input search (triggers/input_search_stage.h);
//   9. the first block's language decision, pass-through, the end of every
//      pull of the searched input (io/first_block_stage.h);
//   10. the configuration block at the job's start (io/config_block_stage.h);
//   11. the emulations that are on, in table order
//      (emulations/emulation_stage.h);
//   12. the hold: the job front end's held chunks, the spill and the command
//      probe (triggers/job_front_end.h), which the filter's feed fills its
//      head buffer from (road/analyse_feed.h).
// The road is assembled here, where every stage's type is visible; the
// stages of input and output stand at their own fixed place
// (io/input_road_stages.h), where the reader reaches them without calling
// up. The split pulls from the decoders in block mode and reads the source a
// byte at a time in byte mode; the reader pulls the split itself while no
// copy or symbol set works and nothing is given back between them.
#pragma once

#include "emulations/emulation_stage.h"
#include "io/input_pipeline.h"
#include "io/input_road_stages.h"
#include "triggers/job_front_end.h"
#include "triggers/input_search_stage.h"

namespace qor {

struct InputRoad {
    InputSearchStage search;
    FirstBlockStage firstBlock{g_inputRoadStages.configBlock};
    EmulationStage emulations;
    HoldStage hold;
    InputPipeline pipeline;

    InputRoad() {
        // The stages below were made first: their header comes before this
        // one wherever the road is defined.
        pipeline.Add(g_inputRoadStages.source);
        pipeline.Add(g_inputRoadStages.decoders);
        pipeline.Add(g_inputRoadStages.split);
        pipeline.Add(g_inputRoadStages.inputCopy);
        pipeline.Add(g_inputRoadStages.symbolSet);
        pipeline.Add(g_inputRoadStages.debugCopy);
        pipeline.Add(g_inputRoadStages.rawReader);
        pipeline.Add(search);
        pipeline.Add(firstBlock);
        pipeline.Add(g_inputRoadStages.configBlock);
        pipeline.Add(emulations);
        pipeline.Add(hold);
    }
};

// The road of the cycle that runs. Its stages stand at fixed places, as they
// are reached on every block and held chunk read.
inline InputRoad g_inputRoad;
inline InputRoad& JobInputRoad() { return g_inputRoad; }
// The start of a cycle's input: nothing of an earlier cycle's stands, its
// read failure included.
void BeginJobInputRoad();
// Sets every stage back: the input mapping is released, what the stages
// hold freed.
void EndJobInputRoad();

}  // namespace qor
