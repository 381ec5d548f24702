// OMR marks through the built qor: the marks of each page before its form
// feed, and the sequence counter kept in the counter file from job to job,
// also while jobs run at the same time.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

// The marks of a page (default geometry): M a mark, S a step of 4.23 mm.
std::string Marks(const std::string& letters) {
    std::string body;
    for (char c : letters) body += c == 'M' ? E + "*cP" : E + "&a+119.9H";
    return E + "&f28996y0X" + E + "&fS" + E + "&a0.0h0.0V" + E + "*c212.6v14.2H" + body + E + "&f1S" + E +
           "&f1x10x3x8X";
}

const char* const kIni =
    "[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=INSERTER\nOMR_SEQUENCECONTROL=8\nOMR_COLLECTJOBS=ON\n";

TEST(OmrE2E, MarksOnEachPageAndTheCounterRunsOnAcrossJobs) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "A\fB\f");
    WriteFile(dir.file("qor.ini"), kIni);
    // Type 1 with eight sequence values: start mark, the end-of-set position,
    // the value in three positions high bit first, the closing mark.
    const std::string firstJob = "A" + Marks("MSSSSSM") + "\fB" + Marks("MSSSSMSM") + "\f";
    const std::string secondJob = "A" + Marks("MSSSMSSM") + "\fB" + Marks("MSSSMSMSM") + "\f";
    for (const std::string& expected : {firstJob, secondJob}) {
        const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(ReadFile(dir.file("out.prn")), expected);
    }
    EXPECT_EQ(ReadFile(dir.file("COUNT.OMR")), "4" + std::string(24, ' '));
}

// ESC ) s -986 Z: no marks on this page; ESC ) s -990 Z: this page ends the set.
TEST(OmrE2E, PrivateSequencesSetTheMarksOfAPage) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "A" + E + ")s-986Z\fB" + E + ")s-990Z\fC\f");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=HEFTER-BASIS\n");
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = ReadFile(dir.file("out.prn"));
    const std::size_t firstPageEnd = out.find('\f');
    ASSERT_NE(firstPageEnd, std::string::npos);
    EXPECT_EQ(out.substr(0, firstPageEnd).find(E + "&f28996y0X"), std::string::npos);
    const std::size_t b = out.find('B');
    ASSERT_NE(b, std::string::npos);
    EXPECT_EQ(out.substr(out.find('\f', b) - Marks("MSMSMSM").size()), Marks("MSMSMSM") + "\fC" + Marks("MSM") + "\f");
}

// Twenty jobs at once: each holds the counter file from its configuration to
// its end, so each page gets a number of its own.
TEST(OmrE2E, ConcurrentJobsNeverTakeTheSameNumber) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "A\f");
    WriteFile(dir.file("qor.ini"),
              "[GLOBAL]\nOMR_ENABLED=ON\nOMR_TYPE=INSERTER\nOMR_SEQUENCECONTROL=32\nOMR_COLLECTJOBS=ON\n");
    constexpr int kJobs = 20;
    std::vector<int> codes(kJobs, -1);
    std::vector<std::thread> jobs;
    for (int i = 0; i < kJobs; ++i) {
        jobs.emplace_back([&, i] {
            codes[i] = RunQor({"in.prn", "out" + std::to_string(i) + ".prn", "-Cqor.ini", "-D" + dir.path() + "/"},
                              dir.path())
                           .exitCode;
        });
    }
    for (std::thread& t : jobs) t.join();
    std::set<std::string> pages;
    for (int i = 0; i < kJobs; ++i) {
        EXPECT_EQ(codes[i], 0) << i;
        pages.insert(ReadFile(dir.file("out" + std::to_string(i) + ".prn")));
    }
    EXPECT_EQ(pages.size(), static_cast<std::size_t>(kJobs));
    EXPECT_EQ(ReadFile(dir.file("COUNT.OMR")), "20" + std::string(24, ' '));
}

}  // namespace
}  // namespace qor::test
