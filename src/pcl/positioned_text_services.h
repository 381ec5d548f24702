// What the positioned-text triggers read and fill of the filter's state: the
// pre-parser's soft-font list, the PRINTONLYASCII switch, and the list of
// texts to insert on given pages, which the filter takes at its page-break
// markers.
#pragma once

#include <cstdint>

namespace qor {

// True when the pre-parser recorded no soft font of the job.
bool PreparseFontListEmpty();
// True when PRINTONLYASCII is switched on.
bool PrintOnlyAsciiOn();
// Puts a new entry (text cut to 509 bytes) in front of the insert-on-page
// list; false when memory is short.
bool PushPageInsertText(const char* text, std::int32_t targetPage, std::int32_t pageBreakCounter,
                        std::uint32_t topOfPage);
// Frees the insert-on-page list (the filter's pending entry with it).
void FreePageInsertTexts();

}  // namespace qor
