// Fields of the state records owned by the triggers and the command language.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/state_slice.h"
#include "triggers/triggers_state.h"

namespace qor {

struct SearchEntity;
struct DataBuffer;

struct TriggersParseFields : TriggersParseShared {
    using Shared = TriggersParseShared;
    char QorStartChar = 0;
    char QorStopChar = 0;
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
    Text<100> QOR_LastPageCommands;
    std::uint32_t QOR_EI_Number = 0;
    std::uint8_t QOR_EX_Active = 0;
    Text<50> QOR_PageEscapeSeq;
    // Where the job's command string came from (a command written in the job
    // data is outside input: what it names of files must be treated as such).
    std::uint8_t QOR_CommandSource = 0;       // CommandSource
    // Texts the search hits queue for the next form feeds (one text per
    // buffer, new ones at the end); the page commands take them there.
    DataBuffer* InsertBeforeFormFeedList = nullptr;
    DataBuffer* InsertAfterFormFeedList = nullptr;
};

struct TriggersCommandsFields : TriggersCommandsShared {
    using Shared = TriggersCommandsShared;
    std::uint8_t QOR = 0;                 // the command language is on
    std::uint8_t QOR_SEARCHCOMMANDINDATASTREAM = 0;
    std::uint8_t QOR_SavePageMacro = 0;   // S element: 0 off, 1 armed, 2 a page held
    Text2048 Qor_Command;
    Text510 QOR_INIT_JOB;
    Text510 QOR_EXIT_JOB;
    Text510 QOR_PAGEINIT_PCL;
};

inline TriggersParseFields& TriggersParse() { return *StateSlice<TriggersParseFields>::fields; }
inline TriggersCommandsFields& TriggersCommands() { return *StateSlice<TriggersCommandsFields>::fields; }

}  // namespace qor
