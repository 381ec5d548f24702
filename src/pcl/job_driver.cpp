#include "pcl/job_driver.h"

namespace qor {

// The byte loop arrives with the job driver's own step.
void CallFilter() {}

}  // namespace qor
