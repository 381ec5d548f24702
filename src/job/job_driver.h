// The job driver: set-up, the byte loop and the end of a job.
#pragma once

namespace qor {

// Converts the job of one cycle: set-up, the byte loop over the analyse chain,
// the end of the job.
void CallFilter();

}  // namespace qor
