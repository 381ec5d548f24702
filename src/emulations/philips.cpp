#include <cstdint>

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

// The data pass unconverted until the translation arrives.
std::uint32_t GetNextPhilips_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return PassDataUnconverted(buffer, capacity, length);
}

void ReadPhilipsKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().PHILIPSEMULATION, section, "PHILIPSEMULATION");
}

}  // namespace qor
