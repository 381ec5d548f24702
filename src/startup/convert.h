// The process entry: command line, restart loop, input and output.
#pragma once

#include "startup/bounded_text.h"

namespace qor {

// What main keeps for one cycle.
struct CycleFrame {
    Text255 programDirectory;
    Text255 inputName;
    Text255 outputName;
    Text255 mailer;
    Text255 stdinCopyName;
    bool copyStdin = false;
};

// Reads the arguments after the program name into the frame, the globals and
// the job variables. In a restart cycle -C is ignored.
void ReadArguments(int argc, char** argv, CycleFrame& frame, bool restartCycle);

// Runs the whole process; returns the exit code of a normal end.
int QorMain(int argc, char** argv);
// Opens the job's input and output and stores the descriptors.
void OpenMainIOFiles(char* inputName, char* outputName);
// Prints the version banner.
void PrintBanner();

}  // namespace qor
