// The trigger and search engine: the items configured with TRIGGER_, SEARCH_
// and OUTSEARCH_ keys and the rules that activate sections.
#pragma once

#include <cstdint>

#include "triggers/search_lists.h"

namespace qor {

struct SearchEntity;

// Evaluates the trigger rule of one section (the TRIGGERSECTION case), or of
// every section in file order when section is null; reads the sections that
// become active. 0 when no trigger is defined.
std::uint32_t AnalyseTrigger(const char* section);
// Evaluates the rule named by key (TRIGGERSECTIONAFTERSTORE) of the record's
// section; 1 when it made a section active.
std::uint32_t AnalyseSpecificTriggerRule(const char* file, SearchEntity* record, const char* key);

}  // namespace qor
