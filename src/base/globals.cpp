#include "base/globals.h"

namespace qor {

ParseStructRec* ParseStruct = nullptr;
CommandsRec* Commands = nullptr;
Text255 WorkingDirectory;
Text255 InitWorkingDirectory;
// Compared whole with the configuration file held on every key read: on a
// boundary of 128 bytes the string compare never takes its slow path for a
// read that could cross a page, wherever the globals before it end.
alignas(128) Text255 Command_FileName;
Text255 qor_FileName;
std::uint8_t MakroDownloadActive = 1;
std::uint8_t MakroDisablePreventMacroRecursion = 0;

}  // namespace qor
