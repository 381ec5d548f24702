// Whole runs in which a job cannot be done as asked, or is stopped on the
// way: nothing already there is destroyed, nothing incomplete passes for
// complete or stays behind, and the failure shows in the exit code and the
// error log.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {

namespace {

// Runs qor in a shell that lets no file grow beyond blocks × 512 bytes; a
// write past that fails (EFBIG) as on a full disk.
ProcessResult RunQorWithFileSizeLimit(int blocks, const std::vector<std::string>& args, const std::string& cwd,
                                      const std::string& stdinData = "") {
    std::vector<std::string> shellArgs = {"-c", "trap '' XFSZ; ulimit -f " + std::to_string(blocks) +
                                                    "; exec \"$0\" \"$@\"",
                                          QOR_BINARY};
    shellArgs.insert(shellArgs.end(), args.begin(), args.end());
    return RunProcess("/bin/sh", shellArgs, cwd, stdinData);
}

// Whether the archives of a job that is still arriving are begun: two files
// at least, the input archive's holding bytes.
bool InputArchiveBegun(const std::string& arch) {
    const std::vector<std::string> names = ListDir(arch);
    if (names.size() < 2) return false;
    for (const std::string& name : names) {
        struct stat st {};
        if (::stat((arch + "/" + name).c_str(), &st) == 0 && st.st_size > 0) return true;
    }
    return false;
}

// A job on standard input whose input archive and output archive (with a
// rename pattern) go to dir/arch.
std::vector<std::string> ArchivingJob(const TempDir& dir) {
    ::mkdir(dir.file("wd").c_str(), 0700);
    ::mkdir(dir.file("arch").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nINARCHIVEDIR=" + dir.file("arch") +
                                       "\nOUTARCHIVEDIR=" + dir.file("arch") + ";#USERNAME#.prn\n");
    return {"STDIN", "out.prn", "-D" + dir.file("wd/"), "-Cqor.ini", "-P3anna"};
}

// Feeds the job until both archives are begun.
bool FeedUntilArchivesBegin(StartedQor& qor, const std::string& arch) {
    const std::string part = "\x1b" "E" + std::string(1 << 16, 'x') + "\f";
    for (int i = 0; i < 2000; ++i) {
        if (!qor.Write(part)) return false;
        if (InputArchiveBegun(arch)) return true;
    }
    return false;
}

}  // namespace

TEST(JobFailuresE2E, StandardInputThatCannotBeCopiedIsNotConvertedInPart) {
    // -Q8 copies standard input into a file first; the copy stops at 1,536
    // bytes of 4,000. Converting the part would print a shortened job as if
    // it were the job.
    TempDir dir;
    const std::string wd = dir.path() + "/";
    WriteFile(dir.file("out.prn"), "the output of an earlier job");
    const ProcessResult r =
        RunQorWithFileSizeLimit(3, {"STDIN", "out.prn", "-D" + wd, "-Q8"}, dir.path(), std::string(4000, 'x'));
    EXPECT_EQ(r.exitCode, 30);
    EXPECT_EQ(ReadFile(dir.file("out.prn")), "the output of an earlier job");
    EXPECT_NE(ReadFile(dir.file("ERROR.LOG")).find("copy of standard input into"), std::string::npos);
    // The partial copy is gone.
    EXPECT_EQ(ListDir(dir.path()), (std::vector<std::string>{"ERROR.LOG", "log_file.txt", "out.prn"}));
}

TEST(JobFailuresE2E, AConfigurationFileThatCannotBeReadIsAnError) {
    // The job runs with the defaults, and the error log says so: a missing
    // file, a directory, and a file without end (read up to 16 MiB, then
    // refused; one line, however often the configuration is asked).
    TempDir dir;
    WriteFile(dir.file("in.prn"), "\x1B" "EText\f");
    struct Case {
        std::string config;
        std::string line;
    } cases[] = {
        {dir.file("missing.ini"), "Configuration file " + dir.file("missing.ini") + " cannot be opened"},
        {dir.path(), "Configuration file " + dir.path() + " cannot be opened"},
        {"/dev/zero", "Configuration file /dev/zero is larger than 16777216 bytes and is not read"},
    };
    for (const Case& c : cases) {
        ::unlink(dir.file("ERROR.LOG").c_str());
        const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.path(), "-C" + c.config}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << c.config;
        EXPECT_NE(ReadFile(dir.file("out.prn")).find("Text\f"), std::string::npos) << c.config;
        const std::string errors = ReadFile(dir.file("ERROR.LOG"));
        const std::size_t at = errors.find(c.line);
        EXPECT_NE(at, std::string::npos) << c.config << "\n" << errors;
        EXPECT_EQ(errors.find(c.line, at + 1), std::string::npos) << c.config << "\n" << errors;
    }
}

