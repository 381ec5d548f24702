// PJL job-header helpers: the lines of the PJL header of the job at the head
// of the analyse chain, the program's own PJL lines and job frame, the length
// of a job's set-up head, the soft-font filter of stored PCL and the tidying
// of a font-selection text.
#pragma once

#include <cstddef>
#include <cstdint>

namespace qor {

// ---- the PJL header of the job in the head buffer --------------------------
// The head buffer is the first buffer of AnalyseChain; its read position
// stands on the last byte of the job's UEL, so the header starts behind it.
// Header lines begin with "@PJL" (exact case) and end with a line feed; the
// first line that does not begin with "@PJL" ends the header.

// Deletes every header line that begins with the prefix (compared without
// regard to case); the bare prefix "@PJL" deletes only empty "@PJL" lines.
// Returns the prefix.
const char* DeletePJLCommand(const char* prefix);
// Copies the first header line that begins with the prefix into buffer (at
// most 255 bytes of it, then a line feed and a zero; size at least 257), or
// leaves it empty. Returns the prefix.
const char* GetPJLCommandArgument(const char* prefix, char* buffer, std::size_t size = 257);
// Inserts the line (ended by its own line feed) into the header: right behind
// the UEL, or with afterHeader 1 behind the header. Unless keep is set, the
// job's empty and finishing lines go first and its JOB line (or one of the
// program's own when it has none) goes in front of the line. 1 when something
// was inserted.
std::int32_t AddStapleCommandInPJL(const char* line, std::uint8_t keep, std::uint8_t afterHeader);

// ---- the program's own PJL lines ------------------------------------------
// The comment and resolution lines that follow a UEL. Target -2 builds them
// into the buffer (returned), -1 writes them as job output, any other value is
// a file descriptor.
char* DoAddTovarinNoteAfterUEL(std::int32_t target, char* buffer, std::uint32_t size);
// Opens the program's own PJL job in the output.
void SendBeginOfQOR_Job();
// Ends the program's own PJL job in the output.
void SendEndOfQOR_Job();

// ---- stored PCL -------------------------------------------------------------
// Length of the job's set-up head (UEL, PJL header and page set-up commands),
// counted from the first byte of the data.
std::uint32_t GetDataStreamInitialisation(const std::uint8_t* data, std::uint32_t length, std::uint8_t freeEscape,
                                          std::uint8_t freeEscapeOn);
// The head can end inside a combined sequence, on one of its lower-case
// parameter letters (ESC & l 26 a 0 o | 6 d 3 E). Then this gives the position
// of that sequence's ESC, whose first three bytes (ESC, group and parameter
// character: ESC & l) begin the rest again as a sequence of its own; else it
// gives head.
std::uint32_t SequenceOpenAtHeadEnd(const std::uint8_t* data, std::uint32_t head);
// Writes data[start .. length) to the descriptor, leaving out soft-font
// downloads; state and kind carry an unfinished download from one span to the
// next (both 0 at the start). Returns the download bytes still to drop at the
// start of the next span, else 0.
std::uint32_t DoWriteWithoutSoftFontHeader(std::int32_t fd, const std::uint8_t* data, std::uint32_t length,
                                           std::uint32_t start, std::int32_t& state, std::uint8_t& kind);
// Rewrites a font-selection text of escape sequences in place: the last
// symbol-set designation first, then the ESC ( s / ESC ) s sequences, those of
// one group merged into one sequence. size is the text's buffer size.
void SortEscapeSeq(char* text, std::uint32_t size);

}  // namespace qor
