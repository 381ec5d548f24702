// Replays the fuzz target's seed corpus (fuzz/corpus: small jobs and every
// input the fuzzer found a fault with) through the built qor with each of the
// fuzz target's configurations, so that each run of the tests repeats them
// without libFuzzer. The test binary and qor are built with the sanitizers, which end
// a faulty run with a report on standard error.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

TEST(FuzzCorpus, EveryJobConvertsCleanly) {
    const std::string fuzzDir = std::string(QOR_SOURCE_DIR) + "/fuzz";
    const std::vector<std::string> jobs = ListDir(fuzzDir + "/corpus");
    ASSERT_FALSE(jobs.empty());
    for (const std::string& name : jobs) {
        for (const char* config : {"qor_fuzz.ini", "qor_fuzz_bytemode.ini", "qor_fuzz_scaled.ini"}) {
            TempDir dir;
            WriteFile(dir.file("in.prn"), ReadFile(fuzzDir + "/corpus/" + name));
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
