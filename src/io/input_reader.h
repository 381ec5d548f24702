// The one reader of the job's raw input.
#pragma once

#include <cstdint>

namespace qor {

// Fills buffer with at most capacity bytes of the job and returns their count;
// 0 when the input is exhausted or the reader is to deliver nothing more.
std::int32_t GetNextDataFromInput(std::uint8_t* buffer, std::uint32_t capacity);

}  // namespace qor
