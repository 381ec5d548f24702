#include "base/log.h"
#include "emulations/emulations.h"

namespace qor {

PhilipsState Philips;

// The translation itself arrives with this emulation's own step.
void InitPhilips() { Philips = PhilipsState{}; }

void ExitPhilips() {
    DebugInLogFile("ExitPhilips", 100);
    InitPhilips();
}

}  // namespace qor
