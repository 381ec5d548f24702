// Splitting the output into several files: the out-ports and the output
// archives with the split flag are cut at page boundaries or after copies;
// the main output file and standard output are never cut.
#pragma once

#include <cstdint>

namespace qor {

// Cuts the output: mode 0 at a form feed, 1 after a copy (which never sends
// the set-up again). Returns 1 when a destination was cut without the set-up
// being sent again, else 0; the job driver hands it to the command
// language's page-start commands.
std::int32_t SplitRoutine(std::uint8_t mode);

}  // namespace qor
