// Handlers of the PRESCRIBE reader for macros (MCRO/ENDM, CALL, DELM, DAM, AMCR, CMNT, TOVARIN) and resource downloads (RWER).
#pragma once

#include "prescribe/kyo_internal.h"

namespace qor {}  // namespace qor
