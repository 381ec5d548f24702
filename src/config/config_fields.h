// Fields of the state records owned by the configuration: the restart
// request, the program's directory, the character-conversion table, the data
// mode that decides whether sections are read, and the lists of configured
// items (search items and variables, triggers, output searches).
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/state_slice.h"

namespace qor {

struct SearchEntity;
struct CharConvertionTable;

// Data modes.
constexpr std::uint8_t kDataModeConvertNoSearch = 0;
constexpr std::uint8_t kDataModePassThrough = 1;
constexpr std::uint8_t kDataModeNormal = 3;

struct ConfigParseFields {
    std::uint8_t RestartRequested = 0;    // the configuration asked for a restart
    const char* ProgramDirectory = nullptr;
    CharConvertionTable* CharConvertion = nullptr;  // from CHARCONVERTIONFILE, at most one per cycle
};

struct ConfigCommandsFields {
    // One list holds the search items together with the variables.
    SearchEntity* SearchList = nullptr;
    Text510 VARIABLES_STORE;
    std::uint8_t DataMode = 0;            // kDataMode...: sections are read only in the normal mode
    SearchEntity* TriggerList = nullptr;
    SearchEntity* OutSearchList = nullptr;
};

inline ConfigParseFields& ConfigParse() { return *StateSlice<ConfigParseFields>::fields; }
inline ConfigCommandsFields& ConfigCommands() { return *StateSlice<ConfigCommandsFields>::fields; }

}  // namespace qor
