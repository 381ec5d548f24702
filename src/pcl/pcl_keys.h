// The keys of a section that the PCL filter reads, each at its place of the
// section's key order (config/subsystem_table.h).
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const KeyReader> PclKeyReaders();

}  // namespace qor
