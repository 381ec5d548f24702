// What the other subsystems read and set of the configuration's state: the
// fields they share, and the named functions that reach them. The
// configuration's own files use ConfigParse() and ConfigCommands()
// (config/config_fields.h).
#pragma once

#include <cstdint>

#include "base/state_slice.h"

namespace qor {

struct SearchEntity;
struct CharConvertionTable;

// Data modes.
constexpr std::uint8_t kDataModeConvertNoSearch = 0;
constexpr std::uint8_t kDataModePassThrough = 1;
constexpr std::uint8_t kDataModeNormal = 3;

struct ConfigParseShared {
    std::uint8_t RestartRequested = 0;    // the configuration asked for a restart
    const char* ProgramDirectory = nullptr;
    CharConvertionTable* CharConvertion = nullptr;  // from CHARCONVERTIONFILE, at most one per cycle
};

struct ConfigCommandsShared {
    // One list holds the search items together with the variables.
    SearchEntity* SearchList = nullptr;
    std::uint8_t DataMode = kDataModeNormal;  // kDataMode...: sections are read only in the normal mode
    SearchEntity* OutSearchList = nullptr;
    SearchEntity* TriggerList = nullptr;
};

namespace config_state_detail {
inline ConfigParseShared& Parse() { return *StateSlice<ConfigParseShared>::fields; }
inline ConfigCommandsShared& Commands() { return *StateSlice<ConfigCommandsShared>::fields; }
}  // namespace config_state_detail

inline std::uint8_t& RestartRequested() { return config_state_detail::Parse().RestartRequested; }
inline const char*& ProgramDirectory() { return config_state_detail::Parse().ProgramDirectory; }
inline CharConvertionTable*& CharConvertion() { return config_state_detail::Parse().CharConvertion; }
inline SearchEntity*& SearchList() { return config_state_detail::Commands().SearchList; }
inline std::uint8_t& DataMode() { return config_state_detail::Commands().DataMode; }
inline SearchEntity*& OutSearchList() { return config_state_detail::Commands().OutSearchList; }
inline SearchEntity*& TriggerList() { return config_state_detail::Commands().TriggerList; }

}  // namespace qor
