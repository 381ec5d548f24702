// The trigger rules arrive with the trigger evaluation; until then no rule
// makes a section active.
#include "triggers/trigger_engine.h"

namespace qor {

std::uint32_t AnalyseTrigger(const char* /*section*/) { return 0; }

std::uint32_t AnalyseSpecificTriggerRule(const char* /*file*/, SearchEntity* /*record*/, const char* /*key*/) {
    return 0;
}

}  // namespace qor
