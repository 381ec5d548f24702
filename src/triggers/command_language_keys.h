// The keys of a section that the command language and the triggers read,
// each at its place of the section's key order (config/subsystem_table.h).
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const KeyReader> CommandLanguageKeyReaders();

}  // namespace qor
