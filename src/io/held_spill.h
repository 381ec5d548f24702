// The held job beyond what memory keeps of it: an unlinked temporary file.
//
// A job held whole (the command language) or an emulation's held output can
// be far larger than the memory a print queue gives a job. The job front end
// keeps the first bytes it holds in memory (HeldInMemoryLimit) and adds the
// rest to this file. The file is mapped, so a held chunk's bytes there have an
// address like any other (its data point into the mapping, SameAsFile set),
// and are read back through a small window as they are handed out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "io/file_window.h"

namespace qor {

// The spill of the job being held, made again for each (ReleaseHeldSpill);
// and the limit on what is held in memory before it, which holds for the
// process: read from the environment at the first need. It stands with the
// input road's stages of input and output (io/input_road_stages.h), where the
// readers of the held chunks reach it (HeldChunkBytes); only the hold adds
// to it.
struct HeldSpillState {
    struct Spill {
        bool tried = false;     // made, or tried, for this held job
        bool failed = false;    // could not be made, or a write failed: nothing more goes to the file
        bool complete = false;  // the held job is complete: nothing more is added
        int fd = -1;
        std::string directory;
        // The mapping, with a page that cannot be read on each side, so that no
        // held chunk can seem to go on from another mapping into this one.
        std::uint8_t* reservation = nullptr;
        std::size_t reservationLength = 0;
        std::uint8_t* base = nullptr;  // the file's first byte
        std::uint64_t room = 0;        // bytes the mapping can show
        std::uint64_t written = 0;     // bytes in the file; whole pieces (whole pages) until complete
        std::uint64_t end = 0;         // bytes added
        std::vector<std::uint8_t> pending;  // the bytes from written to end
        // What a failed write left: from memoryFrom the mapping is memory, up to
        // memoryEnd; pendingOnly when even that could not be had (the bytes are
        // then read from pending alone).
        std::uint64_t memoryFrom = UINT64_MAX;
        std::uint64_t memoryEnd = 0;
        bool pendingOnly = false;
        FileWindow window;
    };
    Spill spill;
    std::optional<std::uint64_t> limit;
};

// The bytes of the held job that memory keeps before the rest goes to the
// temporary file: 16 MiB, or the number of bytes QOR_HELD_MEMORY gives in the
// environment (for tests, which want the file with small jobs).
std::uint64_t HeldInMemoryLimit();
// The limit from now on (0: back to the environment's or the default), for a
// run that wants the file with small jobs without a new process (tests).
void SetHeldInMemoryLimit(std::uint64_t bytes);

// Where the next n bytes for the file (1 to 65,536) are to be put, with room
// for 4 more behind them (a reader's spare zero bytes); valid until the next
// call. The file is made when first asked, once per held job: in the working
// directory when there is one, else in TMPDIR or /tmp, with mode 0600, and
// unlinked at once, so that it goes at every end of the job, a failure or a
// kill included. Null, with a level-10 line, when it cannot be made
// (HeldSpillFailed); null too when its mapping has no room left (the memory
// ceiling was raised while the job was held) or no memory can be had for the
// bytes (the caller keeps them in memory). A write that fails on the way is
// logged at level 10 (HeldSpillFailed) and what did not reach the file is
// kept in memory at the same addresses, so no held byte is lost.
std::uint8_t* HeldSpillRoom(std::uint32_t n);
// Adds the n bytes put where HeldSpillRoom said to the file. Returns where
// they stand in its mapping, which a held chunk keeps as its data (marked
// SameAsFile: read them with SpilledBytes).
std::uint8_t* SpillHeldBytes(std::uint32_t n);
// Whether the file could not be made or written: the holding stops, as it does
// at the memory ceiling.
bool HeldSpillFailed();
// The held job is complete: what waits is written, and every byte added can be
// read through its address from now on.
void CompleteHeldSpill();
// The n bytes at at, an address in the file's mapping, as they were added;
// valid until the next call. Null when at does not lie in the mapping.
const std::uint8_t* SpilledBytes(const std::uint8_t* at, std::uint32_t n);
// Closes the file and drops its mapping (once no held chunk points into it).
void ReleaseHeldSpill();

}  // namespace qor
