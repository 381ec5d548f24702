// Fields of the state records owned by start-up, configuration and shared
// state: buffers, restart, log, command line, variables.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

namespace qor {

struct DataBuffer;
struct SearchEntity;
struct CharConvertionTable;

struct StartupParseFields {
    std::uint32_t QOR_MAX_HEAP = 0;       // memory ceiling for held data
    DataBuffer* ReFeedChain = nullptr;    // text interpreted before the unread input
    std::uint8_t RestartRequested = 0;    // the configuration asked for a restart
    const char* ProgramDirectory = nullptr;
    CharConvertionTable* CharConvertion = nullptr;  // from CHARCONVERTIONFILE, at most one per cycle
};

struct StartupCommandsFields {
    std::int32_t LogMode = 0;
    Text255 LogFileName;
    std::uint8_t STOPPRGEND = 0;
    Text1020 CommandLineArguments;
    Text255 InputFileName;
    Text255 OutputFileName;
    char ILLEGALCHARINFILENAME = 0;
    char UNIQUEFILENAMECHAR = 0;
    // One list holds the search items together with the variables.
    SearchEntity* SearchList = nullptr;
    Text510 VARIABLES_STORE;
};

}  // namespace qor
