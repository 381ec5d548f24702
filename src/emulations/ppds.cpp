#include <cstdint>

#include "base/globals.h"
#include "base/log.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"

namespace qor {

PPDSState PPDS;

// The translation itself arrives with this emulation's own step.
void InitPPDS() { PPDS = PPDSState{}; }

void ExitPPDS() {
    DebugInLogFile("ExitPPDS", 100);
    InitPPDS();
}

// The data pass unconverted until the translation arrives.
std::uint32_t GetNextPPDS_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return PassDataUnconverted(buffer, capacity, length);
}

void ReadPPDSKeys(const char* section) {
    using namespace keys;
    GetKeyOnOff(&EmulationsParse().PPDS_ENABLE, section, "PPDS_ENABLE");
    if (EmulationsParse().PPDS_ENABLE != 1) return;
    float f = 0.0f;
    if (ReadFloat(section, "PPDS_XMOVE", &f)) PPDS.PPDS_XMOVE = f;
    if (ReadFloat(section, "PPDS_YMOVE", &f)) PPDS.PPDS_YMOVE = f;
    ReadScale(section, "PPDS_XSCALE", PPDS.PPDS_XSCALE, 0.0f);
    ReadScale(section, "PPDS_YSCALE", PPDS.PPDS_YSCALE, 0.0f);
}

}  // namespace qor
