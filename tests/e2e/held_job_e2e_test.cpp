// Whole jobs held beyond the memory kept for them (QOR_HELD_MEMORY makes it
// small here): the rest of the held job goes to a temporary file that has no
// name, so nothing is left of it however the job ends, and the output is what
// it would be with the job held in memory, from a file or from a pipe. A
// directory that cannot take the file ends the holding as the memory ceiling
// does.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string kSmallHold = "QOR_HELD_MEMORY=16384";
const std::string kSpillLine = "The held job goes on in a temporary file in ";
const std::string kCommand = "<<K2;>>";

// Pages of plain text, which the filter writes as they are: about 1 KB a page.
std::string TextJob(int pages) {
    std::string job;
    for (int p = 1; p <= pages; ++p) {
        for (int l = 1; l <= 40; ++l) job += "Line " + std::to_string(l) + " of page " + std::to_string(p) + "\r\n";
        job += "\f";
    }
    return job;
}

// Lines of an Epson bit image: each becomes rows of 600-dpi raster, many
// times its size.
std::string EpsonJob(int lines) {
    std::string line = E + "*" + std::string("\x03\xF0\x00", 3);  // ESC * 3: 240 columns of 8 dots
    for (int c = 0; c < 240; ++c) line += static_cast<char>(c % 7 == 0 ? 0xFF : c & 0x5A);
    line += E + "J" + std::string(1, 24) + "\r";
    std::string job = E + "@";
    for (int i = 0; i < lines; ++i) job += line;
    return job + "\f";
}

std::string Zeroed(std::string job) {
    const std::size_t at = job.find(kCommand);
    if (at != std::string::npos) job.replace(at, kCommand.size(), std::string(kCommand.size(), '\0'));
    return job;
}

struct HeldRun {
    int code = -1;
    std::string output;
    std::string log;
    std::string errors;
    std::vector<std::string> left;  // what the working directory holds afterwards
};

// Runs qor with the environment settings in a fresh directory, the job from a
// file or from a pipe (standard input), the output into a file.
HeldRun RunHeld(const std::vector<std::string>& environment, const std::string& job, bool fromPipe,
            const std::string& ini = "[GLOBAL]\n") {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), ini);
    std::vector<std::string> args = environment;
    args.push_back(QOR_BINARY);
    if (fromPipe) {
        args.push_back("STDIN");
    } else {
        WriteFile(dir.file("in.prn"), job);
        args.push_back(dir.file("in.prn"));
    }
    for (const std::string& a : {dir.file("out.prn"), "-C" + dir.file("qor.ini"), "-D" + dir.file("wd/"), std::string("-G50")})
        args.push_back(a);
    const ProcessResult r = RunProcess("/usr/bin/env", args, dir.path(), fromPipe ? job : "");
    return {r.exitCode, ReadFile(dir.file("out.prn")), ReadFile(dir.file("wd/log_file.txt")),
            ReadFile(dir.file("wd/ERROR.LOG")), ListDir(dir.file("wd"))};
}

// The command at the end of the job acts from its first page: the job was held
// whole, in memory or in part in the file, from a file or from a pipe. An
// emulation's held output goes to the file as well.
TEST(HeldJobE2E, AJobHeldInATemporaryFileGivesTheOutputItGivesInMemory) {
    const std::string text = TextJob(300) + kCommand;
    const std::string epson = EpsonJob(80);
    const struct {
        const char* name;
        std::string job;
        std::string ini;
        bool fileSpillsToo;  // the input file's blocks are not views of it
    } jobs[] = {
        {"text", text, "[GLOBAL]\n", false},
        {"Epson", epson, "[GLOBAL]\nEPSONEMULATION=ON\n", true},
    };
    for (const auto& j : jobs) {
        const HeldRun inMemory = RunHeld({}, j.job, false, j.ini);
        ASSERT_EQ(inMemory.code, 0) << j.name;
        EXPECT_EQ(inMemory.log.find(kSpillLine), std::string::npos) << j.name;
        ASSERT_GT(inMemory.output.size(), 200000u) << j.name;
        if (j.name == std::string("text")) {
            EXPECT_TRUE(inMemory.output == Zeroed(text) + Zeroed(text));
        }
        for (const bool fromPipe : {false, true}) {
            const HeldRun held = RunHeld({kSmallHold}, j.job, fromPipe, j.ini);
            EXPECT_EQ(held.code, 0) << j.name << fromPipe;
            EXPECT_TRUE(held.output == inMemory.output) << j.name << " from a pipe: " << fromPipe;
            EXPECT_EQ(held.log.find(kSpillLine) != std::string::npos, fromPipe || j.fileSpillsToo)
                << j.name << fromPipe;
            EXPECT_EQ(held.left, (std::vector<std::string>{"log_file.txt"})) << j.name << fromPipe;
        }
    }
}

