// Handlers of the PRESCRIBE reader for text, paths and shapes.
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
