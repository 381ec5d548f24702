// A job stopped by a signal leaves nothing incomplete behind: the noted files
// go, an appended file is cut back, and the process ends as the signal ends
// it. Each case runs in a child process, which the signal ends.
#include "base/interrupt_cleanup.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "support/run_process.h"

namespace qor {

using test::FileExists;
using test::ReadFile;
using test::TempDir;
using test::WriteFile;

namespace {

// The child's wait status after it ran the function (and ended, or not).
template <typename Run>
int StatusOfChild(Run run) {
    const pid_t pid = ::fork();
    if (pid == 0) {
        // A stop signal the runner ignores would stay ignored. A handler
        // already there stays: the handler is installed once a process, so a
        // job an earlier test converted in this process installed it, and the
        // child inherited it (put back to the default, it would not be again).
        for (int s : {SIGTERM, SIGINT, SIGHUP}) {
            struct sigaction current {};
            if (::sigaction(s, nullptr, &current) == 0 && current.sa_handler == SIG_IGN) std::signal(s, SIG_DFL);
        }
        InstallInterruptCleanup();
        run();
        ::_exit(0);
    }
    int status = 0;
    ::waitpid(pid, &status, 0);
    return status;
}

}  // namespace

TEST(InterruptCleanup, AStopRemovesTheUnfinishedFilesAndEndsAsTheSignalDoes) {
    for (int signal : {SIGTERM, SIGINT, SIGHUP}) {
        TempDir dir;
        WriteFile(dir.file("unfinished"), "part of an archive");
        WriteFile(dir.file("finished"), "whole");
        WriteFile(dir.file("appended"), "whole");
        const int status = StatusOfChild([&] {
            RemoveOnInterrupt(dir.file("unfinished").c_str());
            int finished = RemoveOnInterrupt(dir.file("finished").c_str());
            ForgetOnInterrupt(finished);
            const int fd = ::open(dir.file("appended").c_str(), O_WRONLY | O_APPEND);
            CutBackOnInterrupt(fd, 5);
            if (::write(fd, " and a part", 11) != 11) ::_exit(3);
            ::raise(signal);
        });
        ASSERT_TRUE(WIFSIGNALED(status)) << signal;
        EXPECT_EQ(WTERMSIG(status), signal);
        EXPECT_FALSE(FileExists(dir.file("unfinished")));
        EXPECT_EQ(ReadFile(dir.file("finished")), "whole");
        EXPECT_EQ(ReadFile(dir.file("appended")), "whole");
    }
}

TEST(InterruptCleanup, AStopWhileAFileIsMadeCompleteWaitsForTheStep) {
    // Held back over the rename and the forgetting, the signal then finds the
    // file complete, and leaves it.
    TempDir dir;
    WriteFile(dir.file("temporary"), "whole");
    const int status = StatusOfChild([&] {
        int slot = RemoveOnInterrupt(dir.file("temporary").c_str());
        {
            const InterruptsDeferred deferred;
            ::kill(::getpid(), SIGTERM);
            if (::rename(dir.file("temporary").c_str(), dir.file("final").c_str()) != 0) ::_exit(3);
            ForgetOnInterrupt(slot);
        }
        ::_exit(4);  // not reached: the signal comes when the step is done
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), SIGTERM);
    EXPECT_EQ(ReadFile(dir.file("final")), "whole");
}

TEST(InterruptCleanup, AnEndInTheMiddleOfAJobCleansUpAsAStopDoes) {
    TempDir dir;
    WriteFile(dir.file("unfinished"), "part");
    WriteFile(dir.file("kept"), "whole");
    const int status = StatusOfChild([&] {
        RemoveOnInterrupt(dir.file("unfinished").c_str());
        { const RemovedIfStopped done(dir.file("kept").c_str()); }
        CleanUpUnfinishedFiles();
        // Forgotten once cleaned up: the file made again afterwards stays.
        WriteFile(dir.file("unfinished"), "new");
        ::raise(SIGTERM);
    });
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(ReadFile(dir.file("unfinished")), "new");
    EXPECT_EQ(ReadFile(dir.file("kept")), "whole");
}

}  // namespace qor
