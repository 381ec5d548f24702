// Handlers of the PRESCRIBE reader for page layout and cursor commands, and job, paper and finishing commands.
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
