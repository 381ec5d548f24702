// libFuzzer target: a job converts the same whether it is the first of a
// process or comes after others. The input is the job and, behind it, each
// behind the mark "\xFFNEXTJOB\xFF", up to three other jobs (without any,
// the job's two halves are the others). The job is converted as
// fuzz_conversion converts it (the entry point with its restart cycles, the
// configuration its size chooses, the working directory cleared after each
// job), then each other job with the configuration of its own size, then the
// job again: both of its outputs must be the same, byte for byte. What a
// process keeps from one call of the entry point to the next (caches,
// storage kept for the next call) may make a job faster, never different.
// What the jobs converted before an input leave may play its part as well: on
// a difference the inputs before it are written beside it (history-NN, the
// oldest first), and replaying them and then the input repeats the run
// (QOR_FUZZ_DIFFERENCE=DIR: there, with the two outputs, first.prn and
// again.prn).
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "support.h"

namespace {

constexpr std::string_view kMark = "\xFFNEXTJOB\xFF";
constexpr std::size_t kMaxOthers = 3;
// The inputs converted last, oldest first.
constexpr std::size_t kHistory = 32;
std::deque<std::string> g_history;

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    qor::fuzz::LoadConversionConfigurations();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace qor::fuzz;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    std::vector<std::string_view> parts;
    for (std::size_t from = 0;;) {
        const std::size_t mark = input.find(kMark, from);
        parts.push_back(input.substr(from, mark == std::string_view::npos ? std::string_view::npos : mark - from));
        if (mark == std::string_view::npos || parts.size() > kMaxOthers) break;
        from = mark + kMark.size();
    }
    const std::string_view job = parts.front();
    if (parts.size() == 1) {
        parts.push_back(job.substr(0, job.size() / 2));
        parts.push_back(job.substr(job.size() / 2));
    }
    std::string first;
    ConvertJob(Bytes(job), &first);
    for (std::size_t i = 1; i < parts.size(); ++i) ConvertJob(Bytes(parts[i]), nullptr);
    std::string again;
    ConvertJob(Bytes(job), &again);
    if (first != again) {
        const char* dir = std::getenv("QOR_FUZZ_DIFFERENCE");
        const std::string prefix = dir != nullptr && *dir != '\0' ? std::string(dir) + "/" : std::string();
        if (!prefix.empty()) {
            std::ofstream(prefix + "first.prn", std::ios::binary) << first;
            std::ofstream(prefix + "again.prn", std::ios::binary) << again;
        }
        for (std::size_t i = 0; i < g_history.size(); ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "history-%02zu", i);
            std::ofstream(prefix + name, std::ios::binary) << g_history[i];
        }
        Fail("a job converted again after others gave other bytes", __FILE__, __LINE__);
    }
    g_history.emplace_back(input);
    if (g_history.size() > kHistory) g_history.pop_front();
    return 0;
}