TEST(JobFailuresE2E, AMailMergeFileThatCannotBeWrittenWholeLeavesTheOldOne) {
    // F5 sends the output into 5.mac; the files of this run may not grow
    // beyond 50 KB, and the job's output is larger. The macro that was there
    // stays whole, and no part of the new one is left anywhere.
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("wd/5.mac"), "the macro of an earlier job");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nQOR_COMMAND=F5;\n");
    std::string job;
    for (int line = 0; line < 2000; ++line) job += "a line of the letter, " + std::to_string(line) + "\r\n";
    WriteFile(dir.file("in.prn"), job);
    const ProcessResult r = RunQorWithFileSizeLimit(
        100, {"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
    EXPECT_EQ(r.exitCode, 30);
    EXPECT_EQ(ReadFile(dir.file("wd/5.mac")), "the macro of an earlier job");
    EXPECT_NE(ReadFile(dir.file("wd/ERROR.LOG")).find(dir.file("wd/5.mac") + " not written as the output failed"),
              std::string::npos);
    EXPECT_EQ(ListDir(dir.file("wd")), (std::vector<std::string>{"5.mac", "ERROR.LOG", "log_file.txt"}));
}

TEST(JobFailuresE2E, AStoppedJobLeavesNoIncompleteFile) {
    // A queue cancels a job that is still arriving on standard input, while
    // its input and output archives are being written: neither is left, under
    // its name or another, and qor ends as the signal ends a process.
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        StartedQor qor(ArchivingJob(dir), dir.path());
        ASSERT_TRUE(FeedUntilArchivesBegin(qor, dir.file("arch"))) << signal;
        qor.Signal(signal);
        const int status = qor.Wait();
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_EQ(ListDir(dir.file("arch")), std::vector<std::string>{}) << signal;
    }
}

TEST(JobFailuresE2E, AJobKilledOutrightLeavesNoFileUnderAnArchivesName) {
    // SIGKILL (a queue's last word, the out-of-memory killer) cleans nothing
    // up: what is left is the archives' part files, under names only qor
    // makes. The next job that archives there clears those a day old.
    TempDir dir;
    {
        StartedQor qor(ArchivingJob(dir), dir.path());
        ASSERT_TRUE(FeedUntilArchivesBegin(qor, dir.file("arch")));
        qor.Signal(SIGKILL);
        qor.Wait();
    }
    const std::vector<std::string> left = ListDir(dir.file("arch"));
    for (const std::string& name : left) EXPECT_TRUE(name.starts_with(".qor-part.")) << name;
    ASSERT_EQ(left.size(), 2u);

    // One of them a day old: the next job clears it and leaves the other
    // (it may be another job's archive being written).
    const std::string old = dir.file("arch/" + left[0]);
    const timespec twoDaysAgo[2] = {{::time(nullptr) - 2 * 86400, 0}, {::time(nullptr) - 2 * 86400, 0}};
    ASSERT_EQ(::utimensat(AT_FDCWD, old.c_str(), twoDaysAgo, 0), 0);
    WriteFile(dir.file("in.prn"), "\x1b" "EText\f");
    const ProcessResult r =
        RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-Cqor.ini", "-P3anna"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    const std::vector<std::string> now = ListDir(dir.file("arch"));
    EXPECT_EQ(std::count(now.begin(), now.end(), left[0]), 0);
    EXPECT_EQ(std::count(now.begin(), now.end(), left[1]), 1);
    EXPECT_EQ(std::count(now.begin(), now.end(), "anna.prn"), 1);
}

