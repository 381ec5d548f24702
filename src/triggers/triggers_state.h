// What the PCL filter reads and sets of the command language's state: the
// fields it shares with the filter. The command language's own files use
// TriggersParse() and TriggersCommands() (triggers/triggers_fields.h); the
// filter uses the named functions of pcl/command_language_calls.h.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/state_slice.h"

namespace qor {

struct TriggersParseShared {
    std::uint8_t QOR_PerFormQOR_Command = 0;
    std::uint32_t PageCommandMask = 0;
    // A copy of the job's PCL set-up head (tracked allocation, one zero byte
    // past its length), sent again at the head of every part of a split output.
    char* QOR_JobInitSequences = nullptr;
    std::uint32_t QOR_JobInitSequencesLength = 0;
};

struct TriggersCommandsShared {
    std::uint8_t QOR_USE_QTY_FACTOR = 0;
    Text510 QOR_INIT_PCL;
};

inline TriggersParseShared& TriggersSharedParse() { return *StateSlice<TriggersParseShared>::fields; }
inline TriggersCommandsShared& TriggersSharedCommands() { return *StateSlice<TriggersCommandsShared>::fields; }

}  // namespace qor
