// Replays the inputs of a fuzz target without libFuzzer, for the tests: the
// target's entry functions are built into this driver with the program's own
// compiler and sanitizers (each renamed after its target, see replay.cmake).
//   qor_fuzz_replay fuzz_<name> FILE_OR_DIRECTORY...
// Every file given, and every file under each directory given (in the order
// of their paths), goes through the target once, all in one process, as the
// fuzzer runs them. A broken promise or a sanitizer report ends the run with
// the report; otherwise it ends with 0 after saying how many inputs ran.
// With QOR_FUZZ_TIMES set each input's line gives the processor time it took
// (microseconds), to find the slow ones.
// An input whose cycle took the settings its configuration left once
// (KeepSettings) runs again with the configuration read in full, and the two
// outputs must be the same: what the kept settings leave out would show.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support.h"

#define QOR_FUZZ_TARGET(name)                                                   \
    extern "C" int qor_fuzz_##name##_Initialize(int* argc, char*** argv);     \
    extern "C" int qor_fuzz_##name##_TestOneInput(const std::uint8_t* data, std::size_t size);
#include "qor_fuzz_targets.inc"
#undef QOR_FUZZ_TARGET

namespace {

struct Target {
    const char* name;
    int (*initialize)(int*, char***);
    int (*testOneInput)(const std::uint8_t*, std::size_t);
};

const Target kTargets[] = {
#define QOR_FUZZ_TARGET(name) {"fuzz_" #name, &qor_fuzz_##name##_Initialize, &qor_fuzz_##name##_TestOneInput},
#include "qor_fuzz_targets.inc"
#undef QOR_FUZZ_TARGET
};

std::vector<std::filesystem::path> InputsOf(const std::filesystem::path& given) {
    std::vector<std::filesystem::path> files;
    if (std::filesystem::is_directory(given)) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(given))
            if (entry.is_regular_file()) files.push_back(entry.path());
        std::sort(files.begin(), files.end());
    } else if (std::filesystem::is_regular_file(given)) {
        files.push_back(given);
    }
    return files;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: %s fuzz_<name> FILE_OR_DIRECTORY...\n", argv[0]);
        return 2;
    }
    const Target* target = nullptr;
    for (const Target& t : kTargets)
        if (std::strcmp(t.name, argv[1]) == 0) target = &t;
    if (target == nullptr) {
        std::fprintf(stderr, "no fuzz target %s\n", argv[1]);
        return 2;
    }
    std::vector<std::filesystem::path> inputs;
    for (int i = 2; i < argc; ++i) {
        const std::vector<std::filesystem::path> found = InputsOf(argv[i]);
        if (found.empty()) {
            std::fprintf(stderr, "%s: no inputs\n", argv[i]);
            return 2;
        }
        inputs.insert(inputs.end(), found.begin(), found.end());
    }
    // Console messages (unknown sequences) say nothing here.
    if (std::FILE* null = std::freopen("/dev/null", "w", stdout); null == nullptr) return 2;
    target->initialize(&argc, &argv);
    qor::fuzz::DigestOutputs(true);
    const bool times = std::getenv("QOR_FUZZ_TIMES") != nullptr;
    for (const std::filesystem::path& path : inputs) {
        std::ifstream file(path, std::ios::binary);
        const std::vector<char> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
        // A copy of its own, as libFuzzer gives: a read beyond the input is caught.
        std::vector<std::uint8_t> data(bytes.begin(), bytes.end());
        if (!times) std::fprintf(stderr, "%s\n", path.c_str());
        const std::clock_t start = std::clock();
        qor::fuzz::TakeOutputDigest();
        target->testOneInput(data.data(), data.size());
        if (times)
            std::fprintf(stderr, "%8.0f %s\n", 1e6 * static_cast<double>(std::clock() - start) / CLOCKS_PER_SEC,
                         path.c_str());
        if (!qor::fuzz::TakeKeptSettingsUsed()) continue;
        const std::uint64_t kept = qor::fuzz::TakeOutputDigest();
        qor::fuzz::KeepSettings(false);
        target->testOneInput(data.data(), data.size());
        qor::fuzz::KeepSettings(true);
        if (qor::fuzz::TakeOutputDigest() != kept) {
            std::fprintf(stderr, "%s: the kept settings convert it otherwise than the configuration read\n",
                         path.c_str());
            return 1;
        }
    }
    std::fprintf(stderr, "%s: %zu inputs replayed\n", target->name, inputs.size());
    return 0;
}
