// CallFilter: one cycle's job processing in its three phases.
#include "pcl/job_driver.h"

#include "pcl/byte_loop.h"
#include "pcl/job_end.h"
#include "pcl/job_setup.h"
#include "startup/log.h"
#include "startup/search_entity.h"
#include "startup/state_records.h"
#include "startup/variables.h"

namespace qor {

// Stores the current time string in #VAR_PROCESS_TIME# and hands the value back unchanged; without
// a search list the variable is left alone.
std::int32_t AddProcessTime(std::int32_t value) {
    if (Commands == nullptr || Commands->SearchList == nullptr) return value;
    char now[255] = {};
    AddTimeToString(now, sizeof now, 0, 1);
    AddChangeVariable(0, "#VAR_PROCESS_TIME#", now, kKindVariable, 0);
    return value;
}

// When SetUpJob returns false, EndJob is skipped along with the byte loop.
void CallFilter() {
    if (ParseStruct == nullptr || Commands == nullptr) return;
    if (!SetUpJob()) return;
    RunByteLoop();
    EndJob();
}

}  // namespace qor
