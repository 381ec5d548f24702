// Fields of the state records owned by the triggers and the command language.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/field_defaults.h"
#include "base/state_slice.h"
#include "triggers/triggers_state.h"

namespace qor {

struct SearchEntity;
struct DataBuffer;

struct TriggersParseFields : TriggersParseShared {
    using Shared = TriggersParseShared;
    char QorStartChar = '<';
    char QorStopChar = '>';
    std::uint8_t QOR_REPLACE_VARIABLES = 0;
    std::uint8_t TRIGGERNEWYPOSMODE = 0;
    std::uint8_t TRIGGERWINDOWSYPOSMODE = 0;
    std::uint8_t HEXWRAPPER = 0;          // a hex wrapper item is configured
    // The position of the input search's row items: page (by form feeds),
    // line within the page, column within the line (0 on the line break).
    std::uint32_t ActPageNo = 0;
    std::uint32_t ActRowNo = 0;
    std::uint32_t ActColNo = 0;
    // The command language's job state kept here (QorCommandState; the parts
    // the filter and input and output read are kept in their groups).
    std::uint8_t QOR_PageMacroOpen = 0;
    std::uint8_t QOR_ForceFirstPageCommands = 0;
    DataBuffer* QOR_ReplayCursor = nullptr;   // the held chunk the next piece comes from
    std::uint8_t QOR_Verbose = 0;
    std::uint8_t QOR_FirstCallPending = 0;    // the first call of the cycle has not done its work
    std::uint8_t QOR_JobKilled = 0;           // KILLJOB dropped the job: nothing more is handed out
    // The command start character while the job was held, and whether it
    // stood in a block held as a view that came as the file holds it: the
    // command scan need not read such views again to know they hold none.
    char QOR_HeldStartChar = 0;
    bool QOR_StartCharInHeldViews = false;
    // The command scan's look at the held job made while it was held, from
    // the block where a start character first stood (HeldCommandProbe): while
    // nothing it depends on changed since, the scan reads the job again only
    // around the places where it would begin to collect a command.
    struct HeldScanVerdict {
        bool ran = false;
        bool startPair = false;  // a second start character followed a first
        bool allPairs = false;   // every such place is noted (the scan's own list), not only the first
        char start = 0;
        int freeEscape = -1;
        bool preparseApplies = false;
        std::uint32_t chunks = 0;  // the held job then
        std::uint64_t bytes = 0;
    } QOR_HeldScan;
    // The last page-command text fed back, kept whole so that a long text is
    // recognised as a repeat too.
    Text<2048> QOR_LastPageCommands;
    std::uint32_t QOR_EI_Number = 0;
    std::uint8_t QOR_EX_Active = 0;
    Text<50> QOR_PageEscapeSeq;
    // Where the job's command string came from (a command written in the job
    // data is outside input: what it names of files must be treated as such).
    std::uint8_t QOR_CommandSource = 0;       // CommandSource
    // Form feeds the page commands added that the filter has still to pass.
    std::uint32_t QOR_AddedFormFeeds = 0;
    // Texts the input searches queue for the next form feeds (one text per
    // record, its length in HeapLen), taken when the job's private sequences
    // made them due.
    DataBuffer* InsertBeforeFormFeedList = nullptr;
    DataBuffer* InsertAfterFormFeedList = nullptr;
    // Their last records, so that a job whose searches queue a great many
    // texts appends without walking the list each time; worth nothing while
    // the list is empty (its last record taken and freed).
    DataBuffer* InsertBeforeFormFeedLast = nullptr;
    DataBuffer* InsertAfterFormFeedLast = nullptr;
    // Pages recorded while reverse printing: each page macro of the R copy
    // mode gets its own number above 28309.
    std::uint32_t QOR_ReversePageCount = 0;
    // The e-mail address scan: the skipper's state inside an escape sequence
    // of an address, and the quote and characters collected (empty: none).
    std::int32_t EMailEscState = 0;
    Text255 EMailCollect;
};

// Bytes that an action queued in front of the unread input, holding (or
// able to hold) the item that queued them: a hit of that item beginning
// among them is the action's own echo and does not act again. Offsets count
// from the start of the next buffer the input search is handed.
struct SearchEchoGuard {
    Text510 item;
    std::uint32_t itemLen = 0;
    std::uint8_t kind = 0;
    std::uint32_t begin = 0;
    std::uint32_t end = 0;
};
constexpr std::size_t kSearchEchoGuards = 4;

struct TriggersCommandsFields : TriggersCommandsShared {
    using Shared = TriggersCommandsShared;
    std::uint8_t QOR = 1;                 // the command language is on
    std::uint8_t QOR_SEARCHCOMMANDINDATASTREAM = 1;
    std::uint8_t QOR_SavePageMacro = 0;   // S element: 0 off, 1 armed, 2 a page held
    Text2048 Qor_Command;
    Text510 QOR_INIT_JOB;
    Text510 QOR_EXIT_JOB;
    Text510 QOR_PAGEINIT_PCL;
    // 1 after INSERT_BINARY queued its hit again behind the inserted bytes;
    // 3 while that hit passes the scan once more.
    std::uint8_t SearchInsertGuard = 0;
    SearchEchoGuard SearchEcho[kSearchEchoGuards];
    std::uint32_t SearchEchoCount = 0;
};

inline TriggersParseFields& TriggersParse() { return *StateSlice<TriggersParseFields>::fields; }
inline TriggersCommandsFields& TriggersCommands() { return *StateSlice<TriggersCommandsFields>::fields; }

// Each job starts on the defaults of its settings, each conversion on those
// of its markers.
inline void ResetTriggersSettings() {
    using C = TriggersCommandsFields;
    ResetToDefaults<&C::QOR, &C::Qor_Command, &C::QOR_INIT_JOB, &C::QOR_EXIT_JOB, &C::QOR_INIT_PCL,
                    &C::QOR_PAGEINIT_PCL, &C::QOR_USE_QTY_FACTOR, &C::QOR_SEARCHCOMMANDINDATASTREAM>(
        TriggersCommands());
}
inline void ResetTriggersConversionState() {
    ResetToDefaults<&TriggersParseFields::QorStartChar, &TriggersParseFields::QorStopChar>(TriggersParse());
}

}  // namespace qor
