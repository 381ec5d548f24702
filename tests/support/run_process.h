// Runs the built qor (or any program) for whole-job tests.
#pragma once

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
