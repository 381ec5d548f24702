// HP-GL/2 inside a PCL job: the graphics pass through as data, but the
// mnemonics are followed well enough to find where HP-GL/2 ends, to keep
// labels and their terminator consistent, to record pen colours, the page
// size and the scale and input window, to count pages, and to adjust a few
// commands while the command language prints the job onto a form.
#pragma once

#include <cstdint>

namespace qor {

// The HP-GL/2 byte step, entered for every byte while Gl2State is not 0;
// true when it has dealt with the byte, false when the byte dispatch follows
// (the byte then passes as data, or, when HP-GL/2 has just been left, it
// continues the escape sequence the step has begun).
bool Gl2ByteStep(std::uint8_t c);
// Writes what the step still holds when the job's data end: the first letter
// of a mnemonic, the digits of a font number.
void Gl2WriteHeldBytes();
// The current label terminator (ETX unless the job's DT changed it); the
// trigger and search matchers end a label's text at it.
std::uint8_t Gl2CurrentLabelTerminator();

}  // namespace qor
