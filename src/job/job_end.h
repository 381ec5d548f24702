// The end of a job.
#pragma once

namespace qor {

// Runs the job-end chain once the job's data are spent, ending with the stop
// of the INI handler.
void EndJob();

}  // namespace qor
