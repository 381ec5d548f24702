// What the line-printer emulations keep beyond a conversion belongs to the
// job: its conversions (the cycles of a restart) share it, the next job does
// not.
#include "emulations/emulations.h"

#include "emulations/epson.h"
#include "emulations/pgl.h"
#include "emulations/philips.h"
#include "emulations/ppds_state.h"
#include "emulations/vgl.h"

namespace qor {

void StartEmulationsOfJob() {
    // The last job's Exit operations freed what the states held; the fields
    // their Init carried over start again as in a new process.
    EpsonStateOwner.Reset();
    PhilipsStateOwner.Reset();
    Printronix_VGLStateOwner.Reset();
    Printronix_PGLStateOwner.Reset();
    PPDSStateOwner.Reset();
}

}  // namespace qor
