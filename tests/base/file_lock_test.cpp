// Locks between jobs: a file rewritten whole through a rename loses no
// update of another process, holds nest within one process, a long wait is
// said, the job's waits together are bounded and end the job, a lock file
// removed while a job waits for it is locked anew, and a lock that cannot be
// had is said.
#include "base/file_lock.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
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

// Another job that holds the file's lock for the time and then ends; it
// holds the lock when this returns.
test::HeldInAnotherProcess HeldFor(const std::string& path, std::chrono::milliseconds time) {
    return test::HeldInAnotherProcess([&] { return HoldSharedFile(path); },
                                      [time] { std::this_thread::sleep_for(time); });
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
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

TEST(FileLock, AWaitOfTwoSecondsIsSaidOnceAShortOneNot) {
    // A queue's log shows standard error: a job that sits still there for a
    // lock says for which file, once; a moment's queueing is not worth a line.
    StateRecords records;
    const TempDir& dir = records.UseWorkingDirectory();
    const std::string path = dir.file("frpofile.var");
    ::testing::internal::CaptureStderr();
    {
        const auto other = HeldFor(path, std::chrono::milliseconds(300));
        const SharedFileLock lock(path);
        EXPECT_TRUE(lock.Held());
    }
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ::testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    {
        const auto other = HeldFor(path, std::chrono::milliseconds(2300));
        const SharedFileLock lock(path);
        EXPECT_TRUE(lock.Held());
    }
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(2300));
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(Count(err, "WARNING: qor: waiting for " + path + ", locked by another job\n"), 1u) << err;
}

TEST(FileLock, TheJobsWaitsTogetherAreBoundedAndEndTheJob) {
    // Bound 1.2 s: the first wait takes 0.8 s of it, so the second runs out
    // after 0.4 s, not after a bound of its own (the job would have waited
    // 2 s then); the file is not changed without the lock, and the job ends
    // as failed and says which file held it.
    TempDir dir;
    const std::string first = dir.file("first.txt");
    const std::string second = dir.file("second.txt");
    const test::HeldInAnotherProcess holdsSecond([&] { return HoldSharedFile(second); });
    ASSERT_TRUE(holdsSecond.Held());
    EXPECT_EXIT(
        {
            SetFileLockWait(std::chrono::milliseconds(1200));
            {
                const auto other = HeldFor(first, std::chrono::milliseconds(800));
                const SharedFileLock lock(first);
                if (!lock.Held()) std::exit(3);
            }
            const SharedFileLock lock(second);
            WriteFile(second, "changed without the lock");
            std::exit(0);
        },
        ::testing::ExitedWithCode(30),
        "ERROR: qor: " + second + " stayed locked by another job; the job waited 1\\.[2-9] s for locks in all");
    EXPECT_FALSE(test::FileExists(second));
}

TEST(FileLock, TheBoundIsEachJobsOwnInAProcessThatRunsSeveral) {
    // Bound 1.2 s: two jobs in one process (a long-running caller) each wait
    // 0.8 s; the second is not ended by the first one's wait.
    TempDir dir;
    const std::string path = dir.file("frpofile.var");
    EXPECT_EXIT(
        {
            SetFileLockWait(std::chrono::milliseconds(1200));
            for (int job = 0; job < 2; ++job) {
                BeginJob();
                const auto other = HeldFor(path, std::chrono::milliseconds(800));
                const SharedFileLock lock(path);
                if (!lock.Held()) std::exit(3);
            }
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(FileLock, ALockFileRemovedWhileWaitingIsLockedAnew) {
    // An operator's clean-up removes the lock file while a job holds it and
    // another waits for it; a third job makes a new one and locks it. The
    // waiting job, once it has the old file, must not count it as the lock.
    TempDir dir;
    const std::string path = dir.file("vars.txt");
    const std::string lockFile = path + ".lock";
    struct flock whole {};
    whole.l_type = F_WRLCK;
    whole.l_whence = SEEK_SET;
    int old = -1;
    const test::HeldInAnotherProcess other(
        [&] {
            old = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            return ::fcntl(old, F_SETLK, &whole) == 0;
        },
        [&] {
            ::usleep(300 * 1000);
            ::unlink(lockFile.c_str());
            const int made = ::open(lockFile.c_str(), O_RDWR | O_CREAT, 0600);
            if (::fcntl(made, F_SETLK, &whole) != 0) ::_exit(3);
            ::close(old);  // the waiting job gets the removed file now
            ::usleep(500 * 1000);
        });  // and the lock under the name only when this ends
    ASSERT_TRUE(other.Held());
    const auto start = std::chrono::steady_clock::now();
    const SharedFileLock lock(path);
    EXPECT_TRUE(lock.Held());
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(700));
    EXPECT_FALSE(FreeForOthers(path));
}

TEST(FileLock, ALockThatCannotBeHadIsSaidAtOnce) {
    // A missing directory, a lock file that is a link or a directory: the
    // update goes on without the lock, and the operator is told which file.
    StateRecords records;
    const TempDir& dir = records.UseWorkingDirectory();
    ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("linked.txt.lock").c_str()), 0);
    ASSERT_EQ(::mkdir(dir.file("dir.txt.lock").c_str(), 0700), 0);
    for (const std::string name : {"missing/vars.txt", "linked.txt", "dir.txt"}) {
        const std::string path = dir.file(name);
        ::testing::internal::CaptureStderr();
        const auto start = std::chrono::steady_clock::now();
        {
            const SharedFileLock lock(path);
            EXPECT_FALSE(lock.Held()) << name;
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << name;
        const std::string err = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(err.rfind("WARNING: qor: cannot lock " + path + ".lock (", 0), 0u) << err;
        EXPECT_NE(err.find("): changed without the lock\n"), std::string::npos) << err;
        EXPECT_NE(records.ErrorLog().find("Lock of " + path + ".lock could not be had"), std::string::npos) << name;
    }
    EXPECT_FALSE(test::FileExists(dir.file("elsewhere")));
}

TEST(FileLock, AnotherUsersLockFileIsSaidAtOnce) {
    // A lock file that another user made (mode 0600) cannot be opened by this
    // job: it goes on without the lock at once, and the operator is told.
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir dir;
    ASSERT_EQ(::chmod(dir.path().c_str(), 0755), 0);
    const std::string path = dir.file("vars.txt");
    WriteFile(path + ".lock", "");
    ASSERT_EQ(::chmod((path + ".lock").c_str(), 0600), 0);
    EXPECT_EXIT(
        {
            if (::setgid(65534) != 0 || ::setuid(65534) != 0) std::exit(3);
            const SharedFileLock lock(path);
            std::exit(lock.Held() ? 4 : 0);
        },
        ::testing::ExitedWithCode(0),
        "WARNING: qor: cannot lock " + path + "\\.lock \\(Permission denied\\): changed without the lock");
}

TEST(FileLock, AFailingFcntlIsNoWait) {
    // fcntl refusing the lock for another reason than another holder (here a
    // descriptor open only to read; some network file systems refuse any
    // lock) is an answer at once, for the caller to say.
    TempDir dir;
    const std::string path = dir.file("counter.cnt");
    WriteFile(path, "1");
    const int fd = ::open(path.c_str(), O_RDONLY);
    ASSERT_GE(fd, 0);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(LockWholeFile(fd, path), LockOutcome::kFailed);
    EXPECT_EQ(errno, EBADF);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    ::close(fd);
}

}  // namespace qor
