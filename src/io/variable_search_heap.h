// The input searches over a chain of buffers that holds a file, splicing in
// what the search actions insert.
#pragma once

namespace qor {

struct DataBuffer;
class SearchStageOutput;

// Runs the stage's searches over the chain (its SearchFileBuffer) and splices
// in, behind the bytes that stay, what they queue and push back; returns the
// chain's new head. The road's search stage runs it through io's hook
// (SearchFileChain, io/io_hooks.h).
DataBuffer* VariableSearchHeap(DataBuffer* chain, SearchStageOutput& stage);

}  // namespace qor
