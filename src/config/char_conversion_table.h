// The character conversion table of a cycle, built from the file named by
// CHARCONVERTIONFILE and used by the text path: input sequences of 1 to 4
// bytes and what each becomes.
#pragma once

#include <cstdint>

namespace qor {

struct CharConvertionEntry {
    std::uint32_t InputLength = 0;   // 1 to 4
    std::uint32_t OutputLength = 0;  // 1 to 4
    std::uint8_t Input[4] = {};
    std::uint8_t Output[4] = {};
    CharConvertionEntry* Next = nullptr;
};

struct CharConvertionTable {
    std::int32_t EnableValue = 0;          // CC_ENABLEVALUE, greater than 0
    std::uint8_t State = 0;                // 1 while the job has the table switched on
    char SelectionSequence[255] = {};      // CC_SELECTIONSEQUENCE
    char DeselectionSequence[255] = {};    // CC_DESELECTIONSEQUENCE
    std::uint32_t PendingCount = 0;        // input bytes held while a longer entry may match
    std::uint8_t PendingBytes[4] = {};
    // Sorted by the first input byte compared as a signed byte; a one-byte
    // input stands before the longer inputs with the same first byte, and no
    // byte is defined twice as a one-byte input.
    CharConvertionEntry* Entries = nullptr;
};

// Builds ConfigParse().CharConvertion from the conversion file when no table
// exists yet. The file is read by a reader of its own, never through the INI
// handler, so a configuration block the handler holds stays where it is. A
// file whose CC_ENABLEVALUE is not above 0 builds nothing.
void ReadCharConvertionFile(const char* path);

// Puts an entry into the table's list in its order; false when it was dropped
// (a one-byte input defined before wins). The table takes the entry either way
// (a dropped entry is freed).
bool AddCharConvertionEntry(CharConvertionTable* table, CharConvertionEntry* entry);

// Frees the table of the cycle with its entries.
void FreeCharConvertionTable();

}  // namespace qor
