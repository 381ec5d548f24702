// The input searches over a chain of buffers that holds a file, splicing in
// what the search actions insert.
#pragma once

#include <cstdint>
#include <functional>

namespace qor {

struct DataBuffer;

// Runs the input searches over the chain (the search stage's SearchFileBuffer,
// io/search_stage_output.h); returns its new head.
DataBuffer* VariableSearchHeap(DataBuffer* chain);

// The same with the search given as a function, so that the splicing can be
// exercised on its own. The search looks at the bytes (their count given) and
// returns how many leading bytes stay; bytes to insert go to the search
// stage's queue and rest.
using ChainSearch = std::function<std::uint32_t(std::uint8_t* bytes, std::uint32_t length)>;

DataBuffer* VariableSearchHeapWith(DataBuffer* chain, const ChainSearch& search);

}  // namespace qor
