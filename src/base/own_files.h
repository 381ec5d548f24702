// The files qor keeps for itself that the configuration names (the job
// counter, the variables files): noted when they are first used, so that no
// name a job's data carry (a PGL form or logo stored on disk) can take their
// place.
#pragma once

#include <string_view>

namespace qor {

// Notes a file as one of qor's own for the rest of the process.
void NoteOwnFile(std::string_view path);
// Whether the path names a file noted as qor's own (the same file, or the
// same path made absolute and plain).
bool IsNotedOwnFile(std::string_view path);

}  // namespace qor
