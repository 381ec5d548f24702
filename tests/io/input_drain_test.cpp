#include "io/input_drain.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>

namespace qor {
namespace {

std::string Pattern(std::size_t n) {
    std::string s(n, '\0');
    for (std::size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
    return s;
}

// Reads fd as the job's reader does: through the drain while it serves, else
// from the descriptor itself.
std::string ReadAll(int fd, std::size_t most) {
    std::string got;
    std::uint8_t buffer[65536];
    while (got.size() < most) {
        const std::uint32_t want = static_cast<std::uint32_t>(std::min<std::size_t>(sizeof buffer, most - got.size()));
        const std::int32_t r =
            InputDrainServes(fd) ? TakeDrainedInput(buffer, want) : static_cast<std::int32_t>(::read(fd, buffer, want));
        if (r <= 0) break;
        got.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(r));
    }
    return got;
}

struct Pipe {
    int fds[2] = {-1, -1};
    Pipe() { EXPECT_EQ(::pipe2(fds, O_CLOEXEC), 0); }
    ~Pipe() {
        for (int fd : fds)
            if (fd >= 0) ::close(fd);
    }
    void CloseWriter() {
        ::close(fds[1]);
        fds[1] = -1;
    }
};

void WriteAll(int fd, const std::string& bytes) {
    std::size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t w = ::write(fd, bytes.data() + done, bytes.size() - done);
        ASSERT_GT(w, 0);
        done += static_cast<std::size_t>(w);
    }
}

// Far more than the ring holds, written while the drain reads: every byte in
// order, then the end, then a drain that no longer serves.
TEST(InputDrain, DeliversEveryByteInOrderThenTheEnd) {
    Pipe pipe;
    const std::string job = Pattern(2 * 1024 * 1024 + 123);
    std::thread writer([&] {
        WriteAll(pipe.fds[1], job);
        pipe.CloseWriter();
    });
    std::string got;
    {
        InputDrainScope drain(pipe.fds[0]);
        EXPECT_TRUE(InputDrainServes(pipe.fds[0]));
        got = ReadAll(pipe.fds[0], job.size() + 1);
    }
    writer.join();
    EXPECT_EQ(got.size(), job.size());
    EXPECT_TRUE(got == job);
    EXPECT_FALSE(InputDrainServes(pipe.fds[0]));
}

// Stopped in the middle: what the thread read ahead comes first, then the
// descriptor is read as before, with no byte lost or doubled.
TEST(InputDrain, StoppedEarlyKeepsWhatItReadAhead) {
    Pipe pipe;
    const std::string job = Pattern(1536 * 1024 + 7);
    std::thread writer([&] {
        WriteAll(pipe.fds[1], job);
        pipe.CloseWriter();
    });
    std::string got;
    {
        InputDrainScope drain(pipe.fds[0]);
        got = ReadAll(pipe.fds[0], 100000);
    }
    got += ReadAll(pipe.fds[0], job.size() + 1);
    writer.join();
    EXPECT_EQ(got.size(), job.size());
    EXPECT_TRUE(got == job);
}

// A stop while the writer still holds the pipe open and sends nothing does
// not wait for it; a plain file is never drained.
TEST(InputDrain, StopsAtOnceOnAnIdlePipeAndLeavesFilesAlone) {
    Pipe pipe;
    WriteAll(pipe.fds[1], "abc");
    {
        InputDrainScope drain(pipe.fds[0]);
        EXPECT_EQ(ReadAll(pipe.fds[0], 3), "abc");
    }
    EXPECT_FALSE(InputDrainServes(pipe.fds[0]));
    std::string name = (std::filesystem::temp_directory_path() / "qor-drain-XXXXXX").string();
    const int fd = ::mkstemp(name.data());
    ASSERT_GE(fd, 0);
    ::unlink(name.c_str());
    {
        InputDrainScope drain(fd);
        EXPECT_FALSE(InputDrainServes(fd));
    }
    ::close(fd);
}

}  // namespace
}  // namespace qor
