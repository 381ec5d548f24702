// Placeholder bodies: the trigger engine replaces them. With no items
// configured both answer as the engine does with empty lists.
#include "triggers/trigger_engine.h"

namespace qor {

std::uint32_t AnalyseTrigger(const char* /*section*/) { return 0; }
std::uint32_t GetSearchEntities() { return 0; }

}  // namespace qor
