// The pre-parsing pass over the whole job.
#pragma once

namespace qor {

// Runs the pass when PREPARSING is 1 (it then becomes 5, or 6 when the pass
// does not apply).
void PreParsing();

}  // namespace qor
