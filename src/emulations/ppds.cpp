#include "base/log.h"
#include "emulations/emulations.h"

namespace qor {

PPDSState PPDS;

// The translation itself arrives with this emulation's own step.
void InitPPDS() { PPDS = PPDSState{}; }

void ExitPPDS() {
    DebugInLogFile("ExitPPDS", 100);
    InitPPDS();
}

}  // namespace qor
