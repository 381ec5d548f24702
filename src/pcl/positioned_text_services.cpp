/*
 * Reports whether PRINTONLYASCII is nonzero, and false while Commands is null.
 */
#include "pcl/positioned_text_services.h"

#include "base/globals.h"
#include "base/tracked_memory.h"
#include "pcl/pcl_fields.h"

namespace qor {

bool PrintOnlyAsciiOn() { return Commands != nullptr && PclCommands().PRINTONLYASCII != 0; }

}  // namespace qor
