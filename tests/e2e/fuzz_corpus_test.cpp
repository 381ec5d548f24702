// Replays the seeds of the whole-job fuzz target (fuzz/corpus/fuzz_conversion:
// small jobs and every input the fuzzer found a fault with) through the built
// qor, a process per job as a print queue runs it, so that each run of the
// tests repeats them without libFuzzer. Each configuration of
// fuzz/config/qor_fuzz*.ini runs its own seeds and findings
// (fuzz_conversion/<its name>/) and a few shared seeds (the heads of real jobs
// and small PCL jobs); the three first configurations also run the seeds at
// the top of the corpus, which were found with them. The test binary and qor
// are built with the sanitizers, which end a faulty run with a report on
// standard error. (The replay driver runs the same seeds in one process,
// FuzzReplay.fuzz_conversion.) Each configuration is a test of its own.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

bool Shared(const std::string& name) {
    return name.rfind("head_", 0) == 0 || name == "pcl_text.prn" || name == "raster.prn" || name == "hpgl2.prn" ||
           name == "pjl_header.prn";
}

void ExpectClean(const std::string& jobPath, const std::string& configPath) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), ReadFile(jobPath));
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-C" + configPath}, dir.path());
    const std::string what = jobPath + " " + configPath + ": ";
    EXPECT_EQ(r.exitCode, 0) << what << r.err;
    EXPECT_EQ(r.err.find("runtime error"), std::string::npos) << what << r.err;
    EXPECT_EQ(r.err.find("Sanitizer"), std::string::npos) << what << r.err;
    EXPECT_TRUE(FileExists(dir.file("out.prn"))) << what;
}

std::string FuzzConfigDir() { return std::string(QOR_SOURCE_DIR) + "/fuzz/config"; }

// The whole-job configurations, each a test of its own so that ctest runs
// them side by side and each has its own time limit.
std::vector<std::string> FuzzConfigurations() {
    std::vector<std::string> names;
    for (const std::string& ini : ListDir(FuzzConfigDir()))
        if (ini.rfind("qor_fuzz", 0) == 0 && ini.size() > 4 && ini.substr(ini.size() - 4) == ".ini")
            names.push_back(ini.substr(0, ini.size() - 4));
    return names;
}

TEST(FuzzCorpus, TheConfigurationsAreFound) { EXPECT_GE(FuzzConfigurations().size(), 4u); }

class FuzzCorpusJobs : public ::testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpusJobs, EveryJobConvertsCleanly) {
    const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus/fuzz_conversion";
    std::vector<std::string> top;
    for (const std::string& name : ListDir(corpus))
        if (std::filesystem::is_regular_file(corpus + "/" + name)) top.push_back(name);
    ASSERT_FALSE(top.empty());
    const std::string& name = GetParam();
    const std::string config = FuzzConfigDir() + "/" + name + ".ini";
    const bool base = name == "qor_fuzz" || name == "qor_fuzz_bytemode" || name == "qor_fuzz_scaled";
    for (const std::string& job : top)
        if (base || Shared(job)) ExpectClean(corpus + "/" + job, config);
    const std::string own = corpus + "/" + name;
    if (std::filesystem::is_directory(own))
        for (const std::string& job : ListDir(own)) ExpectClean(own + "/" + job, config);
}

INSTANTIATE_TEST_SUITE_P(Configurations, FuzzCorpusJobs, ::testing::ValuesIn(FuzzConfigurations()),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
}  // namespace qor::test
