// Own file helpers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct iovec;

namespace qor {

// The one write-all of the program: writes all n bytes to the descriptor,
// going on after short writes, interrupted calls and a descriptor that is not
// ready yet (it waits for it). false, with errno set, when the descriptor
// refuses bytes (a write that stores nothing counts as EIO; a closed pipe is
// EPIPE, never a signal). The caller logs and reports the failure.
bool WriteAllBytes(int fd, const void* bytes, std::size_t n);
// The same for the parts in order, in as few calls as the system takes. The
// parts are changed on the way (what is written drops out of them).
bool WriteAllParts(int fd, iovec* parts, int count);

// 1 when the file can be opened for reading, else 0.
int FILEEXISTS(const char* path);

// Appends count bytes (0: the text's length) and, with lineFeed 1, a line feed.
// 1 on success, 0 when the file cannot be opened or written.
int AddStringToFile(const char* path, const char* bytes, std::uint32_t count, std::uint8_t lineFeed);
// Creates or truncates the file for reading and writing and returns the open
// stream, or null. New files get mode 0600; an existing file keeps its mode; a
// symbolic link is never followed.
std::FILE* LJ_EraseFile(const char* path);

// Writes the bytes as the whole new content of the file: into a temporary
// file beside it (mode 0600), renamed over it only when every byte reached
// the disk, so a failed write never leaves a truncated file and the old file
// stays as it was. false on failure, logged at level 10.
bool ReplaceFileContent(const char* path, const void* bytes, std::size_t n);
// From index start on, every character of the set, and every byte below 32 or
// above 127, becomes the replacement. Without a set: colon, double quote,
// semicolon, comma, '<', '>', '|', backslash, slash, '?' and blank, and '*'
// when star is 1. The characters before start (a directory part) stay.
// Returns the name.
char* CheckFileName(char* name, std::uint32_t start, const char* set, std::uint8_t star, char replacement);
// While a file of the name exists, numbers the name (separator and number; with
// keepExtension before the extension) counting up from start. Returns the last
// number used. Gives up, logged at level 10, with the name of number 9,999.
std::uint32_t SearchUniqueFileName(char* name, std::size_t size, std::uint32_t start, std::uint8_t keepExtension,
                                   char separator);
// Copies the source (the open descriptor sourceFd, or the file sourceName when
// sourceFd is -1) to the destination, appending with append 1, all of it or at
// most count bytes. A given descriptor is copied from the start of its file and
// keeps its position. 1 when every byte was written, else 0 (logged at level
// 10); the source is never changed.
int MyCopyFile(const char* sourceName, int sourceFd, const char* destinationName, std::uint8_t append,
               unsigned long count);

}  // namespace qor
