/*
 * Starts programs as child processes through fork, pipes and execv, and gives tests the files and
 * directories those programs work on. RunProcess takes a child from start to end and collects its
 * output; StartedQor leaves one running between calls, and HeldInAnotherProcess forks without
 * execv so that a callback runs in a second process. The two classes keep a pid and a pipe end,
 * and closing that end tells the child to finish, so it comes before the wait. ConvertWithIni
 * joins the pieces: fresh directory, input files, run, output read back.
 */
#include "support/run_process.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace qor::test {

ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args, const std::string& cwd,
                         const std::string& stdinData) {
    int in[2], out[2], err[2];
    if (pipe(in) != 0 || pipe(out) != 0 || pipe(err) != 0) throw std::runtime_error("pipe");
    pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork");
    if (pid == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        dup2(err[1], 2);
        // The child must drop its own copy of in[1]; while a write end is open, its standard input
        // would never reach the end.
        for (int fd : {in[0], in[1], out[0], out[1], err[0], err[1]}) close(fd);
        // The directory changes before execv, so a relative program path is looked up from cwd. A
        // failure here shows as exit code 126, a failed execv as 127.
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(program.c_str(), argv.data());
        _exit(127);
    }
    // With the parent's copies of the write ends closed, reads on out[0] and err[0] can report the
    // end once the child's side is gone.
    close(in[0]);
    close(out[1]);
    close(err[1]);
    ProcessResult r;
    std::size_t written = 0;
    int inFd = in[1];
    if (stdinData.empty()) {
        close(inFd);
        inFd = -1;
    } else {
        // POLLOUT promises some room, not room for the whole rest. A blocking write could stall
        // here while the child stalls on a full output pipe that nobody reads.
        fcntl(inFd, F_SETFL, O_NONBLOCK);
    }
    bool outOpen = true, errOpen = true;
    char buf[65536];
    // Serves the three pipes together until both outputs have ended and the input is delivered or
    // given up.
    while (outOpen || errOpen || inFd >= 0) {
        pollfd fds[3];
        int n = 0;
        if (outOpen) fds[n++] = {out[0], POLLIN, 0};
        if (errOpen) fds[n++] = {err[0], POLLIN, 0};
        if (inFd >= 0) fds[n++] = {inFd, POLLOUT, 0};
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (int i = 0; i < n; ++i) {
            if (fds[i].revents == 0) continue;
            if (fds[i].fd == inFd) {
                ssize_t w = write(inFd, stdinData.data() + written, stdinData.size() - written);
                if (w > 0) written += static_cast<std::size_t>(w);
                // A write error other than a full pipe counts the input as delivered, which closes
                // the pipe below; the outputs are still read.
                if (w < 0 && errno != EAGAIN) written = stdinData.size();
                if (written >= stdinData.size()) {
                    close(inFd);
                    inFd = -1;
                }
                continue;
            }
            ssize_t got = read(fds[i].fd, buf, sizeof buf);
            std::string& dst = fds[i].fd == out[0] ? r.out : r.err;
            if (got > 0) {
                // A read of 0 or an error ends this stream, and it is left out of the next poll.
                dst.append(buf, static_cast<std::size_t>(got));
            } else {
                (fds[i].fd == out[0] ? outOpen : errOpen) = false;
            }
        }
    }
    close(out[0]);
    close(err[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

ProcessResult RunQor(const std::vector<std::string>& args, const std::string& cwd, const std::string& stdinData) {
    return RunProcess(QOR_BINARY, args, cwd, stdinData);
}

StartedQor::StartedQor(const std::vector<std::string>& args, const std::string& cwd) {
    int in[2];
    // Not inherited by the jobs started after this one: each job's input
    // ends when the test closes it.
    if (pipe2(in, O_CLOEXEC) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        // The copy on descriptor 0 does not carry O_CLOEXEC, so it stays open across execv.
        dup2(in[0], 0);
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        close(in[0]);
        close(in[1]);
        close(null);
        // Ignored signals stay ignored across execv, so the defaults are set before it.
        for (int s : {SIGTERM, SIGINT, SIGHUP}) signal(s, SIG_DFL);
        if (!cwd.empty() && chdir(cwd.c_str()) != 0) _exit(126);
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(QOR_BINARY));
        for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
        argv.push_back(nullptr);
        execv(QOR_BINARY, argv.data());
        _exit(127);
    }
    close(in[0]);
    input_ = in[1];
    // A write to a job that has ended fails instead of ending the test.
    signal(SIGPIPE, SIG_IGN);
}

StartedQor::~StartedQor() {
    CloseInput();
    if (pid_ > 0) {
        kill(pid_, SIGKILL);
        int status = 0;
        waitpid(pid_, &status, 0);
    }
}

// Blocks while the pipe is full and goes on after partial writes. Empty bytes just tell whether
// the input is still open.
bool StartedQor::Write(const std::string& bytes) {
    std::size_t done = 0;
    while (input_ >= 0 && done < bytes.size()) {
        const ssize_t w = write(input_, bytes.data() + done, bytes.size() - done);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        done += static_cast<std::size_t>(w);
    }
    return input_ >= 0;
}

void StartedQor::CloseInput() {
    if (input_ >= 0) close(input_);
    input_ = -1;
}

void StartedQor::Signal(int signal) {
    if (pid_ > 0) kill(pid_, signal);
}

// Returns the raw status, to be read with WIFEXITED and its kin; a second call has no child left
// and returns 0.
int StartedQor::Wait() {
    CloseInput();
    int status = 0;
    if (pid_ > 0) {
        while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
        }
        // Keeps Signal and the destructor from reaching a pid the system may have given to another
        // process.
        pid_ = -1;
    }
    return status;
}

// Returns after the child has answered one byte on told, so hold is finished by then. Nothing is
// ever written to release: its closing is the message.
HeldInAnotherProcess::HeldInAnotherProcess(const std::function<bool()>& hold, const std::function<void()>& then) {
    int told[2];
    int release[2];
    if (pipe(told) != 0 || pipe(release) != 0) throw std::runtime_error("pipe");
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork");
    if (pid_ == 0) {
        close(told[0]);
        // Without this the child would hold the write end itself, and its read below would never
        // end.
        close(release[1]);
        const char answer = hold() ? 'y' : 'n';
        char c = 0;
        if (write(told[1], &answer, 1) != 1) _exit(2);
        if (then) {
            then();
            _exit(0);
        }
        while (read(release[0], &c, 1) < 0 && errno == EINTR) {
        }
        _exit(0);
    }
    close(told[1]);
    close(release[0]);
    release_ = release[1];
    // Stays 'n' if the child ends before it answers, as the read then gives 0 bytes.
    char answer = 'n';
    while (read(told[0], &answer, 1) < 0 && errno == EINTR) {
    }
    close(told[0]);
    held_ = answer == 'y';
}

HeldInAnotherProcess::~HeldInAnotherProcess() {
    // Must come before the wait, since the child may be blocked reading this pipe.
    close(release_);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
}

TempDir::TempDir() {
    // mkdtemp replaces the six X in place, so the path is taken from tmpl afterwards.
    std::string tmpl = (std::filesystem::temp_directory_path() / "qor-test-XXXXXX").string();
    if (mkdtemp(tmpl.data()) == nullptr) throw std::runtime_error("mkdtemp");
    path_ = tmpl;
}

TempDir::~TempDir() {
    std::error_code ec;
    // The error_code form reports a failed removal without throwing from the destructor.
    std::filesystem::remove_all(path_, ec);
}

// A file that cannot be opened gives an empty string, the same as an empty file.
std::string ReadFile(const std::string& path) {
    std::ifstream f(path, std::ios::binary);
    std::ostringstream s;
    s << f.rdbuf();
    return s.str();
}

void WriteFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary | std::ios::trunc);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool FileExists(const std::string& path) { return std::filesystem::exists(path); }

std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    // "a\n\nb" gives "a", "" and "b": the last piece has no line feed and is added after the loop.
    for (std::size_t nl = text.find('\n'); nl != std::string::npos; nl = text.find('\n', start)) {
        lines.push_back(text.substr(start, nl - start));
        start = nl + 1;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

std::vector<std::string> ListDir(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(path)) names.push_back(e.path().filename().string());
    // directory_iterator gives entries in no set order.
    std::sort(names.begin(), names.end());
    return names;
}

std::string ConvertWithIni(const std::string& job, const std::string& ini) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
    // A failed expectation does not stop the function; the output is still read, before dir
    // removes it.
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(dir.file("out.prn"));
}

}  // namespace qor::test
