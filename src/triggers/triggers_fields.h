// Fields of the state records owned by the triggers and the command language.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/state_slice.h"

namespace qor {

struct SearchEntity;
struct DataBuffer;
struct InsertOnPageEntry;

// Text the configuration inserts on a page (fields the filter reads); the
// list owns its entries.
struct InsertOnPageEntry {
    char valueToBeInserted[510] = {};
    std::int32_t TargetPage = 0;
    std::int32_t page_break_counter_current = 0;
    std::uint32_t top_of_page = 0;          // 1 top of page, 0 end
    InsertOnPageEntry* Next = nullptr;
};

struct TriggersParseFields {
    char QorStartChar = 0;
    char QorStopChar = 0;
    std::uint8_t QOR_PerFormQOR_Command = 0;
    std::uint8_t QOR_REPLACE_VARIABLES = 0;
    std::uint32_t PageCommandMask = 0;
    InsertOnPageEntry* InsertOnPageList = nullptr;
    // Command-language page state that the job driver reads and writes.
    std::uint32_t additionalPageBreakCount = 0;
    // #PAGECOUNT# as it was when a UEL set it back to 1; 0 once a page has
    // been counted since. The closing UEL of a job would otherwise leave the
    // job-end accounting a count of no pages.
    std::uint8_t QOR_SuppressPage = 0;         // the current page's form feed is not written
    std::uint8_t QOR_RestartPageNumbering = 0; // numbering restarts at the next form feed
    std::int32_t QOR_FormNumber = 0;           // > 0 while the job is printed onto a mail-merge form
    std::int32_t QOR_SkipPageCounter = 0;      // bytes of job data the filter drops
    std::int32_t QOR_SearchRowCounter = 0;
    std::int32_t QOR_StapleCode = 0;
    std::uint32_t QOR_QtyTaken = 0;            // the QTY value a UEL took for the copies (0 none yet)
    std::uint8_t QOR_ECommandFlag = 0;         // 1: ESC E and UEL hand their place to the commands (mode 16)
    std::int32_t QOR_FirstPageInsertPos = 0;   // where the first-page commands go: 1, 2, 4 or 8
    std::uint8_t QOR_FirstPageDone = 0;        // the first-page commands have been placed
    std::uint8_t QOR_FirstPageAgain = 0;       // they are due again (ESC E with #RESET_PAGECOUNT#)
    // A copy of the job's PCL set-up head (tracked allocation, one zero byte
    // past its length), sent again at the head of every part of a split output.
    char* QOR_JobInitSequences = nullptr;
    std::uint32_t QOR_JobInitSequencesLength = 0;
    InsertOnPageEntry* InsertOnPagePending = nullptr;  // entry due at the next form feed
    std::uint8_t TRIGGERNEWYPOSMODE = 0;
    std::uint8_t TRIGGERWINDOWSYPOSMODE = 0;
    std::uint8_t HEXWRAPPER = 0;          // a hex wrapper item is configured
    // Counts that private commands of the job raise or set.
    std::int32_t QOR_PendingPageRepeats = 0;      // form feeds that pass without page commands
    std::uint8_t InsertBeforeFormFeedCount = 0;   // queued texts due before the next form feeds
    std::uint8_t InsertAfterFormFeedCount = 0;    // queued texts due after the next form feeds
    std::uint8_t QOR_PrintDirectionOverride = 0;  // 1 set by the commands, 2 at the next macro id
    std::uint8_t SkipUntilEndByJob = 0;           // a private command of the job set SKIPUNTILEND
};

struct TriggersCommandsFields {
    std::uint8_t QOR = 0;                 // the command language is on
    std::uint8_t QOR_SEARCHCOMMANDINDATASTREAM = 0;
    std::uint8_t QOR_USE_QTY_FACTOR = 0;
    Text2048 Qor_Command;
    Text510 QOR_INIT_JOB;
    Text510 QOR_EXIT_JOB;
    Text510 QOR_INIT_PCL;
    Text510 QOR_PAGEINIT_PCL;
    std::int32_t QOR_LeftOffsetAddition = 0;  // added to the job's ESC & l # U; cleared at ESC E and UEL
    std::int32_t QOR_TopOffsetAddition = 0;   // added to the job's ESC & l # Z; cleared at ESC E and UEL
    std::uint8_t QOR_PageSideMode = 0;        // the command string's page side: 0 none, 1 or 2
};

inline TriggersParseFields& TriggersParse() { return *StateSlice<TriggersParseFields>::fields; }
inline TriggersCommandsFields& TriggersCommands() { return *StateSlice<TriggersCommandsFields>::fields; }

}  // namespace qor
