// The set-up of a job by the job driver.
#pragma once

#include <string>

namespace qor {

// Defines the job variables, reads the default sections, runs the pre-parsing
// pass and the start-up programs and sends the start-up macro file. False when
// there is no analyse chain to read from (the cycle's job processing ends).
bool SetUpJob();
// Eight decimal digits from four bytes of the system's random device; the
// bytes given make it testable ("00000000" when there are none).
std::string RandomNumberText(const unsigned char* bytes);

}  // namespace qor
