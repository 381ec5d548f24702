// The table of subsystems that the job floor registers (config/subsystem_table.h).
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const SubsystemRow> Subsystems();

}  // namespace qor
