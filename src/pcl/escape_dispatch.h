// The byte dispatch of the interpreter: every byte the job driver takes comes
// here, and the escape sequences are collected and handed to their handlers.
#pragma once

#include <cstdint>

namespace qor {

// Dispatches one byte (the driver's per-byte tail follows).
void ByteDispatch(std::uint8_t c);
// Writes a byte that nothing swallowed (a plain byte, or the end of a sequence).
void OutputStep(std::uint8_t c);
// True while ordinary bytes (anything but ESC, the free escape character, a
// form feed, SO and SI) would each go straight to the text path unchanged, so
// that the driver may write a run of them in one piece.
bool PlainTextRunAllowed();

}  // namespace qor
