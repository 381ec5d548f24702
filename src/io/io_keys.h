// The keys of a section that input and output read, each at its place of
// the section's key order (config/subsystem_table.h).
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

// Every key reader of input and output.
std::span<const KeyReader> IoKeyReaders();
// Every key the subsystem takes from a section (the check of a
// configuration file's keys, config/subsystem_table.h).
std::span<const SectionKeyNames> IoKeyNames();

// The deliveries (delivery_keys.cpp): ACCOUNTING with its values; the page
// order; the e-mail keys; the archives, WRITENOW and the external calls; the
// files inserted at a form feed and at the job end.
void ReadAccountingKeys(const char* section);
void ReadPageOrderKeys(const char* section);
void ReadMailKeys(const char* section);
void ReadArchiveAndCallKeys(const char* section);
void ReadInsertKeys(const char* section);
// The dBase lookup DB_OPEN, DB_LOCATE and every DB_VARIABLE value
// (dbase_lookup_keys.cpp).
void ReadDBaseLookupKeys(const char* section);

}  // namespace qor
