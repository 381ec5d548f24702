// Own file helpers.
#pragma once

#include <cstdint>
#include <cstdio>

namespace qor {

// Appends count bytes (0: the text's length) and, with lineFeed 1, a line feed.
// 1 on success, 0 when the file cannot be opened or written.
int AddStringToFile(const char* path, const char* bytes, std::uint32_t count, std::uint8_t lineFeed);
// Creates or truncates the file for reading and writing and returns the open
// stream, or null. New files get mode 0600; an existing file keeps its mode; a
// symbolic link is never followed.
std::FILE* LJ_EraseFile(const char* path);

}  // namespace qor
