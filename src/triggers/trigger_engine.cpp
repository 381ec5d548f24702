// The trigger engine's entry points as far as they are built: no trigger,
// search or out-search items are collected yet, so both answer as the
// engine does with empty lists.
#include "triggers/trigger_engine.h"

#include "base/globals.h"
#include "config/config_state.h"
#include "config/variables.h"

namespace qor {

std::uint32_t AnalyseTrigger(const char* /*section*/) { return 0; }

std::uint32_t GetSearchEntities() {
    if (Commands == nullptr || DataMode() != kDataModeNormal) return 0;
    // The page and copy counters start with the collection.
    AddChangeIntVariable("#PAGECOUNT#", 1);
    AddChangeIntVariable("#PAGEPERCOPYCOUNT#", 1);
    AddChangeIntVariable("#COPYCOUNT#", 1);
    return 0;
}

}  // namespace qor
