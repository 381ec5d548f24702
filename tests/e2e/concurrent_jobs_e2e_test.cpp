// Many jobs at once with one configuration, as a print server runs them:
// every update of a file they share is kept. Each job is a qor process of
// its own, all started before the first is waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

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

TEST(ConcurrentJobsE2E, SharedFilesKeepTheirModeOwnerAndGroup) {
    // The variables file and the FRPO settings, rewritten through a new file
    // renamed over the old one, keep what an administrator gave them: mode
    // 0640, and (as root) another owner and group, else a group of the user.
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    const std::string vars = dir.file("vars.txt");
    const std::string frpo = dir.file("wd/frpofile.var");
    WriteFile(vars, "#MYCOUNT#=1\n");
    WriteFile(frpo, "Z1=1\r\n");
    uid_t owner = ::geteuid();
    gid_t group = ::getegid();
    if (owner == 0) {
        owner = 12345;
        group = 54321;
    } else {
        std::vector<gid_t> groups(64);
        const int n = ::getgroups(static_cast<int>(groups.size()), groups.data());
        for (int i = 0; i < n; ++i) {
            if (groups[static_cast<std::size_t>(i)] != group) group = groups[static_cast<std::size_t>(i)];
        }
    }
    for (const std::string& path : {vars, frpo}) {
        ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
        ASSERT_EQ(::chown(path.c_str(), owner, group), 0);
    }
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nPRESCRIBE=ON\nVARIABLE_FILE=" + vars + "\nVARIABLES_STORE=" + vars +
                                       ";#MYCOUNT#\nCOUNTER=#MYCOUNT#\n");
    WriteFile(dir.file("in.prn"), "!R! FRPO Z2, 2; EXIT;");
    RunAtOnce({{"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.file("wd/"), "-P1LASER"}}, dir.path());
    EXPECT_EQ(ReadFile(vars), "#MYCOUNT#=2\n");
    EXPECT_NE(ReadFile(frpo).find("Z2=2"), std::string::npos);
    for (const std::string& path : {vars, frpo}) {
        struct stat st {};
        ASSERT_EQ(::stat(path.c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 07777, 0640u) << path;
        EXPECT_EQ(st.st_uid, owner) << path;
        EXPECT_EQ(st.st_gid, group) << path;
    }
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

TEST(ConcurrentJobsE2E, EachMailCarriesItsOwnJobsDocument) {
    // Two jobs whose outputs have one name share the names of the attachment
    // and of the mail text's temporary copy in the working directory; their
    // mailer takes two seconds before it reads them. Each recipient gets the
    // document and the text of its own job.
    TempDir dir;
    for (const char* sub : {"wd", "o0", "o1"}) ::mkdir(dir.file(sub).c_str(), 0700);
    const std::string mailer = dir.file("mailer");
    WriteFile(mailer, "#!/bin/sh\n"
                      "body=$1; to=$3\n"
                      "while [ $# -gt 1 ]; do [ \"$1\" = -attach ] && attach=$2; shift; done\n"
                      "sleep 2\n"
                      "cp \"$body\" '" + dir.path() + "'/\"mail-$to.txt\"\n"
                      "cp \"$attach\" '" + dir.path() + "'/\"mail-$to.prn\"\n");
    ::chmod(mailer.c_str(), 0700);
    std::vector<std::vector<std::string>> jobs;
    for (const std::string n : {"0", "1"}) {
        WriteFile(dir.file("in" + n + ".prn"), "\x1b" "EThe document of job " + n + "\f");
        WriteFile(dir.file("text" + n + ".txt"), "Dear reader " + n + "\n");
        WriteFile(dir.file("qor" + n + ".ini"), "[GLOBAL]\nENABLE_EMAIL=ON\nEMAILADRESS=r" + n +
                                                    "@example.com\nEMAILBODYFILE=" + dir.file("text" + n + ".txt") +
                                                    "\n");
        jobs.push_back({"in" + n + ".prn", "o" + n + "/out.prn", "-Cqor" + n + ".ini", "-D" + dir.file("wd/"),
                        "-M" + mailer});
    }
    RunAtOnce(jobs, dir.path());
    for (const std::string n : {"0", "1"}) {
        const std::string document = ReadFile(dir.file("o" + n + "/out.prn"));
        EXPECT_NE(document.find("The document of job " + n), std::string::npos) << n;
        EXPECT_EQ(ReadFile(dir.file("mail-r" + n + "@example.com.prn")), document) << n;
        EXPECT_EQ(ReadFile(dir.file("mail-r" + n + "@example.com.txt")), "Dear reader " + n + "\n") << n;
    }
    // Neither job left its files behind.
    for (const std::string& name : ListDir(dir.file("wd"))) {
        EXPECT_TRUE(name == "ERROR.LOG" || name == "log_file.txt" || name.ends_with(".lock")) << name;
    }
}

}  // namespace qor::test
