// The byte dispatch of the interpreter: every byte the job driver takes comes
// here. Escape sequences are collected into PclParse().EscSEQ, keyed (see
// io/pcl_lexer.h) and handed to the handler of their topic; what no handler
// claims, and what a handler lets pass, is written as it stands.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;

// Dispatches one byte (the driver's per-byte tail follows). The byte is the
// one at the read position of the head analyse buffer: a run of parameter
// characters behind it may be taken at once, moving the read position to the
// last byte taken.
void ByteDispatch(std::uint8_t c);
// A short sequence at the read position of the buffer collected at once
// while nothing but the collector wants its bytes, and each letter that ends
// one of its parameters dispatched: what the byte dispatch of each byte would
// leave, with the read position on the last letter dispatched (the driver's
// per-byte tail follows). False (nothing done) for any other bytes or state.
bool SequenceRun(DataBuffer* buf);
// While NeedsEveryByte (pcl/fast_path_conditions.h) fails: true while the
// collector is alone, no free escape character is on and no conversion is
// pending: a plain cursor position (ESC & a # V,
// ESC & a # H or ESC * p # X with plain digits, its axis unscaled) would be
// written by SequenceRun as it stands, and neither it nor plain text changes
// any of this.
bool PlainPositionsAllowed();
// Such a position at the read position of the buffer, while
// PlainPositionsAllowed holds: written as SequenceRun writes it, with the
// read position on its letter (the driver's per-byte tail follows). False
// (nothing done) for any other bytes.
bool PlainPositionStep(DataBuffer* buf);
// Sequences at most this long are collected in one piece.
inline constexpr std::uint32_t kShortSequence = 64;
// The state PlainPositionStep and the driver's tail leave after such a
// position of length n (with its letter) at pos of the buffer, while
// PlainPositionsAllowed holds, which the caller writes as it stands.
void NotePlainPosition(const DataBuffer* buf, std::uint32_t pos, std::uint32_t n);
// Writes a byte that nothing swallowed as plain text (a sequence still held
// is written first).
void OutputStep(std::uint8_t c);
// While NeedsEveryByte (pcl/fast_path_conditions.h) fails: true while
// ordinary bytes (anything but ESC, the free escape character, a form feed,
// SO and SI) would each go straight to the text path unchanged, so that the
// driver may write a run of them in one piece.
bool PlainTextRunAllowed();

// The end of a conversion: the bytes of a sequence still being collected
// are written raw.
void WriteCollectedSequenceBytes();
// The input is spent: a sequence still held (cut off by the end of the job)
// is written as it was collected.
void WriteHeldSequenceAtEnd();

}  // namespace qor
