/*
 * Holds one copied hook set, replaced whole and read by reference.
 */
#include "config/config_hooks.h"

namespace qor {

namespace {
ConfigHooks g_hooks;
}  // namespace

void SetConfigHooks(const ConfigHooks& hooks) { g_hooks = hooks; }

const ConfigHooks& ConfigUp() { return g_hooks; }

}  // namespace qor
