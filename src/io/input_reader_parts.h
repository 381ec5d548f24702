// Shared between the files of the raw reader.
#pragma once

#include <cstddef>
#include <cstdint>

#include "base/globals.h"
#include "base/log.h"

namespace qor {

// What one read of new input did.
struct NewInput {
    std::uint32_t count = 0;  // bytes delivered (after deciphering, decoding, the Canon strip)
    bool readAny = false;     // at least one input byte was read
    bool ended = false;       // the input is spent (or could not be read)
    bool stopped = false;     // byte mode: the split asked the call to end here
};

// What readSomeDataFromInput(handle, buffer, count) gives when the read-ahead
// of the input already holds count bytes: those bytes, taken off it (true);
// false, with nothing done, in any other case.
bool TakeReadAhead(std::int32_t handle, std::uint8_t* buffer, std::uint32_t count);
// Block mode: one block of new input into to (room bytes free), counted.
NewInput ReadBlockMode(std::uint8_t* to, std::uint32_t room);
// Byte mode: byte by byte into to (room bytes free), with the UEL and PJL
// split run on the road's split machine; at: bytes of the reader's call in
// front of to.
NewInput ReadByteMode(std::uint8_t* to, std::uint32_t at, std::uint32_t room);
// Where a plain run of from[0, most) ends for the byte mode: at the first ESC
// that may start a UEL (ESC '%', ESC ESC, or an ESC too near the end to tell)
// or, while escapes do not pass, an echo request (ESC '*' 's', ESC '*' ESC);
// most when none does. Sets passedEscape when an ESC lies before that end.
// wide false keeps to the narrower vectors (tests compare the two).
std::uint32_t PlainRunEnd(const std::uint8_t* from, std::uint32_t most, bool escapesPass, bool& passedEscape,
                          bool wide = true);
// The next character of the exit text QOR_EXIT_PCL (its variables replaced
// once), taken off the text; false when it is empty.
bool TakeExitTextByte(std::uint8_t& byte);
// Delivers as much of the exit text as fits into the room; returns the count.
std::uint32_t TakeExitText(std::uint8_t* to, std::uint32_t room);
// Counts delivered input bytes in InFileLength and #VAR_INFILESIZE#.
void CountInputBytes(std::uint32_t n);
// The text configured to follow the input, once, at the end of a call that
// delivered nothing; its length (0: none, or it does not fit).
std::int32_t DeliverAddToIncomingJob(std::uint8_t* buffer, std::uint32_t capacity);
// The output has grown past the length configured for it: no more input is
// delivered.
bool OutputLimitPassed();

// The held job's temporary file mapped at base (null: none any more): a read
// of a page it does not hold gives zeros and fails the job, as for the input
// file, instead of ending the process.
void GuardHeldSpillMapping(const std::uint8_t* base, std::size_t length);
// A read of the held job's temporary file that failed (FileWindow::Read's
// failure, not 0): logged at level 10 and the job fails as on a read error
// of its input.
void NoteHeldSpillReadFailure(int failure);

}  // namespace qor
