#include "base/log.h"
#include "emulations/emulations.h"

namespace qor {

Printronix_PGLState Printronix_PGL;

// The translation itself arrives with this emulation's own step.
void InitPrintronix_PGL() { Printronix_PGL = Printronix_PGLState{}; }

void ExitPrintronix_PGL() {
    DebugInLogFile("ExitPrintronix_PGL", 100);
    InitPrintronix_PGL();
}

}  // namespace qor
