// Locks between jobs: a file rewritten whole through a rename loses no
// update of another process, holds nest within one process, and a wait that
// runs out goes on without the lock and says so.
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteFile;

namespace {

// Runs the function in a child process; its result is the child's exit code.
int InChild(const std::function<int()>& run) {
    const pid_t pid = ::fork();
    if (pid == 0) ::_exit(run());
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Whether another process could take the file's lock now.
bool FreeForOthers(const std::string& path) {
    return InChild([&] {
               const int fd = ::open((path + ".lock").c_str(), O_RDWR);
               struct flock lock {};
               lock.l_type = F_WRLCK;
               lock.l_whence = SEEK_SET;
               return fd >= 0 && ::fcntl(fd, F_SETLK, &lock) == 0 ? 0 : 1;
           }) == 0;
}

// One update as the program makes it: the number read, one added, the new
// content written beside and renamed over the file.
void AddOne(const std::string& path) {
    const SharedFileLock lock(path);
    const std::string text = ReadFile(path);
    const int n = text.empty() ? 0 : std::stoi(text);
    WriteFile(path + ".new", std::to_string(n + 1));
    ::rename((path + ".new").c_str(), path.c_str());
}

}  // namespace

TEST(FileLock, UpdatesThroughARenameFromManyProcessesAreAllKept) {
    // A lock on the file itself would be lost with each rename: a process
    // waiting on the old inode would then read a number already replaced.
    TempDir dir;
    const std::string path = dir.file("count");
    constexpr int kProcesses = 6;
    constexpr int kUpdates = 40;
    std::vector<pid_t> children;
    for (int p = 0; p < kProcesses; ++p) {
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            for (int i = 0; i < kUpdates; ++i) AddOne(path);
            ::_exit(0);
        }
        children.push_back(pid);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    EXPECT_EQ(ReadFile(path), std::to_string(kProcesses * kUpdates));
}

TEST(FileLock, HoldsNestAndTheLockGoesWithTheLastHolder) {
    TempDir dir;
    const std::string path = dir.file("vars.txt");
    ASSERT_TRUE(HoldSharedFile(path));
    EXPECT_FALSE(FreeForOthers(path));
    {
        // Another spelling of the same file: counted, never waited for.
        const SharedFileLock inner(dir.path() + "/./vars.txt");
        EXPECT_TRUE(inner.Held());
        EXPECT_TRUE(HoldSharedFile(path));
    }
    EXPECT_TRUE(SharedFileLocked(path));
    EXPECT_FALSE(FreeForOthers(path));
    {
        const SharedFileLock inner(path);
        ReleaseSharedFile(path);
        EXPECT_FALSE(FreeForOthers(path));  // the scope still holds it
    }
    EXPECT_TRUE(FreeForOthers(path));
    EXPECT_FALSE(SharedFileLocked(path));

    HoldSharedFile(path);
    HoldSharedFile(dir.file("other"));
    ReleaseAllSharedFiles();
    EXPECT_TRUE(FreeForOthers(path));
    EXPECT_TRUE(FreeForOthers(dir.file("other")));
}

TEST(FileLock, AWaitThatRunsOutGoesOnWithoutTheLockAndSaysSo) {
    StateRecords records;
    const TempDir& dir = records.UseWorkingDirectory();
    const std::string path = dir.file("frpofile.var");
    {
        const test::HeldInAnotherProcess other([&] { return HoldSharedFile(path); });
        ASSERT_TRUE(other.Held());
        SetFileLockWaitForTests(std::chrono::milliseconds(300));
        const auto start = std::chrono::steady_clock::now();
        {
            const SharedFileLock lock(path);
            EXPECT_FALSE(lock.Held());
        }
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
        SetFileLockWaitForTests(std::chrono::minutes(10));
    }
    EXPECT_NE(records.ErrorLog().find(path + " stayed locked by another job: changed without the lock"),
              std::string::npos);
    // Free again: taken at once.
    const SharedFileLock lock(path);
    EXPECT_TRUE(lock.Held());
}

TEST(FileLock, ALockFileThatCannotBeMadeIsReportedAtOnce) {
    StateRecords records;
    const TempDir& dir = records.UseWorkingDirectory();
    const auto start = std::chrono::steady_clock::now();
    const SharedFileLock lock(dir.file("missing/vars.txt"));
    EXPECT_FALSE(lock.Held());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(2));
    EXPECT_NE(records.ErrorLog().find("Lock file " + dir.file("missing/vars.txt.lock") + " could not be had"),
              std::string::npos);
}

}  // namespace qor
