// External programs: the configured CALL family, run through the shell at
// four moments of a job, with the readback of a file the program wrote.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace qor {

// The moments, the argument of CallExternalSoftWare.
constexpr std::uint8_t kCallAtEnd = 1;
constexpr std::uint8_t kCallAtFormFeed = 2;
constexpr std::uint8_t kCallAtStartUp = 3;
constexpr std::uint8_t kCallNow = 4;

class SearchStageOutput;

// Runs the programs of the moment, one after the other, newest record first.
// The start-up moment runs through CallStartUpSoftWare.
void CallExternalSoftWare(std::uint8_t moment);
// The start-up programs: what they deliver (readback files, a configuration
// block at their front) goes to input, the road's search stage, in front of
// the unread input.
void CallStartUpSoftWare(SearchStageOutput& input);

// The readback file a command line names: the rest of its first word that
// begins with "-r" (else "-R"), as the shell hands it to the program (quotes
// removed). Empty when no word begins so, or the word is "-r" alone.
std::string ReadBackNameFromCommand(std::string_view command);

// Runs the command with /bin/sh -c and waits for it; the exit status, or -1
// when it could not be started or did not end normally. Anything but 0 is
// logged at level 10.
int RunShellCommand(const char* command, std::uint8_t moment);

}  // namespace qor
