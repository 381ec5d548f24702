// The job front end: the filter's source of job data. On the first call of
// a cycle, with the command language on, it holds the job in memory (matching
// the trigger items on every block), evaluates the triggers, and then hands
// the held job out in pieces, once per copy; after that, or with the command
// language off, it reads block by block through the emulations switched on.
#pragma once

#include <cstdint>

namespace qor {

// Fills the head buffer of the analyse chain with the next bytes of the job
// (its length 0 when nothing is handed out). flag 1: the caller may start the
// next copy of a copied job; 0: it only looks ahead.
void GetQOR_data(std::uint8_t flag);
// Writes the held job and the rest of the input to the output unchanged
// (through the output searches).
void QOR_PassThrough();
// With KILLJOB on, drops the held job and the rest of the input.
void CheckForKillingJob();
// Frees the held job without writing it.
void FreeHeldJob();

// The front end's reading of one block into data (capacity bytes): the
// emulations switched on, or the raw reader with room left for a UEL on the
// first block of a job, which gets one in front when it begins with "@PJL".
// holding: the restart request stops the readers. False when a restart
// request ends the call.
bool ReadFrontEndBlock(std::uint8_t* data, std::uint32_t capacity, std::uint32_t& length, bool holding,
                       bool& firstRawBlock);

// The blocks of an emulation's output that holding a job has taken from
// within its calls, since the process began (a work counter; a traced call
// hands its output on whole instead).
std::uint64_t BlocksHeldWithinCalls();

}  // namespace qor
