// The part of the command language's job state that the filter keeps, as the
// job front end resets and reads it.
#pragma once

#include <cstddef>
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
// Frees the insert-on-page list (end of a conversion).
void FreeTriggerInsertLists();

// True while the job driver holds the configuration file open for the job
// (it started the INI handler at the job's set-up).
bool JobConfigurationOpen();
std::int32_t FirstPageInsertPos();

}  // namespace qor

namespace qor {

struct FontSelection;

// ---- What the page commands of the command language set and read ----------

// The current page is not printed, or its form feed is ignored.
void SetFilterPageSuppressed(bool on);
// Moves the page counter of every insert-on-page entry: +1 for all, -1 for
// those above 0.
void MoveInsertOnPageCounters(std::int32_t delta);
// One more text of the before (or after) form-feed list is due: true and the
// count lowered when the job's private sequences made one due.
bool TakeFormFeedInsertDue(bool before);
// The copy count of the page (the Q letter).
void SetFilterCopyCount(std::int32_t copies);
// The logical operation in force (252 by default).
std::int32_t FilterLogicalOperation();
// The offsets the PL and PS letters set (top false: the left one).
void SetRegistrationOffset(bool top, std::int32_t value);
void ClearRegistrationOffsets();
// Notes a macro id as sent into the current output file.
void MarkMacroIdSentInOutput(std::uint32_t id);
// The text parsing method a page start sends again (0 none: the UTF-8
// method counts as none while SAP_UNICODE is on).
std::int32_t PageStartTextMethod();
// A macro definition is open; the command language closes the flag when it
// starts its own page macro.
bool FilterMacroDefinitionOpen();
void ClearFilterMacroDefinition();
// The page holds printed content.
bool FilterPageHasContent();
// The page-state flags at a frame the command language writes: the page has
// no content; the data are outside a job (printable bytes then do not mark
// the page).
void ClearFilterPageContent();
void SetFilterOutsideJob(bool outside);
// The sequence the filter is collecting: written to the output, or fed back
// (kind 0) with the collector's flags cleared; nothing when none is held.
void WriteCollectedSequence();
void FeedBackCollectedSequence();
// At the start of a recorded page: when the sequence being collected reads ESC
// "&l" so far, its parameters up to the final capital (and an ESC "&l" that
// chains on directly) are taken out of the analyse buffer into out (ESC "&l"
// and the parameters, at most size - 1 bytes) and the collector is reset.
void TakeHeldPageSequence(char* out, std::size_t size);
// The secondary (0) and primary (1) font selection, and the horizontal motion
// index that a font parameter read back resets.
FontSelection& FilterFontSlot(int slot);
void ResetFilterHmi();
// Configuration the page commands follow.
bool FilterEraseAllPjl();
std::int32_t FilterOnLoadErrorMacroId();
bool FilterFastMacroLoading();
// The first-page commands: whether they were placed, and the request of the
// filter to place them once more.
bool FilterFirstPageDone();
void SetFilterFirstPageDone(bool done);
bool FilterFirstPageAgain();
void ClearFilterFirstPageAgain();
// Replays of a page macro written whose marker the filter has not met yet.
std::int32_t FilterPendingPageRepeats();
// Raises (or, for replays that are not made after all, lowers) their count.
void ChangeFilterPendingPageRepeats(std::int32_t count);
// The added-page elements were started: ESC E and a UEL then let the page
// commands place the pages of the job's end first (mode 16).
void SetFilterAddedPagesStarted(bool on);
// The stapling code of the T element (number + 2; 0 none).
void SetFilterStapleCode(std::int32_t code);
std::int32_t FilterStapleCode();

}  // namespace qor
