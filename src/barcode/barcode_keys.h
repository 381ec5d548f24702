// The keys of a section that the barcode engine reads, each at its place of
// the section's key order (config/subsystem_table.h): the barcode-font
// analysis, the error handler, the drawing settings and the OMR keys.
#pragma once

#include <chrono>
#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const KeyReader> BarcodeKeyReaders();

// OMR_ENABLED and, while it is on, the OMR_ keys (omr_keys.cpp).
void ReadOmrKeys(const char* section);
// Tests only: how long a job waits for the OMR counter file that another job
// holds (ten minutes by default).
void SetOmrCounterFileWaitForTests(std::chrono::milliseconds wait);

}  // namespace qor
