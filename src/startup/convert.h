// The process entry: command line, restart loop, input and output.
#pragma once

namespace qor {

// Runs the whole process; returns the exit code of a normal end.
int QorMain(int argc, char** argv);
// Opens the job's input and output and stores the descriptors.
void OpenMainIOFiles(char* inputName, char* outputName);
// Prints the version banner.
void PrintBanner();

}  // namespace qor
