// What the output sink keeps of one cycle beside its write chain (which is in
// the records): the buffers kept for one write of several, the mail merge's
// redirected file and the verdict of a failed output. The life cycle makes it
// with the cycle's records and keeps it until the next cycle's are made, as
// the verdict is read after the records' tear-down; nothing of it reaches the
// next cycle.
#pragma once

#include "base/file_helpers.h"
#include "base/state_slice.h"

namespace qor {

struct DataBuffer;

// Full write buffers reach the output file in one call for two of them: a
// write call costs the system more than the copy of its bytes (larger writes
// were measured too, and now and then made the system's writing of a new
// file several times as slow).
constexpr int kStagedBuffers = 2;
struct StagedBuffers {
    int fd = -1;
    int count = 0;
    DataBuffer* buffers[kStagedBuffers] = {};
};

struct OutputSinkState {
    // A write of the job's output failed: the rest is dropped, and the job
    // fails once its cycle is torn down.
    bool failed = false;
    // The file a mail merge sends the output to, written beside its name
    // until the output is complete.
    FileReplacement redirected;
    // While the chain is flushed, a plain buffer bound for the output file is
    // kept here (not freed, not written) until kStagedBuffers wait or
    // anything else writes, positions, closes or reads the file; every flush
    // that callers ask for writes them too. Everything else about the buffer
    // (ports, archives, counters) happens at its flush as before.
    StagedBuffers staged;
    // Written buffers are used again as new write buffers: memory freed and
    // taken anew costs the system fresh pages each time.
    StagedBuffers spare;
    DataBuffer* stageCandidate = nullptr;  // the buffer being flushed, which may be kept
    bool candidateStaged = false;
};

// Null before the first cycle of a process has made it.
inline OutputSinkState* OutputSinkOfCycle() { return StateSlice<OutputSinkState>::fields; }

}  // namespace qor
