// Handlers of the PRESCRIBE reader for the FRPO settings.
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
