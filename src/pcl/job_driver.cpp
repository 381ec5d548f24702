// CallFilter: one cycle's job processing.
#include "pcl/job_driver.h"

#include "startup/log.h"
#include "startup/search_entity.h"
#include "startup/state_records.h"
#include "startup/variables.h"

namespace qor {

std::int32_t AddProcessTime(std::int32_t value) {
    if (Commands == nullptr || Commands->SearchList == nullptr) return value;
    char now[255] = {};
    AddTimeToString(now, sizeof now, 0, 1);
    AddChangeVariable(0, "#VAR_PROCESS_TIME#", now, kKindVariable, 0);
    return value;
}

// The byte loop arrives with the job driver's own step.
void CallFilter() {}

}  // namespace qor
