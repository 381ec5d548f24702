#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"

namespace qor {

PhilipsState Philips;

// The translation itself arrives with this emulation's own step.
void InitPhilips() { Philips = PhilipsState{}; }

void ExitPhilips() {
    DebugInLogFile("ExitPhilips", 100);
    InitPhilips();
}

void ReadPhilipsKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().PHILIPSEMULATION, section, "PHILIPSEMULATION");
}

}  // namespace qor
