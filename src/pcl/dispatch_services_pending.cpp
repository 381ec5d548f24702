// Placeholder bodies of the calls of the byte dispatch into topics that are
// built in files of their own. They are weak: the topic's own definition
// takes their place as soon as it exists, and each placeholder can then go.
#include "io/output_sink.h"
#include "pcl/dispatch_services.h"

#define QOR_PLACEHOLDER __attribute__((weak))

namespace qor {

// No macro is followed.
QOR_PLACEHOLDER std::int32_t TestAreWeInAMacro() { return 0; }
// No definition is collected: its bytes pass as they are.
QOR_PLACEHOLDER void CollectVariableTableByte(std::uint8_t c) { AddOutString(1, &c, 1); }

}  // namespace qor
