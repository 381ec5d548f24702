// The process entry: command line, restart loop, input and output.
#pragma once

#include "base/bounded_text.h"

namespace qor {

// What main keeps for one cycle.
struct CycleFrame {
    Text255 programDirectory;
    Text255 inputName;
    Text255 outputName;
    Text255 mailer;
    Text255 stdinCopyName;
    int stdinCopySlot = -1;  // the copy's slot in the interrupt table while it exists
    bool copyStdin = false;
};

// Reads the arguments after the program name into the frame, the globals and
// the job variables. In a restart cycle -C is ignored.
void ReadArguments(int argc, char** argv, CycleFrame& frame, bool restartCycle);

// Runs the whole process; returns the exit code of a normal end.
int QorMain(int argc, char** argv);
// Opens the job's input, then its output, and stores the descriptors. An input
// that cannot be opened (or is a directory) ends the process with 2 before
// the output is touched; an output that cannot be opened ends it with 23.
void OpenMainIOFiles(char* inputName, char* outputName);
// Prints the version banner.
void PrintBanner();

}  // namespace qor
