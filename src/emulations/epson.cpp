#include <cstdint>

#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"

namespace qor {

EpsonState Epson;

// The translation itself arrives with this emulation's own step.
void InitEpson() { Epson = EpsonState{}; }

void ExitEpson() {
    DebugInLogFile("ExitEpson", 100);
    InitEpson();
}

// The data pass unconverted until the translation arrives.
std::uint32_t GetNextEpsonDataFromInput(std::uint8_t* buffer, std::uint32_t capacity) {
    return PassDataUnconverted(buffer, capacity, 0);
}

void ReadEpsonKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().EPSONEMULATION, section, "EPSONEMULATION");
    if (EmulationsParse().EPSONEMULATION != 1) return;
    keys::ReadScale(section, "EPSON_XSCALE", Epson.EPSON_XSCALE, 0.0f);
    keys::ReadScale(section, "EPSON_YSCALE", Epson.EPSON_YSCALE, 0.0f);
}

}  // namespace qor
