// The input searches (SEARCH_ items) over each buffer the raw reader delivers.
#pragma once

#include <cstdint>

namespace qor {

struct SearchEntity;

// Runs the search items over length bytes at buffer (capacity: the room from
// the buffer's start; offset: its place in the caller's buffer; pass: only
// logged). Returns how many bytes at the front are delivered now; bytes to be
// looked at again go to the replacement queue or the rest buffer.
std::uint32_t BinarySearchAndTrigger(std::uint8_t* buffer, std::uint32_t length, std::uint32_t capacity,
                                     std::uint8_t rowMode, std::uint32_t offset, std::int32_t pass);

// The input has ended while search items still collect a word for a
// variable: each becomes a variable of what it has collected and its match
// state is cleared. False when such an item's section erases the bytes it
// matched (ERASE_BINARY), true when the bytes are to be delivered.
bool FlushSearchWordsAtInputEnd();

}  // namespace qor
