// The page list and the page order at the end of the job: filling the job up
// to an even or odd page count, and rewriting the output file in reverse page
// order or as a booklet.
#pragma once

#include <cstdint>
#include <string>

namespace qor {

// One recorded page end: WrittenBytes right after the page's form feed.
struct FF_Pos {
    std::uint32_t Position = 0;
    FF_Pos* Next = nullptr;
};

// Records the output position of a page break at the front of the list.
void AddPageBreaktoList();
// Frees the page list (the tear-down of a cycle calls it).
void FreePageBreakList();
// Pads the job once to an even (or else odd) page count.
void CheckForEvenOddPages();
// Rewrites the output file in booklet order (when booklet printing is on).
void DoBookletPrinting();
// Rewrites the output file in reverse page order (when reverse printing is on).
void DoReversePrinting();

// Puts the decimal count in place of the 1 of the first "START=1" in the
// text, taking as much of the blank run behind it as the digits need. False
// when there is no "START=1" or the blanks leave no room.
bool PatchPjlStart(std::string& head, std::uint32_t count);

}  // namespace qor
