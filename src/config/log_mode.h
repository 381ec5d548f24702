// The log settings that need the configuration: the log mode with the log
// file it starts, and where ERROR.LOG lies and which printer it names.
#pragma once

#include <cstddef>

#include "base/bounded_text.h"

namespace qor {

// Sets the log mode from its decimal text; needs a working directory.
void SetNewLogMode(const char* mode);
// ERROR.LOG in the start-up forms path, once #QOR_STARTUPFORMS_PATH# is
// defined (before that the variable's literal name would become a stray file).
bool ErrorLogPathFromVariables(Text255& path);
// The value of #PRINTERNAME#, when it is defined.
bool PrinterNameFromVariables(char* out, std::size_t size);

}  // namespace qor
