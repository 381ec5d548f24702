// The handlers of escape sequences, one entry per topic. The dispatch calls
// the entry that owns a key with the key and the current byte c (the final or
// parameter letter as it stands in the data); the sequence is in
// PclParse().EscSEQ with EscSEQCount bytes.
#pragma once

#include <cstdint>

#include "io/pcl_lexer.h"

namespace qor {

// How a handler ends.
enum class EscEnd : std::uint8_t {
    // The pass-unchanged tail follows: the sequence, as the handler left it
    // (unchanged or rewritten in place), is written when it is complete. A
    // handler that sets DataByteCount so that data bytes follow ends here too.
    Tail,
    // The handler has dealt with the sequence itself (dropped its parameter
    // with EraseLastSequence, emptied it and fed or wrote a replacement); the
    // driver's per-byte tail follows.
    Done,
};

// UEL: ESC % - # X.
EscEnd HandleUelSequence(std::uint32_t key, std::uint8_t c);
// The page state of a new job: no content yet, PJL header text first (also
// when the program's own PJL job frame begins or ends a job).
void NewJobOutputState();
// The bytes the UEL handling has looked at so far in the cycle beyond the
// byte loop's own pass: those given to the language test and those copied to
// line a buffer up. Tests read it to show that the work stays linear in the
// input.
std::uint64_t UelBytesExamined();
// Macros and private commands: ESC * * # M, ESC ( s # Z, ESC ) s # Z, ESC & f # X, ESC & f # Y.
EscEnd HandleMacroSequence(std::uint32_t key, std::uint8_t c);
// Page format, trays, bins, copies, positions and scaling.
EscEnd HandlePageFormatSequence(std::uint32_t key, std::uint8_t c);
// HP-GL/2 entry and exit: ESC % # B, ESC % - # B, ESC % # A.
EscEnd HandleHpgl2Sequence(std::uint32_t key, std::uint8_t c);
// Colour, palettes and patterns.
EscEnd HandleColourSequence(std::uint32_t key, std::uint8_t c);
// Font selection and font downloads.
EscEnd HandleFontSequence(std::uint32_t key, std::uint8_t c);
// Whether the lower-case letter c after the collected prefix escKey is a font
// attribute (ESC ( s # p, # h, # v, # s, # b and the same after ")"): a
// parameter after which the selection goes on.
constexpr bool IsFontAttributeParameter(std::uint32_t escKey, std::uint8_t c) {
    return (escKey == EscKeyPrefix('(', 's') || escKey == EscKeyPrefix(')', 's')) &&
           (c == 'p' || c == 'h' || c == 'v' || c == 's' || c == 'b');
}
// What HandleFontSequence does for such a parameter, the collected sequence
// ending with it. It touches the font records only; a value it rescales is
// rewritten in the sequence, and a part of a sequence grown too long is
// written out.
void HandleFontAttribute(std::uint8_t c);
// Barcode requests: ESC * z ..., ESC & p # X.
EscEnd HandleBarcodeSequence(std::uint32_t key, std::uint8_t c);
// Raster: ESC * b # M, # W, # V, # Y.
EscEnd HandleRasterSequence(std::uint32_t key, std::uint8_t c);
// Text parsing method: ESC & t # P.
EscEnd HandleTextSequence(std::uint32_t key, std::uint8_t c);

}  // namespace qor
