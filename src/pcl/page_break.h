// Page ends: the page counters, the stored refeed texts, the inserts due on a
// page, and the command language's page commands around a form feed.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;

// Counts one printed page in #PAGECOUNT#, #PAGEPERCOPYCOUNT# and #ACCTOTALPAGES#.
void IncreasePageCounter();
// Appends a chain behind the refeed chain (it becomes the refeed chain when
// that is empty); returns the chain.
DataBuffer* AddStoredRefeed(DataBuffer* chain);
// Every insert-on-page entry counts again from its target page (after ESC E).
void reset_pagebreak_vars();
// A form feed outside a sequence: the command language's page-end commands go
// in front of it (called by the byte dispatch).
void PageCommandStep();
// After a form feed was written as text: page counters, page list, output
// split, page-start commands and the inserts due on the new page.
void FormFeedPostProcessing();

}  // namespace qor
