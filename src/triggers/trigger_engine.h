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

// 1 when every condition of the section on the job holds (document
// properties from the held job and PRINTER SETTINGS, printing and e-mail
// state, variables, user and printer names), else 0.
std::uint32_t TestForDocumentProperties(const char* section);
// Makes the section's insert-on-page entries (INSERTONPREVIOUSPAGE,
// INSERTONTOPOFPAGE, INSERTONRELATIVEPAGENUM) for #ACTREADPAGECOUNTER#;
// buffer (size bytes) is scratch space.
void TestForInsertLastTopPage(const char* section, char* buffer, std::uint32_t size);
// Replaces the text's variables and takes off enclosing double quotes.
char* ReplaceVariablesDeleteChr34(char* text, std::uint32_t size);

}  // namespace qor
