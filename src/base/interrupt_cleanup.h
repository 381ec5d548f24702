// What a job leaves unfinished when it is stopped. A queue cancels a job with
// SIGTERM, SIGINT or SIGHUP: the handler then stops the program the job is
// waiting for (the mailer), removes the files of this job that are not
// complete (archives being written, temporary files), cuts back a shared file
// that is being appended to, and ends the process with the signal's usual
// status (the default action raised again). Programs and files are noted in a
// fixed table while they run or are incomplete; the handler only walks it
// (kill, waitpid, nanosleep, unlink, ftruncate: no allocation, no lock), so it
// is safe at any moment.
#pragma once

#include <signal.h>
#include <sys/types.h>

namespace qor {

// Installs the handler for the three signals (once per process).
void InstallInterruptCleanup();

// Notes a file to remove if the job is stopped; returns its slot, or -1 when
// the table is full or the path too long (logged at level 10).
int RemoveOnInterrupt(const char* path);
// Notes an open file to cut back to the length if the job is stopped (a file
// that was whole at that length and is being appended to).
int CutBackOnInterrupt(int fd, off_t length);
// Notes a program the job waits for, started as the leader of a process group
// of its own (the group's id is its process id): a stop sends the group the
// stop signal (SIGTERM when the job ends otherwise), waits up to a second for
// the program to end, then kills the group, and only then removes the files,
// so the program never goes on without them.
int StopGroupOnInterrupt(pid_t group);
// The file is complete (or gone), or the program ended: forgets the slot and
// sets it to -1.
void ForgetOnInterrupt(int& slot);

// Notes a file for removal while it lives: a temporary file that its owner
// removes itself when done.
class RemovedIfStopped {
public:
    explicit RemovedIfStopped(const char* path) : slot_(RemoveOnInterrupt(path)) {}
    ~RemovedIfStopped() { ForgetOnInterrupt(slot_); }
    RemovedIfStopped(const RemovedIfStopped&) = delete;
    RemovedIfStopped& operator=(const RemovedIfStopped&) = delete;

private:
    int slot_;
};

// Does what the handler does, without ending the process: for an exit in
// the middle of a job. Every slot is forgotten.
void CleanUpUnfinishedFiles();

// Holds the three signals back while it lives, so that a rename that makes a
// file complete and the forgetting of its slots happen as one step; a signal
// that comes meanwhile is handled when it ends.
class InterruptsDeferred {
public:
    InterruptsDeferred();
    ~InterruptsDeferred();
    InterruptsDeferred(const InterruptsDeferred&) = delete;
    InterruptsDeferred& operator=(const InterruptsDeferred&) = delete;
    // In a child process between fork and exec: the stop signals get their
    // usual actions back and are no longer held back, as the program it
    // starts must get them (a signal ignored from the start stays ignored).
    void RestoreInChild() const;

private:
    bool blocked_ = false;
    sigset_t previous_{};
};

}  // namespace qor
