#include "base/log.h"
#include "emulations/emulations.h"

namespace qor {

EpsonState Epson;

// The translation itself arrives with this emulation's own step.
void InitEpson() { Epson = EpsonState{}; }

void ExitEpson() {
    DebugInLogFile("ExitEpson", 100);
    InitEpson();
}

}  // namespace qor
