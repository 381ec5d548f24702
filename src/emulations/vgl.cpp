#include "base/log.h"
#include "emulations/emulations.h"

namespace qor {

Printronix_VGLState Printronix_VGL;

// The translation itself arrives with this emulation's own step.
void InitPrintronix_VGL() { Printronix_VGL = Printronix_VGLState{}; }

void ExitPrintronix_VGL() {
    DebugInLogFile("ExitPrintronix_VGL", 100);
    InitPrintronix_VGL();
}

}  // namespace qor
