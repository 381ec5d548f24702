// Fields of the state records owned by the configuration: the restart
// request, the program's directory, the character-conversion table, and the
// list of search items and variables.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/state_slice.h"

namespace qor {

struct SearchEntity;
struct CharConvertionTable;

struct ConfigParseFields {
    std::uint8_t RestartRequested = 0;    // the configuration asked for a restart
    const char* ProgramDirectory = nullptr;
    CharConvertionTable* CharConvertion = nullptr;  // from CHARCONVERTIONFILE, at most one per cycle
};

struct ConfigCommandsFields {
    // One list holds the search items together with the variables.
    SearchEntity* SearchList = nullptr;
    Text510 VARIABLES_STORE;
};

inline ConfigParseFields& ConfigParse() { return *StateSlice<ConfigParseFields>::fields; }
inline ConfigCommandsFields& ConfigCommands() { return *StateSlice<ConfigCommandsFields>::fields; }

}  // namespace qor
