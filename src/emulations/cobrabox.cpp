#include "emulations/emulations.h"
#include "startup/log.h"
#include "startup/state_records.h"
#include "startup/tracked_memory.h"

namespace qor {

// The translation itself arrives with this emulation's own step.
void InitCOBRA() {}

void ExitCOBRA() {
    DebugInLogFile("ExitCOBRA", 100);
    if (ParseStruct != nullptr) {
        ts_free(ParseStruct->CobraWorkBuffer);
        ParseStruct->CobraWorkBuffer = nullptr;
    }
    InitCOBRA();
}

}  // namespace qor
