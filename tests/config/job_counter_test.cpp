// The job counter file of JOBCOUNTER: its bytes, and numbers never shared by
// two jobs that count at the same time.
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "support/key_test_support.h"

namespace qor {

namespace {

using test::KeyReading;

const std::string kCounter = std::string("1  ") + '\0';

}  // namespace

TEST(JobCounter, CountsOncePerCycleAndWritesTheNumberWithTwoBlanksAndAZero) {
    test::TempDir dir;
    const std::string file = dir.file("jobs.cnt");
    for (int cycle = 1; cycle <= 2; ++cycle) {
        KeyReading k;
        k.Ini("[GLOBAL]\nJOBCOUNTER=" + file + "\n[PRINTER]\nJOBCOUNTER=" + file + "\n");
        k.Read({"GLOBAL", "PRINTER"});  // the second section finds #JOB_COUNTER# defined
        EXPECT_EQ(KeyReading::Variable("#JOB_COUNTER#"), std::to_string(cycle));
        EXPECT_EQ(test::ReadFile(file), std::to_string(cycle) + "  " + std::string(1, '\0'));
    }
}

TEST(JobCounter, ASeededFileGoesOnFromItsNumberAndKeepsOlderBytesBehindTheZero) {
    struct Case {
        std::string seeded;
        std::string expected;
    } cases[] = {
        {"41\n", std::string("42  ") + '\0'},
        {"99999 old text", std::string("100000  ") + '\0' + " text"},
        {"", kCounter},
        {"junk", kCounter},
    };
    for (const Case& c : cases) {
        KeyReading k;
        const std::string file = k.Dir().file("seeded.cnt");
        test::WriteFile(file, c.seeded);
        k.Global("JOBCOUNTER=" + file);
        EXPECT_EQ(test::ReadFile(file), c.expected) << c.seeded;
    }
}

TEST(JobCounter, ACounterInAnotherVariableCountsAtEverySection) {
    KeyReading k;
    const std::string file = k.Dir().file("pages.cnt");
    k.Ini("[A]\nJOBCOUNTER=" + file + ";#MYCOUNT#\n[B]\nJOBCOUNTER=" + file + ";#MYCOUNT#\n");
    k.Read({"A", "B"});
    EXPECT_EQ(KeyReading::Variable("#MYCOUNT#"), "2");
    EXPECT_EQ(KeyReading::Variable("#JOB_COUNTER#"), "");
}

TEST(JobCounter, AFileThatCannotBeHadIsSaidAndSkipped) {
    // The job gets no number: the operator is told on standard error.
    KeyReading k;
    const std::string file = k.Dir().file("missing/dir/jobs.cnt");
    ::testing::internal::CaptureStderr();
    k.Global("JOBCOUNTER=" + file);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "WARNING: qor: cannot lock " + file +
                                                            " (No such file or directory): the job counter gives "
                                                            "this job no number\n");
    EXPECT_EQ(KeyReading::Variable("#JOB_COUNTER#"), "");
    EXPECT_NE(k.Log().find("Lock of " + file + " could not be had"), std::string::npos);
}

TEST(JobCounter, AJobValueInTheFileNameCannotLeaveTheDirectory) {
    KeyReading k;
    AddChangeVariableMarked(0, "#DOC#", "../up", kKindVariable, 0, true);
    k.Global("JOBCOUNTER=" + k.Dir().file("#DOC#.cnt"));
    EXPECT_TRUE(test::FileExists(k.Dir().file("__up.cnt")));
}

// Two processes count through the real section reader at the same time; the
// exclusive lock held from the read to the write keeps every number apart.
TEST(JobCounter, TwoConcurrentJobsNeverShareANumber) {
    // Each reading counts kValues times in a row, so the two processes count
    // side by side most of the time.
    constexpr int kValues = 40;
    constexpr int kReadings = 8;
    constexpr int kPerProcess = kValues * kReadings;
    KeyReading k;
    const std::string file = k.Dir().file("shared.cnt");
    // #C# keeps #JOB_COUNTER# undefined, so every value counts.
    std::string section = "[GLOBAL]\n";
    for (int i = 0; i < kValues; ++i) section += "JOBCOUNTER=" + file + ";#C" + std::to_string(i) + "#\n";
    k.Ini(section);
    std::vector<int> pipes;
    std::vector<pid_t> children;
    for (int p = 0; p < 2; ++p) {
        int fds[2];
        ASSERT_EQ(::pipe(fds), 0);
        const pid_t pid = ::fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            ::close(fds[0]);
            for (int r = 0; r < kReadings; ++r) {
                k.Read({"GLOBAL"});
                std::string lines;
                for (int i = 0; i < kValues; ++i)
                    lines += KeyReading::Variable(("#C" + std::to_string(i) + "#").c_str()) + "\n";
                if (::write(fds[1], lines.data(), lines.size()) != static_cast<ssize_t>(lines.size())) ::_exit(2);
            }
            ::_exit(0);
        }
        ::close(fds[1]);
        pipes.push_back(fds[0]);
        children.push_back(pid);
    }
    std::string all;
    for (int fd : pipes) {
        char buf[512];
        ssize_t n;
        while ((n = ::read(fd, buf, sizeof buf)) > 0) all.append(buf, static_cast<std::size_t>(n));
        ::close(fd);
    }
    for (pid_t pid : children) {
        int status = 0;
        ::waitpid(pid, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    std::set<int> numbers;
    std::size_t lines = 0;
    for (std::size_t from = 0, to; (to = all.find('\n', from)) != std::string::npos; from = to + 1) {
        numbers.insert(std::stoi(all.substr(from, to - from)));
        ++lines;
    }
    EXPECT_EQ(lines, 2u * kPerProcess);
    EXPECT_EQ(numbers.size(), 2u * kPerProcess);  // no number twice
    EXPECT_EQ(*numbers.begin(), 1);
    EXPECT_EQ(*numbers.rbegin(), 2 * kPerProcess);
    EXPECT_EQ(test::ReadFile(file), std::to_string(2 * kPerProcess) + "  " + std::string(1, '\0'));
}

}  // namespace qor
