// What the positioned-text triggers read of the filter's state: the
// PRINTONLYASCII switch.
#pragma once

#include <cstdint>

namespace qor {

// True when PRINTONLYASCII is switched on.
bool PrintOnlyAsciiOn();

}  // namespace qor
