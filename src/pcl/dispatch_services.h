// What the byte dispatch calls in topics that are built in files of their
// own; each topic's file defines its function (and may declare it in its own
// header as well).
#pragma once

#include <cstdint>

#include "barcode/filter_calls.h"

namespace qor {

struct ParseStructRec;

// Colour and patterns: frees the pending lists, the palettes and (mode 1) the
// patterns. Called at ESC E with 1.
void ResetAllColorSetting(std::int32_t mode);
// Barcode engine: decides whether the font slot (0 secondary, 1 primary)
// names a barcode font and sets BarcodeFirstChar and BarcodeLastChar.
std::int32_t TestBarcodeType(ParseStructRec* state, std::int32_t slot);
// Text path: the character conversion table; flush 1 writes what is pending.
std::int32_t DoConvertionCharactersWithTable(std::int8_t c, std::int32_t flush);
// Variable table page: takes one byte of the definition being collected
// (while VariableTableText is open).
void CollectVariableTableByte(std::uint8_t c);

}  // namespace qor
