// The configuration's dBase lookup: the condition of DB_LOCATE.
#pragma once

#include <cstdint>

namespace qor {

// Replaces the variables of a DB_LOCATE condition in place (size bytes). A
// variable's value only ever becomes part of a text operand: variables are
// replaced inside the condition's double-quoted texts and nowhere else (a
// variable written outside quotes stays as written and is logged at level
// 10), and a value holding '"', which would end the text and let the value
// add comparisons of its own, refuses the condition. Returns 1, or 0 when the
// condition is refused (logged at level 10 and emptied, so no record is
// looked for).
int ReplaceVariablesInLocateCondition(char* condition, std::uint32_t size);

}  // namespace qor
