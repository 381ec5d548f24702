// Whole runs in which a job cannot be done as asked: nothing already there is
// destroyed, nothing incomplete passes for complete, and the failure shows in
// the exit code and the error log.
#include <gtest/gtest.h>
#include <unistd.h>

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
