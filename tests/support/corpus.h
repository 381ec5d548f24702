// The corpus of real print jobs that lies beside the project's root, found
// from the source directory the build was configured with.
#pragma once

#include <string>

namespace qor::test {

// The corpus directory, with its '/'.
inline std::string CorpusDir() { return QOR_SOURCE_DIR "/../shared/corpus/"; }

}  // namespace qor::test
