// Handlers of the PRESCRIBE reader for downloaded fonts and characters, and the font definition commands.
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
