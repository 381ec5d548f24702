// Operations of the commands that arrive later (FRPO settings). Until then
// they keep no state and write nothing.
#include "prescribe/kyo_internal.h"

namespace qor {

void ReadFRPOSettings(KyoCall*) {}

}  // namespace qor
