// Process globals that live beside the two state records.
#pragma once

#include <cstdint>

#include "base/bounded_text.h"

namespace qor {

// The program's version, as the banner, the log and #VERSION# show it.
constexpr const char* kProgramVersion = "10.01";

struct ParseStructRec;
struct CommandsRec;

// The two state records of one cycle; null outside a cycle.
extern ParseStructRec* ParseStruct;
extern CommandsRec* Commands;

extern Text255 WorkingDirectory;      // ends in '/' when set
extern Text255 InitWorkingDirectory;  // the directory given by -D
extern Text255 Command_FileName;      // the configuration file in use
extern Text255 qor_FileName;          // the command file of the command language
extern std::uint8_t MakroDownloadActive;
extern std::uint8_t MakroDisablePreventMacroRecursion;

}  // namespace qor
