// The real print jobs the tests read, kept in the project under tests/data/
// (its README says which program and device made each), found from the
// source directory the build was configured with.
#pragma once

#include <string>

namespace qor::test {

// The PCL 5 and PCL XL jobs, with the directory's '/'.
inline std::string CorpusDir() { return QOR_SOURCE_DIR "/tests/data/corpus/"; }
// The line-printer jobs of the emulations, with the directory's '/'.
inline std::string EmulationCorpusDir() { return QOR_SOURCE_DIR "/tests/data/emulations/"; }

}  // namespace qor::test
