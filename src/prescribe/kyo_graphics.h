// Handlers of the PRESCRIBE reader for fill patterns, raster graphics, colour and barcodes.
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
