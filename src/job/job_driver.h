// The job driver: set-up, the byte loop and the end of a job.
#pragma once

#include <cstdint>

namespace qor {

struct DataBuffer;

// Converts the job of one cycle: set-up, the byte loop over the analyse chain,
// the end of the job.
void CallFilter();
// Sets #VAR_PROCESS_TIME# to the current time; returns its argument.
std::int32_t AddProcessTime(std::int32_t value);
// Counts one printed page in #PAGECOUNT#, #PAGEPERCOPYCOUNT# and #ACCTOTALPAGES#.
void IncreasePageCounter();
// Appends a chain behind the refeed chain (it becomes the refeed chain when
// that is empty); returns the chain.
DataBuffer* AddStoredRefeed(DataBuffer* chain);
// Every insert-on-page entry counts again from its target page (after ESC E).
void reset_pagebreak_vars();
// Appends the configuration file in use, behind a PCL head that prints it as
// plain text, to the refeed chain; returns its argument.
std::int32_t add_inifile_contents_to_refeed(std::int32_t value);

// A form feed outside a sequence: the command language's page-end commands go
// in front of it (called by the byte dispatch).
void PageCommandStep();
// After a form feed was written as text: page counters, page list, output
// split, page-start commands and the inserts due on the new page.
void FormFeedPostProcessing();

}  // namespace qor
