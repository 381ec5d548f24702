// The two calls of the configuration reader into the command language's
// checker, which is built with the command language itself. Until then these
// stand in for them: the syntax check accepts every string, and a copy factor
// from the configuration is logged and not applied.
#pragma once

#include <cstdint>

namespace qor {

// Stands for CheckSyntax (source, verbose, save and restore): 1 when the
// command string is correct, 0 when an element is wrong.
std::uint32_t PendingCheckSyntax(std::int32_t source, std::int8_t verbose, std::uint32_t saveAndRestore);
// Stands for ChangeQORCopyFactor (n): puts a copy count greater than 0 into
// the copy element of TriggersCommands().Qor_Command.
void PendingChangeQORCopyFactor(std::int32_t n);

}  // namespace qor
