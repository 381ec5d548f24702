// Many jobs at once with one configuration, as a print server runs them:
// every update of a file they share is kept. Each job is a qor process of
// its own, all started before the first is waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

constexpr int kJobs = 16;

// Starts one process per argument list in the directory, then waits for all
// of them; each must end with 0.
void RunAtOnce(const std::vector<std::vector<std::string>>& jobs, const std::string& cwd) {
    std::vector<std::unique_ptr<StartedQor>> running;
    for (const auto& args : jobs) running.push_back(std::make_unique<StartedQor>(args, cwd));
    for (auto& job : running) {
        const int status = job->Wait();
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

}  // namespace

TEST(ConcurrentJobsE2E, FrpoSettingsOfJobsAtTheSameTimeAreAllKept) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nPRESCRIBE=ON\n");
    std::vector<std::vector<std::string>> jobs;
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(dir.file("in" + n + ".prn"), "!R! FRPO Z" + n + ", " + n + "; EXIT;");
        jobs.push_back({"in" + n + ".prn", "out" + n + ".prn", "-Cqor.ini", "-D" + dir.file("wd/"), "-P1LASER"});
    }
    RunAtOnce(jobs, dir.path());
    const std::vector<std::string> lines = Lines(ReadFile(dir.file("wd/frpofile.var")));
    std::set<std::string> settings(lines.begin(), lines.end());
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(settings.count("Z" + n + "=" + n + "\r"), 1u) << n;
    }
}

TEST(ConcurrentJobsE2E, ACounterInTheVariablesFileCountsEveryJob) {
    // The file is read when the configuration is, and written back at the
    // job's end: a job that read it before another wrote it back would count
    // from the same number.
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    const std::string vars = dir.file("vars.txt");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nVARIABLE_FILE=" + vars + "\nVARIABLES_STORE=" + vars +
                                       ";#MYCOUNT#\nCOUNTER=#MYCOUNT#\n");
    WriteFile(dir.file("in.prn"), "text\f");
    auto job = [&](int i) {
        return std::vector<std::string>{"in.prn", "out" + std::to_string(i) + ".prn", "-Cqor.ini",
                                        "-D" + dir.file("wd/")};
    };
    for (int i = 0; i < 3; ++i) RunAtOnce({job(i)}, dir.path());
    EXPECT_EQ(ReadFile(vars), "#MYCOUNT#=3\n");
    std::vector<std::vector<std::string>> jobs;
    for (int i = 0; i < kJobs; ++i) jobs.push_back(job(i));
    RunAtOnce(jobs, dir.path());
    EXPECT_EQ(ReadFile(vars), "#MYCOUNT#=19\n");
}

TEST(ConcurrentJobsE2E, FontsKeptByJobsAtTheSameTimeAreAllKept) {
    // Each job reads the printer's kept fonts at its start and writes them
    // back with its own when it defines one.
    TempDir dir;
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_STOREFONTS=ON\n");
    std::vector<std::vector<std::string>> jobs;
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(dir.file("in" + n + ".prn"), "!R! SFNT 'Courier', 12, " + std::to_string(2000 + i) + "; EXIT;");
        jobs.push_back({"in" + n + ".prn", "out" + n + ".prn", "-Cqor.ini", "-P1LASER"});
    }
    RunAtOnce(jobs, dir.path());
    EXPECT_EQ(ReadFile(dir.file("PreFonts_LASER.def")).size(), kJobs * 232u);
}

}  // namespace qor::test
