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

void ReadCOBRAKeys(const char* section) {
    GetKeyOnOff(&EmulationsParse().COBRABOX_EMULATION, section, "COBRABOX_EMULATION");
}

}  // namespace qor
