// The keys of a section that the PCL filter reads, each at its place of the
// section's key order (config/subsystem_table.h).
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const KeyReader> PclKeyReaders();
// Every key the subsystem takes from a section (the check of a
// configuration file's keys, config/subsystem_table.h).
std::span<const SectionKeyNames> PclKeyNames();

}  // namespace qor
