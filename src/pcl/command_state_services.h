// The part of the command language's job state that the filter keeps, as the
// job front end resets and reads it.
#pragma once

#include <cstdint>

namespace qor {

// The values a reset of the command state gives the filter's part: no page
// suppressed, no form, no skip counter, no staple code, first-page position
// unknown and not done, no page repetitions pending.
void ResetFilterCommandState();
// A new copy of the held job begins: a skip to the end that the job's own
// private command started ends, and the first-page tracking starts again.
void StartFilterCopy();
// The number of the mail-merge form (F element); 0 none.
std::int32_t FilterFormNumber();
void SetFilterFormNumber(std::int32_t number);
// A new output file begins: the macros sent into the last one are sent again.
void ForgetMacrosSentInOutput();
// Where the first-page commands go (1, 2, 4 or 8; 0 not found yet).
void SetFirstPageInsertPos(std::int32_t position);
// Switches on the length adjustment of 2 of 5 barcodes (key 2OF5AUTOLENAJUSTMENT),
// as an emulation asks for with its 2 of 5 requests.
void SetTwoOfFiveAutoLengthAdjustment();

// A text to insert on a page (at its top, or at its end), made by the
// trigger engine; new entries go in front. False when memory is short.
bool AddInsertOnPageEntry(const char* text, std::int32_t targetPage, std::uint32_t topOfPage);
// Puts a text at the end of the list of texts due before (or after) the
// next form feed. False when memory is short.
bool AppendFormFeedInsert(bool beforeFormFeed, const char* text);
// Frees the insert-on-page list and both form-feed lists (end of a conversion).
void FreeTriggerInsertLists();

// True while the job driver holds the configuration file open for the job
// (it started the INI handler at the job's set-up).
bool JobConfigurationOpen();
std::int32_t FirstPageInsertPos();

}  // namespace qor
