// The byte loop of the job driver.
#pragma once

namespace qor {

// Takes the job byte by byte from the analyse chain until the input, the
// analyse chain and the refeed chain are all spent.
void RunByteLoop();

}  // namespace qor
