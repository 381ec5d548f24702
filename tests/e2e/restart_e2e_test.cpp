// The restart of a cycle by a configuration that names another file.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {

namespace {

const std::string kJob = "\x1B" "E" "\x1B" "&l1O" "Text of the job\f" "\x1B" "E";

struct RestartRun {
    int code;
    std::string output;
    std::string counter;
};

// main.ini adds text to the job and names second.ini with RESTART; both name
// one job counter file, which counts once per cycle.
RestartRun RunWithRestart(bool toStandardOutput) {
    TempDir dir;
    const std::string counter = dir.file("jobs.cnt");
    WriteFile(dir.file("in.prn"), kJob);
    WriteFile(dir.file("main.ini"), "[GLOBAL]\nJOBCOUNTER=" + counter +
                                        "\nADDTOINCOMINGJOB=FIRST\nINIFILE=" + dir.file("second.ini") +
                                        "\nRESTART=ON\n");
    WriteFile(dir.file("second.ini"), "[GLOBAL]\nJOBCOUNTER=" + counter + "\n");
    ProcessResult r = RunQor({"in.prn", toStandardOutput ? "STDOUT" : "out.prn", "-D" + dir.path(),
                              "-C" + dir.file("main.ini")},
                             dir.path());
    RestartRun run{r.exitCode, toStandardOutput ? r.out : ReadFile(dir.file("out.prn")), ReadFile(counter)};
    return run;
}

}  // namespace

TEST(RestartE2E, FileOutputRunsTheCycleAgainWithTheNamedFile) {
    // The first cycle reads main.ini and stops; its output is removed. The
    // second starts from fresh records with second.ini only, so the text that
    // main.ini added is gone.
    const RestartRun r = RunWithRestart(false);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, kJob);
    EXPECT_EQ(r.counter, std::string("2  ") + '\0');
}

TEST(RestartE2E, AConfigurationThatRestartsItselfLosesTheJobVisibly) {
    // Every cycle names the same file again with RESTART. The loop stops at
    // the 100th request; the job was never converted, which the exit code
    // and the error log say.
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    WriteFile(dir.file("loop.ini"), "[GLOBAL]\nINIFILE=" + dir.file("loop.ini") + "\nRESTART=ON\n");
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.path(), "-C" + dir.file("loop.ini")}, dir.path());
    EXPECT_EQ(r.exitCode, 31);
    EXPECT_FALSE(FileExists(dir.file("out.prn")));
    EXPECT_NE(ReadFile(dir.file("ERROR.LOG")).find("Restart requested 100 times"), std::string::npos);
}

TEST(RestartE2E, StandardOutputSwitchesAtOnce) {
    // With a standard stream there is no restart: second.ini is read at once,
    // in the same cycle, and main.ini's setting stays.
    const RestartRun r = RunWithRestart(true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, kJob + "FIRST");
    EXPECT_EQ(r.counter, std::string("1  ") + '\0');
}

}  // namespace qor::test
