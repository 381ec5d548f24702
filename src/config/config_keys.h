// The configuration's own keys of a section, each at its place of the
// section's key order (config/subsystem_table.h): WKDIR, SETTRIGGER, the file
// name characters, the log mode and the working-directory group of variables,
// environment and memory ceiling.
#pragma once

#include <span>

#include "config/subsystem_table.h"

namespace qor {

std::span<const KeyReader> ConfigKeyReaders();
// Every key the subsystem takes from a section (the check of a
// configuration file's keys, config/subsystem_table.h).
std::span<const SectionKeyNames> ConfigKeyNames();

// VARIABLE_FILE with VARIABLE_FILE_ENCODING, VARIABLES_STORE, JOBCOUNTER, the
// variable keys, COUNTER (only in "GLOBAL" and the sections named like
// #PRINTERNAME# and #USERNAME#), GetEnvVariable, CHECK_TELNO, SetEnvVariable,
// STOPPRGEND, CHARCONVERTIONFILE, QOR_MAX_HEAP (keys_variables_env.cpp).
void ReadVariablesEnvironmentHeapKeys(const char* section);

}  // namespace qor
