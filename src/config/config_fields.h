// Fields of the state records owned by the configuration: the restart
// request, the program's directory, the character-conversion table, the data
// mode that decides whether sections are read, and the lists of configured
// items (search items and variables, triggers, output searches).
#pragma once

#include <cstdint>

#include "base/bounded_text.h"
#include "base/field_defaults.h"
#include "base/state_slice.h"
#include "config/config_state.h"

namespace qor {

struct ConfigParseFields : ConfigParseShared {
    using Shared = ConfigParseShared;
};

struct ConfigCommandsFields : ConfigCommandsShared {
    using Shared = ConfigCommandsShared;
    Text510 VARIABLES_STORE;
};

inline ConfigParseFields& ConfigParse() { return *StateSlice<ConfigParseFields>::fields; }
inline ConfigCommandsFields& ConfigCommands() { return *StateSlice<ConfigCommandsFields>::fields; }

// The lists of items are dropped (freed by their users first).
inline void ResetConfigLists() {
    using C = ConfigCommandsFields;
    ResetToDefaults<&C::TriggerList, &C::OutSearchList, &C::SearchList>(ConfigCommands());
}
// Each job starts on the defaults of its settings.
inline void ResetConfigSettings() {
    ResetToDefaults<&ConfigCommandsFields::DataMode, &ConfigCommandsFields::VARIABLES_STORE>(ConfigCommands());
}

}  // namespace qor
