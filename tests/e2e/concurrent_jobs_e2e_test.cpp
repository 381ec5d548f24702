// Many jobs at once with one configuration, as a print server runs them:
// every update of a file they share is kept. Each job is a qor process of
// its own, all started before the first is waited for.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <functional>
#include <memory>
#include <regex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "base/file_lock.h"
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

// A variables file holding the counter at start, and a configuration and a
// job that count in it and print the number; the file's path.
std::string CountingJobs(const TempDir& dir, const std::string& start) {
    ::mkdir(dir.file("wd").c_str(), 0700);
    const std::string vars = dir.file("vars.txt");
    WriteFile(vars, "#MYCOUNT#=" + start + "\n");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nVARIABLE_FILE=" + vars + "\nVARIABLES_STORE=" + vars +
                                       ";#MYCOUNT#\nCOUNTER=#MYCOUNT#\n");
    WriteFile(dir.file("in.prn"), "N=#MYCOUNT#\f");
    return vars;
}

// One job for each n below kJobs that sets the FRPO values of the text frpo
// gives for n, for the printer LASER, with the configuration they share.
std::vector<std::vector<std::string>> FrpoJobs(const TempDir& dir,
                                               const std::function<std::string(const std::string&)>& frpo) {
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nPRESCRIBE=ON\n");
    std::vector<std::vector<std::string>> jobs;
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        WriteFile(dir.file("in" + n + ".prn"), "!R! " + frpo(n) + " EXIT;");
        jobs.push_back({"in" + n + ".prn", "out" + n + ".prn", "-Cqor.ini", "-D" + dir.file("wd/"), "-P1LASER"});
    }
    return jobs;
}

}  // namespace

TEST(ConcurrentJobsE2E, FrpoSettingsOfJobsAtTheSameTimeAreAllKept) {
    TempDir dir;
    RunAtOnce(FrpoJobs(dir, [](const std::string& n) { return "FRPO Z" + n + ", " + n + ";"; }), dir.path());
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

TEST(ConcurrentJobsE2E, AJobWhoseInputStallsHoldsNoCounterJobUp) {
    // A job that waits for its input (a slow pipe) holds the variables file
    // it read no longer than the read: five jobs that count in the same file
    // end while it waits, and the six jobs print six numbers of their own.
    TempDir dir;
    const std::string vars = CountingJobs(dir, "100");
    auto args = [&](const std::string& in, const std::string& out) {
        return std::vector<std::string>{in, out, "-Cqor.ini", "-D" + dir.file("wd/")};
    };
    StartedQor stalled(args("STDIN", "stalled.prn"), dir.path());
    ASSERT_TRUE(stalled.Write("N=#MYCOUNT#\n"));
    // It has counted once its configuration is read: before its input ends.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadFile(vars) == "#MYCOUNT#=100\n" && std::chrono::steady_clock::now() < limit)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ASSERT_EQ(ReadFile(vars), "#MYCOUNT#=101\n");

    // The rest of its input comes when the five have ended, or after 20 s.
    std::atomic<bool> fiveEnded{false};
    std::atomic<bool> inputEnded{false};
    std::thread writer([&] {
        for (int i = 0; i < 200 && !fiveEnded; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        inputEnded = true;
        stalled.Write("\f");
        stalled.CloseInput();
    });
    std::vector<std::vector<std::string>> five;
    for (int i = 0; i < 5; ++i) five.push_back(args("in.prn", "out" + std::to_string(i) + ".prn"));
    RunAtOnce(five, dir.path());
    EXPECT_FALSE(inputEnded) << "the five jobs waited for the stalled one";
    fiveEnded = true;
    writer.join();
    const int status = stalled.Wait();
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

    EXPECT_EQ(ReadFile(vars), "#MYCOUNT#=106\n");
    std::set<std::string> numbers;
    const std::regex printed("N=([0-9]+)");
    for (const std::string out : {"stalled.prn", "out0.prn", "out1.prn", "out2.prn", "out3.prn", "out4.prn"}) {
        std::smatch m;
        const std::string text = ReadFile(dir.file(out));
        ASSERT_TRUE(std::regex_search(text, m, printed)) << out << ": " << text;
        numbers.insert(m[1]);
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"101", "102", "103", "104", "105", "106"}));
}

TEST(ConcurrentJobsE2E, ALockFileRemovedUnderLoadLosesNoSetting) {
    // An operator's clean-up of empty files removes the lock file again and
    // again while the jobs change the settings: a job that made a new one
    // must not change the file while another still changes it.
    TempDir dir;
    const auto jobs =
        FrpoJobs(dir, [](const std::string& n) { return "FRPO Z" + n + ", " + n + "; FRPO Y" + n + ", " + n + ";"; });
    // The settings file as the printer's first job left it: while the file
    // does not exist yet only its lock file guards it.
    WriteFile(dir.file("wd/frpofile.var"), "[FRPO]\r\n");
    const std::string lockFile = dir.file("wd/frpofile.var.lock");
    const pid_t remover = ::fork();
    ASSERT_GE(remover, 0);
    if (remover == 0) {
        for (;;) {
            ::unlink(lockFile.c_str());
            ::usleep(200);
        }
    }
    RunAtOnce(jobs, dir.path());
    ::kill(remover, SIGKILL);
    ::waitpid(remover, nullptr, 0);
    const std::vector<std::string> lines = Lines(ReadFile(dir.file("wd/frpofile.var")));
    std::set<std::string> settings(lines.begin(), lines.end());
    for (int i = 0; i < kJobs; ++i) {
        const std::string n = std::to_string(i);
        EXPECT_EQ(settings.count("Z" + n + "=" + n + "\r"), 1u) << n;
        EXPECT_EQ(settings.count("Y" + n + "=" + n + "\r"), 1u) << n;
    }
}

TEST(ConcurrentJobsE2E, AJobThatWaitsLongSaysSoAndEndsWhenItsWaitRunsOut) {
    // Another job holds the variables file's lock without end: after two
    // seconds the job says for which file it waits, and when its bound of
    // waiting runs out (shortened here) it ends as failed, naming the file,
    // and leaves the file as it was rather than change it without the lock.
    TempDir dir;
    const std::string vars = CountingJobs(dir, "7");
    const HeldInAnotherProcess other([&] { return HoldSharedFile(vars); });
    ASSERT_TRUE(other.Held());
    ::setenv("QOR_LOCK_WAIT_MS", "2600", 1);
    const auto start = std::chrono::steady_clock::now();
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.file("wd/")}, dir.path());
    const auto took = std::chrono::steady_clock::now() - start;
    ::unsetenv("QOR_LOCK_WAIT_MS");
    EXPECT_EQ(r.exitCode, 30);
    const std::string warning = "WARNING: qor: waiting for " + vars + ", locked by another job\n";
    const std::string error = "ERROR: qor: " + vars + " stayed locked by another job; the job waited ";
    EXPECT_EQ(r.err.substr(0, warning.size() + error.size()), warning + error) << r.err;
    EXPECT_NE(r.err.find(" s for locks in all and ends (exit code 30)\n"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find('\n', warning.size()), r.err.size() - 1) << r.err;  // nothing else said
    EXPECT_GE(took, std::chrono::milliseconds(2600));
    EXPECT_EQ(ReadFile(vars), "#MYCOUNT#=7\n");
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
