#include "base/globals.h"

namespace qor {

ParseStructRec* ParseStruct = nullptr;
CommandsRec* Commands = nullptr;
Text255 WorkingDirectory;
Text255 InitWorkingDirectory;
Text255 Command_FileName;
Text255 qor_FileName;
std::uint8_t MakroDownloadActive = 1;
std::uint8_t MakroDisablePreventMacroRecursion = 0;

}  // namespace qor
