// The trigger and search engine: the items configured with TRIGGER_, SEARCH_
// and OUTSEARCH_ keys and the rules that activate sections.
#pragma once

#include <cstdint>

namespace qor {

// Evaluates the trigger rule of one section (the TRIGGERSECTION case), or of
// every section in file order when section is null; reads the sections that
// become active. 0 when no trigger is defined.
std::uint32_t AnalyseTrigger(const char* section);
// Collects the trigger, search and out-search items anew from every section of
// the configuration file in use; 1 when a positioned-text item exists.
std::uint32_t GetSearchEntities();

}  // namespace qor
