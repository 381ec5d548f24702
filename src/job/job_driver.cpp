// CallFilter: one cycle's job processing in its three phases.
#include "job/job_driver.h"

#include "base/globals.h"
#include "base/log.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "job/job_end.h"
#include "job/job_setup.h"
#include "pcl/byte_loop.h"

namespace qor {

void CallFilter() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    if (!SetUpJob()) return;
    RunByteLoop();
    EndJob();
}

}  // namespace qor
