// libFuzzer target: one whole conversion cycle of qor with the fuzzer's bytes
// as the job, written to a file, with one of the small fixed configurations
// beside this file (every qor_fuzz*.ini, in the order of their names) chosen
// by the job's size: qor_fuzz.ini (free escape character and barcode fonts
// on), qor_fuzz_bytemode.ini (the same, the input read byte by byte),
// qor_fuzz_scaled.ini (the same, raster rows rescaled to half),
// qor_fuzz_triggers.ini (trigger and search items of every kind, row items and
// hex conversion, the job held whole) and one for each emulation. A job's
// output goes to a file beside it; console messages are discarded. Seeds and
// findings of one configuration are kept in corpus/<its name>/.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "base/file_helpers.h"
#include "job/convert.h"

namespace {

std::string g_dir;
std::string g_workdir;
std::string g_input;
std::string g_output;
std::vector<std::string> g_configs;

bool WriteAll(const std::string& path, const std::uint8_t* data, std::size_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (fd < 0) return false;
    const bool written = qor::WriteAllBytes(fd, data, size);
    ::close(fd);
    return written;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    char dir[] = "/tmp/qor_fuzz_XXXXXX";
    if (::mkdtemp(dir) == nullptr) std::abort();
    g_dir = dir;
    g_input = g_dir + "/in.prn";
    g_output = g_dir + "/out.prn";
    g_workdir = "-D" + g_dir + "/";
    for (const auto& entry : std::filesystem::directory_iterator(QOR_FUZZ_DIR)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("qor_fuzz", 0) == 0 && entry.path().extension() == ".ini")
            g_configs.push_back(entry.path().string());
    }
    std::sort(g_configs.begin(), g_configs.end());
    // QOR_FUZZ_ONLY=<part of a name> fuzzes the configurations so named alone.
    if (const char* only = std::getenv("QOR_FUZZ_ONLY"); only != nullptr && *only != '\0') {
        std::erase_if(g_configs, [only](const std::string& c) { return c.find(only) == std::string::npos; });
    }
    if (g_configs.empty()) std::abort();
    // Console messages (unknown sequences) would only slow the fuzzer down.
    const int null = ::open("/dev/null", O_WRONLY);
    if (null >= 0) ::dup2(null, 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!WriteAll(g_input, data, size)) return 0;
    std::string program = "qor";
    std::string config = "-C" + g_configs[size % g_configs.size()];
    // The job's directory is the working directory: the files a job leaves
    // there (macros, kept fonts, FRPO settings, the log) are cleared after
    // every input, so no input changes how the next one is converted.
    char* argv[] = {program.data(), g_input.data(), g_output.data(), config.data(), g_workdir.data(), nullptr};
    qor::QorMain(5, argv);
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(g_dir, error)) {
        if (entry.path() != g_input) std::filesystem::remove_all(entry.path(), error);
    }
    return 0;
}
