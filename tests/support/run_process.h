// Runs the built qor (or any program) for whole-job tests.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace qor::test {

struct ProcessResult {
    int exitCode = -1;        // -1 when the process did not exit normally
    std::string out;          // standard output
    std::string err;          // standard error
};

// Runs program with args in directory cwd (empty: the current one), feeding
// stdinData on standard input.
ProcessResult RunProcess(const std::string& program, const std::vector<std::string>& args,
                         const std::string& cwd = "", const std::string& stdinData = "");
// Runs the built qor.
ProcessResult RunQor(const std::vector<std::string>& args, const std::string& cwd = "",
                     const std::string& stdinData = "");

// The built qor started and left running, for jobs that run at the same time
// or are stopped on the way: its standard input is a pipe the test writes to,
// its standard output and error are dropped. The stop signals have their
// default actions in it, whatever the test runner ignores. A process still
// running when the object goes is killed.
class StartedQor {
public:
    StartedQor(const std::vector<std::string>& args, const std::string& cwd);
    ~StartedQor();
    StartedQor(const StartedQor&) = delete;
    StartedQor& operator=(const StartedQor&) = delete;
    // Writes to its standard input; false once it no longer reads.
    bool Write(const std::string& bytes);
    void CloseInput();
    void Signal(int signal);
    // Waits for its end (closing its input first) and returns the wait status.
    int Wait();

private:
    int pid_ = -1;
    int input_ = -1;
};

// Another job that holds a lock: hold runs in a child process, which then
// keeps what it took until the object goes (it is told to end and waited for).
// With then, the child runs it once hold is done and ends after it (its locks
// go with it), without waiting for the object to go.
class HeldInAnotherProcess {
public:
    explicit HeldInAnotherProcess(const std::function<bool()>& hold, const std::function<void()>& then = {});
    ~HeldInAnotherProcess();
    HeldInAnotherProcess(const HeldInAnotherProcess&) = delete;
    HeldInAnotherProcess& operator=(const HeldInAnotherProcess&) = delete;
    // Whether hold returned true in the child.
    bool Held() const { return held_; }

private:
    int pid_ = -1;
    int release_ = -1;  // closed to let the child end
    bool held_ = false;
};

// A fresh temporary directory, removed with everything in it when destroyed.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    const std::string& path() const { return path_; }
    std::string file(const std::string& name) const { return path_ + "/" + name; }

private:
    std::string path_;
};

std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& bytes);
bool FileExists(const std::string& path);
// The lines of a text, without their line feeds (no empty line after a last
// line feed).
std::vector<std::string> Lines(const std::string& text);
// Names of the entries of a directory, sorted.
std::vector<std::string> ListDir(const std::string& path);
// Converts a job with a configuration (qor.ini, the directory as working
// directory) in a fresh directory; expects exit code 0 and returns the output.
std::string ConvertWithIni(const std::string& job, const std::string& ini);

}  // namespace qor::test
