#include "base/log.h"
#include "base/tracked_memory.h"
#include "emulations/emulations.h"
#include "job/state_records.h"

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
