// Room the program keeps for reuse outside the tracked allocator (counted
// with ts_count_new): under the address sanitizer it is marked unreadable
// while no one holds it, as a freed block is, and readable again when it is
// taken; nothing otherwise. Defined with the tracked allocator, which marks
// its slabs the same way.
#pragma once

#include <cstddef>

namespace qor {

void PoisonKeptRoom(const void* room, std::size_t size);
void UnpoisonKeptRoom(const void* room, std::size_t size);

}  // namespace qor
