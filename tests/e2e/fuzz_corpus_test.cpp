// Replays the fuzz target's seed corpus (fuzz/corpus: small jobs and every
// input the fuzzer found a fault with) through the built qor, so that each run
// of the tests repeats them without libFuzzer. A job runs with its own
// configurations, the ones the target chooses by its size (the remainder by
// 4, and by 3 as the target chose before it had four), and the shared seeds
// (the heads of real jobs and a few small ones) with every configuration. The
// test binary and qor are built with the sanitizers, which end a faulty run
// with a report on standard error.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const char* const kConfigs[] = {"qor_fuzz.ini", "qor_fuzz_bytemode.ini", "qor_fuzz_scaled.ini",
                                "qor_fuzz_triggers.ini"};

bool Shared(const std::string& name) {
    return name.rfind("head_", 0) == 0 || name == "pcl_text.prn" || name == "raster.prn" || name == "hpgl2.prn" ||
           name == "pjl_header.prn";
}

TEST(FuzzCorpus, EveryJobConvertsCleanly) {
    const std::string fuzzDir = std::string(QOR_SOURCE_DIR) + "/fuzz";
    const std::vector<std::string> jobs = ListDir(fuzzDir + "/corpus");
    ASSERT_FALSE(jobs.empty());
    for (const std::string& name : jobs) {
        const std::string job = ReadFile(fuzzDir + "/corpus/" + name);
        std::set<std::size_t> configs = {job.size() % 4, job.size() % 3};
        if (Shared(name)) configs = {0, 1, 2, 3};
        for (const std::size_t c : configs) {
            const std::string config = kConfigs[c];
            TempDir dir;
            WriteFile(dir.file("in.prn"), job);
            const ProcessResult r = RunQor({"in.prn", "out.prn", "-C" + fuzzDir + "/" + config}, dir.path());
            EXPECT_EQ(r.exitCode, 0) << name << " " << config << ": " << r.err;
            EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << name << " " << config << ": " << r.err;
            EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << name << " " << config << ": " << r.err;
            EXPECT_TRUE(FileExists(dir.file("out.prn"))) << name << " " << config;
        }
    }
}

}  // namespace
}  // namespace qor::test
