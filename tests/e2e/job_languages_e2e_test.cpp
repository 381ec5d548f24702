// Whole runs of the built qor over inputs whose jobs differ in language: what
// is not converted passes through unchanged, also when it is a later job of
// the input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/corpus.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string UEL = E + "%-12345X";
const std::string Corpus = CorpusDir();

std::string PclJob(const std::string& text) {
    return UEL + "@PJL JOB NAME=\"first\"\r\n@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + E + "&l0O" + text + "\f" + E +
           "E" + UEL + "@PJL EOJ\r\n";
}

struct JobRun {
    int code;
    std::string output;
};

JobRun FromFile(const std::string& input) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), input);
    const ProcessResult r = RunQor({"in.prn", "out.prn"}, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn"))};
}

JobRun FromStdin(const std::string& input) {
    TempDir dir;
    const ProcessResult r = RunQor({"STDIN", "STDOUT"}, dir.path(), input);
    return {r.exitCode, r.out};
}

bool EndsWith(const std::string& s, const std::string& tail) {
    return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(JobLanguagesE2E, PclXlAloneIsPassedThroughUnchanged) {
    const std::string pxl = ReadFile(Corpus + "gdb-refcard-pxlmono-600.pxl");
    ASSERT_FALSE(pxl.empty());
    for (const JobRun& r : {FromFile(pxl), FromStdin(pxl)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.output == pxl) << r.output.size() << " of " << pxl.size() << " bytes";
    }
}

TEST(JobLanguagesE2E, ALaterPclXlJobIsPassedThroughUnchanged) {
    const std::string pxl = ReadFile(Corpus + "gdb-refcard-pxlmono-600.pxl");
    ASSERT_FALSE(pxl.empty());
    const std::string first = PclJob("Text of the first job");
    // The rest of the input behind the PCL XL job passes as well, a PCL job
    // included: nothing of the input is lost.
    const std::string last = PclJob("Text of the last job");
    const std::string input = first + pxl + last;
    for (const JobRun& r : {FromFile(input), FromStdin(input)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(EndsWith(r.output, pxl + last)) << r.output.size() << " bytes for " << input.size();
        // The first job is converted: its UEL has the program's comment behind it.
        EXPECT_EQ(r.output.compare(0, UEL.size() + 36, UEL + "@PJL COMMENT \"Job processed by qor\"\n"), 0);
        EXPECT_NE(r.output.find("Text of the first job"), std::string::npos);
    }
}

TEST(JobLanguagesE2E, AJobStartingWithPjlGetsItsUel) {
    const std::string job = "@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + "Some text\f";
    for (const JobRun& r : {FromFile(job), FromStdin(job)}) {
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output.substr(0, UEL.size()), UEL);
        EXPECT_TRUE(EndsWith(r.output, "@PJL ENTER LANGUAGE=PCL\r\n" + E + "E" + "Some text\f"));
    }
}

}  // namespace
}  // namespace qor::test
