#include <cstdint>

#include "base/globals.h"
#include "base/log.h"
#include "base/tracked_memory.h"
#include "config/config_sections.h"
#include "config/key_reading.h"
#include "emulations/emulations.h"
#include "emulations/emulations_fields.h"

namespace qor {

// The translation itself arrives with this emulation's own step.
void InitCOBRA() {}

void ExitCOBRA() {
    DebugInLogFile("ExitCOBRA", 100);
    if (ParseStruct != nullptr) {
        ts_free(EmulationsParse().CobraWorkBuffer);
        EmulationsParse().CobraWorkBuffer = nullptr;
    }
    InitCOBRA();
}

// The data pass unconverted until the translation arrives.
std::uint32_t GetNextCOBRA_DataFromInput(std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    return PassDataUnconverted(buffer, capacity, length);
}

void ReadCOBRAKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().COBRABOX_EMULATION, section, "COBRABOX_EMULATION");
}

}  // namespace qor