TEST(JobFailuresE2E, AMailerIsStoppedWithItsJob) {
    // The job is stopped while its mailer runs: the mailer (and what it
    // started) is stopped before the attachment goes, so no mail leaves
    // without it.
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    const std::string mailer = dir.file("mailer");
    WriteFile(mailer, "#!/bin/sh\n"
                      "echo $$ > '" + dir.file("mailer.pid") + "'\n"
                      "sleep 3\n"
                      "while [ $# -gt 1 ]; do [ \"$1\" = -attach ] && cp \"$2\" '" + dir.file("sent") + "'; shift; done\n");
    ::chmod(mailer.c_str(), 0700);
    WriteFile(dir.file("wd/eMail.txt"), "Your document.\n");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nENABLE_EMAIL=ON\nEMAILADRESS=ann@example.com\n");
    StartedQor qor({"STDIN", "out.prn", "-D" + dir.file("wd/"), "-Cqor.ini", "-M" + mailer}, dir.path());
    ASSERT_TRUE(qor.Write("\x1b" "EText\f"));
    qor.CloseInput();
    pid_t mailerPid = 0;
    for (int i = 0; i < 1000 && mailerPid == 0; ++i) {
        ::usleep(5000);
        mailerPid = std::atoi(ReadFile(dir.file("mailer.pid")).c_str());
    }
    ASSERT_GT(mailerPid, 0);
    qor.Signal(SIGTERM);
    const int status = qor.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    // Gone before the job ended (and reaped by it).
    EXPECT_EQ(::kill(mailerPid, 0), -1);
    EXPECT_EQ(errno, ESRCH);
    EXPECT_FALSE(FileExists(dir.file("wd/out.prn.TMP")));
    EXPECT_FALSE(FileExists(dir.file("wd/out_tmp.txt")));
    EXPECT_FALSE(FileExists(dir.file("sent")));
}

TEST(JobFailuresE2E, AStoppedCopyOfStandardInputIsRemoved) {
    TempDir dir;
    StartedQor qor({"STDIN", "out.prn", "-D" + dir.path() + "/", "-Q8"}, dir.path());
    ASSERT_TRUE(qor.Write(std::string(1 << 16, 'x')));
    // The copy is made before anything else, the output file included.
    for (int i = 0; i < 2000 && ListDir(dir.path()).empty(); ++i) ::usleep(5000);
    ASSERT_EQ(ListDir(dir.path()).size(), 1u);
    qor.Signal(SIGTERM);
    const int status = qor.Wait();
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{});
}

TEST(JobFailuresE2E, AnOutputThatIsTheInputIsRefused) {
    // Opening the output empties it: when it is the input's file, by the same
    // name, another path, a link, or as the standard input, the job would be
    // lost before it is read. Nothing is opened for writing.
    TempDir dir;
    const std::string job = "\x1b" "EText\f";
    WriteFile(dir.file("same.pcl"), job);
    ASSERT_EQ(::symlink("same.pcl", dir.file("symlink.pcl").c_str()), 0);
    ASSERT_EQ(::link(dir.file("same.pcl").c_str(), dir.file("hardlink.pcl").c_str()), 0);
    struct Case {
        std::vector<std::string> args;
        std::string output;
    } cases[] = {
        {{"same.pcl", "same.pcl"}, "same.pcl"},
        {{"same.pcl", dir.file("same.pcl")}, dir.file("same.pcl")},
        {{"symlink.pcl", "same.pcl"}, "same.pcl"},
        {{"same.pcl", "symlink.pcl"}, "symlink.pcl"},
        {{"same.pcl", "hardlink.pcl", "-D" + dir.path() + "/"}, "hardlink.pcl"},
    };
    const std::string refused = " is the job's input: refused, the input stays as it was\n";
    for (const Case& c : cases) {
        const ProcessResult r = RunQor(c.args, dir.path());
        EXPECT_EQ(r.exitCode, 23) << c.output;
        EXPECT_EQ(r.err, "ERROR: qor: output file " + c.output + refused) << c.output;
        EXPECT_EQ(ReadFile(dir.file("same.pcl")), job) << c.output;
    }
    const ProcessResult input =
        RunProcess("/bin/sh", {"-c", "exec \"$0\" STDIN same.pcl <same.pcl", QOR_BINARY}, dir.path());
    EXPECT_EQ(input.exitCode, 23);
    EXPECT_EQ(input.err, "ERROR: qor: output file same.pcl" + refused);
    EXPECT_EQ(ReadFile(dir.file("same.pcl")), job);
    // A copy of it is another file.
    WriteFile(dir.file("copy.pcl"), job);
    EXPECT_EQ(RunQor({"same.pcl", "copy.pcl"}, dir.path()).exitCode, 0);
}

}  // namespace qor::test
