/*
 * Holds one set of hooks, replaced whole at each registration.
 */
#include "io/io_hooks.h"

namespace qor {

namespace {
IoHooks g_hooks;
}  // namespace

void SetIoHooks(const IoHooks& hooks) { g_hooks = hooks; }

const IoHooks& IoUp() { return g_hooks; }

}  // namespace qor
