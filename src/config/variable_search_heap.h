// The input searches over a chain of buffers that holds a file (see
// VariableSearchHeap in variables.h), with the search given as a function so
// that the splicing can be exercised on its own.
#pragma once

#include <cstdint>
#include <functional>

namespace qor {

struct DataBuffer;

// Searches the bytes (their count given) and returns how many leading bytes
// stay; bytes to insert go to Commands' replacement queue and rest buffer.
using ChainSearch = std::function<std::uint32_t(std::uint8_t* bytes, std::uint32_t length)>;

DataBuffer* VariableSearchHeapWith(DataBuffer* chain, const ChainSearch& search);

}  // namespace qor
