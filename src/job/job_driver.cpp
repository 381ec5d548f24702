// CallFilter: one cycle's job processing in its three phases.
#include "job/job_driver.h"

#include "base/globals.h"
#include "base/log.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "job/job_end.h"
#include "job/job_setup.h"
#include "pcl/byte_loop.h"

namespace qor {

std::int32_t AddProcessTime(std::int32_t value) {
    if (Commands == nullptr || ConfigCommands().SearchList == nullptr) return value;
    char now[255] = {};
    AddTimeToString(now, sizeof now, 0, 1);
    AddChangeVariable(0, "#VAR_PROCESS_TIME#", now, kKindVariable, 0);
    return value;
}

void CallFilter() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    if (!SetUpJob()) return;
    RunByteLoop();
    EndJob();
}

}  // namespace qor
