// Small steps shared by the handlers of macros, private commands, barcode
// requests and the variable table: what the sequence being collected is, and
// the ways a handler ends it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "pcl/escape_handlers.h"
#include "barcode/filter_calls.h"

namespace qor {

// A letter above the grave accent ends a parameter of a combined sequence:
// more parameters follow.
inline bool IsParameterLetter(std::uint8_t c) { return c > '`'; }

// The sequence being collected is ESC (or the free escape character), the
// group character and the parameter letter given.
bool SequenceIs(char group, char letter);

// Drops the parameter just dispatched. With an upper-case letter the
// parameters before it come back as a sequence of their own; with a
// lower-case letter only this parameter is removed and collection goes on.
EscEnd DropParameter(std::uint8_t c);

// Empties the sequence: nothing of it is written.
EscEnd DropWholeSequence();

// The sequence ends at its current letter, which becomes upper case: the
// collection stops and the returned tail writes it as a complete sequence.
EscEnd EndSequenceHere();



// Writes a text with AddOutString in the mode given (0 unchanged, 1 job output).
void WriteOut(std::uint8_t mode, std::string_view text);

}  // namespace qor
