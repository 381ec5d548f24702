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

// The configuration, when not empty, is written into the run's directory and
// given with -C.
std::vector<std::string> Arguments(const TempDir& dir, std::vector<std::string> args, const std::string& ini) {
    if (ini.empty()) return args;
    WriteFile(dir.file("qor.ini"), ini);
    args.push_back("-C" + dir.file("qor.ini"));
    return args;
}

JobRun FromFile(const std::string& input, const std::string& ini = "") {
    TempDir dir;
    WriteFile(dir.file("in.prn"), input);
    const ProcessResult r = RunQor(Arguments(dir, {"in.prn", "out.prn"}, ini), dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn"))};
}

JobRun FromStdin(const std::string& input, const std::string& ini = "") {
    TempDir dir;
    const ProcessResult r = RunQor(Arguments(dir, {"STDIN", "STDOUT"}, ini), dir.path(), input);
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

// A later job is converted only when its language code is 3 or below: a
// switch to a language the test does not know (5), converted when it begins
// the input, and a PDF job (14) while PDF jobs that begin the input are
// converted, pass unchanged from their UEL on. Converted, the UEL would get
// the program's comment lines, ESC & l 0 O would lose its zero and the
// private command ESC ) s -995 Z would be taken out.
TEST(JobLanguagesE2E, ALaterJobAboveCode3IsPassedThroughUnchanged) {
    const std::string pcl = E + "&l0O" + E + ")s-995ZText of the later job\f" + E + "E";
    const struct {
        const char* what;
        std::string later;
        std::string ini;
    } cases[] = {
        {"an unknown language", UEL + "@PJL ENTER LANGUAGE=PCLX\r\n" + E + "E" + pcl + UEL, ""},
        {"PDF", UEL + "%PDF-1.4\n" + pcl + "\n%%EOF\n" + UEL, "[GLOBAL]\nPARSE_PDF_TIFF=ON\n"},
    };
    const std::string first = PclJob("Text of the first job");
    for (const auto& c : cases) {
        const std::string input = first + c.later;
        for (const JobRun& r : {FromFile(input, c.ini), FromStdin(input, c.ini)}) {
            EXPECT_EQ(r.code, 0) << c.what;
            EXPECT_TRUE(EndsWith(r.output, c.later))
                << c.what << ": " << r.output.size() << " bytes for " << input.size();
            // The first job is converted.
            EXPECT_EQ(r.output.compare(0, UEL.size() + 36, UEL + "@PJL COMMENT \"Job processed by qor\"\n"), 0)
                << c.what;
            EXPECT_NE(r.output.find(E + "&lOText of the first job"), std::string::npos) << c.what;
        }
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

// A configuration block opened by the free escape character is recognised
// by the language test but is no block the block reader takes: its bytes are
// converted as job data, and the run ends (it once read the block forever).
TEST(JobLanguagesE2E, ABlockOpenedByTheFreeEscapeCharacterIsJobData) {
    const std::string job = "~%-12345X@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\nVARIABLE=USERNAME:x\r\nText\f";
    for (const char* ini : {"[GLOBAL]\nFREE_ESCAPE=ON\nFREE_ESCAPE_CHAR=~\n",
                            "[GLOBAL]\nFREE_ESCAPE=ON\nFREE_ESCAPE_CHAR=~\nPCLPRECISEMODE=ON\n"}) {
        for (const JobRun& r : {FromFile(job, ini), FromStdin(job, ini)}) {
            EXPECT_EQ(r.code, 0) << ini;
            EXPECT_NE(r.output.find("[GLOBAL]\r\nVARIABLE=USERNAME:x\r\nText\f"), std::string::npos) << ini << r.output;
        }
    }
}

}  // namespace
}  // namespace qor::test
