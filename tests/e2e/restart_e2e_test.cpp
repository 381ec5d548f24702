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

TEST(RestartE2E, StandardOutputSwitchesAtOnce) {
    // With a standard stream there is no restart: second.ini is read at once,
    // in the same cycle, and main.ini's setting stays.
    const RestartRun r = RunWithRestart(true);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, kJob + "FIRST");
    EXPECT_EQ(r.counter, std::string("1  ") + '\0');
}

}  // namespace qor::test
