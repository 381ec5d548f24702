// A cycle's two state records for unit tests, with an optional working
// directory so that the log is written.
#pragma once

#include <string>

#include "base/globals.h"
#include "base/platform.h"
#include "job/life_cycle.h"
#include "support/run_process.h"

namespace qor::test {

class StateRecords {
public:
    StateRecords() {
        InitGlobalProgrammeVariables();
        InitMainAllStructs();
        InitCommandValues(-1);
        InitConverter(-1);
    }
    ~StateRecords() {
        ExitConverter(1);
        InitCommandValues(1);
        InitCommandValues(0);
        ExitMainAllStructs();
        ExitGlobalProgrammeVariables();
        WorkingDirectory.clear();
        InitWorkingDirectory.clear();
        // A configuration file named in the directory is gone with it: a later
        // test must not find the name and look for the file.
        Command_FileName.clear();
        SetClock({});
    }
    // Sets the working directory (and the start-up directory) to a fresh one.
    const TempDir& UseWorkingDirectory() {
        WorkingDirectory = (dir_.path() + "/").c_str();
        InitWorkingDirectory = WorkingDirectory.c_str();
        return dir_;
    }
    std::string Log() const { return ReadFile(dir_.file("log_file.txt")); }
    std::string ErrorLog() const { return ReadFile(dir_.file("ERROR.LOG")); }

private:
    TempDir dir_;
};

}  // namespace qor::test
