// The raw reader of the job's input.
//
// The raw reader reads new input (io/raw_reader_stage.h); every part that
// needs job data (the job front end, the emulations, the reader of a
// configuration block) reads it searched, through the input search's stage
// (triggers/input_search_stage.h). The filter's only source of data is its
// feed (road/analyse_feed.h).
#pragma once

#include <cstdint>
#include <span>

namespace qor {

struct DataBuffer;

// The input bytes delivered so far in this cycle.
std::uint32_t InputBytesRead();
// Reads up to count bytes of raw input, from the pre-parse cache first; 0 at
// the end, negative on a read error (logged, see InputReadFailed).
std::int32_t readSomeDataFromInput(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);

// Whether the reader holds input bytes read ahead that the job has not had
// yet (the file position stands after them).
bool InputHasReadAhead();
// The input file seen through a private mapping, for a job held whole: its
// bytes stay where the page cache has them instead of being copied into
// fresh memory, which costs more than the copy. The next capacity raw bytes
// at the reader's position (bytes read ahead included), as a view that may
// be written and stays valid until ReleaseInputMapping; empty when the input
// is no plain file or holds fewer bytes (the reader then reads on as usual).
// A file cut shorter while mapped reads as zeros in its lost part and counts
// as a read error (InputReadFailed).
std::span<std::uint8_t> MapInputBytes(std::int32_t handle, std::uint32_t capacity);
// The n bytes of the mapped input file at at (a view's bytes), as the file
// holds them, read without touching the mapping; valid until the next call.
// Null when they do not lie in the mapping or are too many for one read.
// A file cut shorter gives zeros in its lost part, counted as for the mapping.
const std::uint8_t* MappedFileBytes(const std::uint8_t* at, std::uint32_t n);
// A held chunk's bytes: those of a view that nothing wrote come through
// MappedFileBytes (valid until its next call), all others are its own.
const std::uint8_t* HeldChunkBytes(const DataBuffer* chunk);
// Moves the descriptor to where the views ended; every read does it first.
void SyncMappedInputPosition(std::int32_t handle);
// The input was positioned anew: a read asks the system again even where the
// last one found the end.
void NoteInputPositioned();
// Drops the mapping and forgets where the input ended (before the input is
// closed, after the held job is freed).
void ReleaseInputMapping();
// The input of a new cycle: nothing of an earlier cycle's input stands, its
// read failure included (run as the cycle's records are made).
void BeginInputOfCycle();
// Logs the buffers of a chain (log mode 102 and above).
void dump_chunk_list(const DataBuffer* chain);

// A read error other than an interrupted call ends the input. It is logged at
// level 10 and recorded for the cycle; the cycle still runs its job end and
// tear-down, and the process then ends with kExitJobFailed (ExitIfInputFailed).
bool InputReadFailed();
void ExitIfInputFailed();

}  // namespace qor
