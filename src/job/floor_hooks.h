// The hooks through which lower floors call up: the job floor registers the
// higher floors' functions at the start of every cycle.
#pragma once

namespace qor {

void InstallFloorHooks();

}  // namespace qor
