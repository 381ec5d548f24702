// The keys of a section that the barcode engine reads, each at its place of
// the section's key order (config/subsystem_table.h): the barcode-font
// analysis, the error handler, the drawing settings and the OMR keys.
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const KeyReader> BarcodeKeyReaders();
// Every key the subsystem takes from a section (the check of a
// configuration file's keys, config/subsystem_table.h).
std::span<const SectionKeyNames> BarcodeKeyNames();

// OMR_ENABLED and, while it is on, the OMR_ keys (omr_keys.cpp). A job waits
// for the counter file that another job holds as long as for any lock
// between jobs (FileLockWait, base/file_lock.h).
void ReadOmrKeys(const char* section);

}  // namespace qor
