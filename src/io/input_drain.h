// Standard input drained on a second thread while a job is held.
//
// A pipe holds a few pages: its writer stops whenever the reader is busy with
// what it read, and both wait on each other. While the whole job is read
// before anything is written, a second thread keeps the pipe empty and puts
// what it reads into a bounded ring; the reads of the job take from the ring
// in the order the bytes came, and the work on them goes on beside the pipe.
#pragma once

#include <cstdint>

namespace qor {

// Starts draining fd on a second thread when it is a pipe or a socket (not
// when a thread drains already or the input has ended in the ring).
void StartInputDrain(int fd);
// Stops the thread and joins it. What it read and no read has taken yet stays
// in the ring and comes first.
void StopInputDrain();
// Whether reads of fd are served by the drain: its thread runs, or the ring
// still holds bytes or the input's end.
bool InputDrainServes(int fd);
// Up to count bytes (count > 0) from the ring, waiting while the thread runs
// and the ring is empty: the number taken, 0 at the end of the input, -1 with
// errno set when the thread's read failed. Only when InputDrainServes.
std::int32_t TakeDrainedInput(std::uint8_t* buffer, std::uint32_t count);

// RAII for the time of a held job.
class InputDrainScope {
public:
    explicit InputDrainScope(int fd) { StartInputDrain(fd); }
    ~InputDrainScope() { StopInputDrain(); }
    InputDrainScope(const InputDrainScope&) = delete;
    InputDrainScope& operator=(const InputDrainScope&) = delete;
};

}  // namespace qor
