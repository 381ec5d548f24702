// The input symbol set: a byte translation of the input (key INSYMBOLSET).
#pragma once

namespace qor {

// Builds InSymbolSetTable from the file named by the value (in the working
// directory): pairs of decimal numbers, input byte and output byte. The table
// starts as the identity, so bytes the file does not name stay as they are.
// INSYMBOLSET becomes 1 when at least one pair was read.
void LoadInSymbolSetTable(const char* value);

}  // namespace qor
