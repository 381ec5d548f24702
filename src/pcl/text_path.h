// The text path: printable bytes on their way to the output.
#pragma once

#include <cstdint>

namespace qor {

// One byte that is neither part of a sequence nor collected: written (or
// converted), and a form feed written here is a page break.
void TextPathByte(std::uint8_t c);
// A run of such bytes, none of them a form feed, written in one piece.
void TextPathRun(const std::uint8_t* bytes, std::uint32_t length);
// What TextPathRun leaves but the write, where no barcode-font analysis runs
// (the caller writes the bytes): a printable byte marks the page as used.
void NoteTextRun(const std::uint8_t* bytes, std::uint32_t length);
// True when the text path writes every byte unchanged, so runs may be used.
bool TextPathTakesRuns();

}  // namespace qor