// The file in the working directory can be seen only as a descriptor of the
// running process, whose link names no file left in the directory; killed in
// the middle of the job, the process leaves nothing behind.
TEST(HeldJobE2E, TheTemporaryFileHasNoNameAndGoesWithAKilledJob) {
    TempDir dir;
    const std::string wd = dir.file("wd");
    ::mkdir(wd.c_str(), 0700);
    const std::string fifo = dir.file("job.fifo");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        const int in = ::open(fifo.c_str(), O_RDONLY);
        if (in < 0 || ::dup2(in, 0) < 0) _exit(126);
        const std::string out = dir.file("out.prn"), d = "-D" + wd + "/";
        ::execl("/usr/bin/env", "env", kSmallHold.c_str(), QOR_BINARY, "STDIN", out.c_str(), d.c_str(), "-G50",
                static_cast<char*>(nullptr));
        _exit(127);
    }
    const int writer = ::open(fifo.c_str(), O_WRONLY);
    ASSERT_GE(writer, 0);
    const std::string job = TextJob(200);
    ASSERT_EQ(::write(writer, job.data(), job.size()), static_cast<ssize_t>(job.size()));
    // The job is not complete (the pipe stays open): qor holds it and waits.
    std::string log;
    for (int i = 0; i < 600 && log.find(kSpillLine) == std::string::npos; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        log = ReadFile(wd + "/log_file.txt");
    }
    ASSERT_NE(log.find(kSpillLine + wd + "/"), std::string::npos) << log;
    std::vector<std::string> links;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd")) {
        std::error_code ec;
        const std::string target = std::filesystem::read_symlink(entry.path(), ec).string();
        if (!ec && target.rfind(wd + "/", 0) == 0) links.push_back(target);
    }
    EXPECT_EQ(ListDir(wd), (std::vector<std::string>{"log_file.txt"}));
    ASSERT_EQ(links.size(), 2u) << "the log file and the temporary file";
    const std::string held = links[0].find("log_file.txt") != std::string::npos ? links[1] : links[0];
    EXPECT_NE(held.find(" (deleted)"), std::string::npos) << held;
    ::kill(pid, SIGKILL);
    int status = 0;
    ::waitpid(pid, &status, 0);
    ::close(writer);
    EXPECT_EQ(ListDir(wd), (std::vector<std::string>{"log_file.txt"}));
}

// The output cannot be written beyond 200 KiB (nor can the temporary file):
// the job fails, and leaves no temporary file.
TEST(HeldJobE2E, AFailedJobLeavesNoTemporaryFile) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    const std::vector<std::string> args = {
        "-c", "trap '' XFSZ; ulimit -f 400; exec env " + kSmallHold + " \"$0\" \"$@\"", QOR_BINARY, "STDIN",
        dir.file("out.prn"), "-D" + dir.file("wd/")};
    const ProcessResult r = RunProcess("/bin/sh", args, dir.path(), TextJob(400));
    EXPECT_EQ(r.exitCode, 30);
    const std::string errors = ReadFile(dir.file("wd/ERROR.LOG"));
    EXPECT_NE(errors.find("The held job's temporary file in " + dir.file("wd/") + " cannot be written"),
              std::string::npos)
        << errors;
    for (const std::string& name : ListDir(dir.file("wd"))) EXPECT_TRUE(name == "ERROR.LOG" || name == "log_file.txt") << name;
}

// No file can be made where it is to go: an error, and the job goes on as at
// the memory ceiling: what is held is handed out, the rest read directly, so
// the command at the end of the job is not seen and passes as data.
TEST(HeldJobE2E, ADirectoryThatCannotTakeTheFileEndsTheHoldingAsTheCeilingDoes) {
    const std::string job = TextJob(300) + kCommand;
    {
        // The working directory moved to one that does not exist; the error
        // log stays in the -D directory.
        const HeldRun r = RunHeld({kSmallHold}, job, true, "[GLOBAL]\nWKDIR=/nonexistent/qor-held/\n");
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.output == job);
        EXPECT_NE(r.errors.find("The held job cannot be kept in a temporary file in /nonexistent/qor-held/"),
                  std::string::npos)
            << r.errors;
    }
    {
        // No working directory: the system's temporary directory.
        const ProcessResult r = RunProcess("/usr/bin/env", {kSmallHold, "TMPDIR=/nonexistent/qor-held", QOR_BINARY, "STDIN", "STDOUT"}, "", job);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_TRUE(r.out == job);
    }
}

}  // namespace
}  // namespace qor::test
