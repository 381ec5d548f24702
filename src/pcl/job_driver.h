// The job driver: set-up, the byte loop and the end of a job.
#pragma once

namespace qor {

// Converts the job of one cycle.
void CallFilter();

}  // namespace qor
