// Handlers of the PRESCRIBE reader for font selection commands and the font tables.
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
