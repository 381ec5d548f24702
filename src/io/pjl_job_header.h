// PJL job-header helpers: the program's own PJL lines and job frame, and the
// length of a job's set-up head.
#pragma once

#include <cstdint>

namespace qor {

// The comment and resolution lines that follow a UEL. Target -2 builds them
// into the buffer (returned), -1 writes them as job output, any other value is
// a file descriptor.
char* DoAddTovarinNoteAfterUEL(std::int32_t target, char* buffer, std::uint32_t size);
// Ends the program's own PJL job in the output.
void SendEndOfQOR_Job();
// Length of the job's set-up head (UEL, PJL header and page set-up commands),
// counted from the first byte of the data.
std::uint32_t GetDataStreamInitialisation(const std::uint8_t* data, std::uint32_t length, std::uint8_t freeEscape,
                                          std::uint8_t freeEscapeOn);
// Writes data[start .. length) to the descriptor, leaving out soft-font
// downloads; state and kind carry an unfinished download from one span to the
// next (both 0 at the start). Returns the download bytes still to drop at the
// start of the next span, else 0.
std::uint32_t DoWriteWithoutSoftFontHeader(std::int32_t fd, const std::uint8_t* data, std::uint32_t length,
                                           std::uint32_t start, std::int32_t& state, std::uint8_t& kind);

}  // namespace qor
