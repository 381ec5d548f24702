// What one cycle read of variables files, and then stored to them or counted
// on them: a variable whose value the job still holds as it stands here was
// not changed by this job. The life cycle makes it with the cycle's records
// and keeps it until the next cycle's are made; nothing of it reaches the
// next job.
#pragma once

#include <string>
#include <vector>

#include "base/state_slice.h"

namespace qor {

// One variable of a variables file as the reader takes it.
struct FileVariable {
    std::string name;
    std::string value;  // its escapes turned into bytes
};
using FileVariables = std::vector<FileVariable>;

struct KnownFile {
    std::string path;
    FileVariables known;
};

struct VariablesFileReads {
    std::vector<KnownFile> files;
};

// Null outside a cycle: nothing was read then.
inline VariablesFileReads* VariablesFileReadsOfCycle() { return StateSlice<VariablesFileReads>::fields; }

}  // namespace qor
