// Whole jobs with a configured command: the page letters on the first and a
// later page, copies and pages chosen by C, K and Q copies, R pages replayed
// from a macro, added pages, forms from files, the stapling line and the PJL
// frames of ET, EB and EE, the mail-merge file of F, and the programs of the
// next form feed.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string kUel = E + "%-12345X";
// The jobs are plain text pages: the first page's commands stand at the
// start of the job.

struct JobRun {
    int code = -1;
    std::string output;
    std::string log;
    std::string dir;
};

// Runs the job with the configuration in a fresh directory; files are
// written into the working directory (which is also the start-up directory)
// first.
JobRun RunJob(const TempDir& dir, const std::string& job, const std::string& ini,
              const std::vector<std::pair<std::string, std::string>>& files = {}) {
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    for (const auto& [name, text] : files) WriteFile(dir.file("wd/" + name), text);
    const ProcessResult r =
        RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"), "-G50"}, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn")), ReadFile(dir.file("wd/log_file.txt")), dir.path()};
}

JobRun RunJob(const std::string& job, const std::string& ini,
              const std::vector<std::pair<std::string, std::string>>& files = {}) {
    TempDir dir;
    return RunJob(dir, job, ini, files);
}

std::string Ini(const std::string& command, const std::string& more = "") {
    return "[GLOBAL]\nQOR_COMMAND=" + command + "\n" + more;
}

TEST(PageCommandsE2E, EachPageLetterOnTheFirstAndALaterPage) {
    const std::string job = "one\ftwo\f";
    const struct {
        const char* command;
        std::string start;  // after the reset and after each form feed
        std::string end;    // in front of each form feed
    } cases[] = {
        {"C1A4;", E + "&l4A", ""},
        // The filter takes the marker of a negative value.
        {"C1A-4;", E + "&l4A", ""},
        {"C1B1;", E + "&a1G", ""},
        {"C1C2;", E + "&b1M", ""},
        {"C1D1;", E + "&l1O", ""},
        {"C1H2;", E + "&l2H", ""},
        {"C1I4;", E + "&n7WdLabels", ""},
        {"C1J;", E + "&l1T", ""},
        {"C1M3;", E + "&l3G", ""},
        {"C1PL-30;", E + "&l-30U", ""},
        {"C1PS40;", E + "&l40Z", ""},
        {"C1S1;", E + "&l1S", ""},
        {"C1T5;", E + "&l5E", ""},
        {"C1Y;", E + "&lL", ""},  // the filter writes a zero value short
        {"C1O7;", "", E + "&f7y4X"},
        {"C1FN;", "", E + "&aG"},
    };
    for (const auto& c : cases) {
        const JobRun r = RunJob(job, Ini(c.command));
        EXPECT_EQ(r.code, 0);
        const std::string want =
            c.start + "one" + c.end + "\f" + c.start + "two" + c.end + "\f" + c.start;
        EXPECT_EQ(r.output, want) << c.command;
    }
}

TEST(PageCommandsE2E, CopiesAndPagesChooseTheirElements) {
    const std::string job = "one\ftwo\fthree\f";
    const struct {
        const char* command;
        std::string output;
    } cases[] = {
        // Page 2 has its own element; the others take the copy's.
        {"C1:2H3;C1A4;", E + "&l4Aone\f" + E + "&l3Htwo\f" + E + "&l4Athree\f" + E + "&l4A"},
        {"C1:2-3H2;", "one\f" + E + "&l2Htwo\f" + E + "&l2Hthree\f"},
        // Right (odd) and left (even) pages.
        {"C1:RT5;C1:LT9;",
         E + "&l5Eone\f" + E + "&l9Etwo\f" + E + "&l5Ethree\f" + E + "&l9E"},
        // X leaves a page out of the element.
        {"C1A4X2;", E + "&l4Aone\ftwo\f" + E + "&l4Athree\f" + E + "&l4A"},
    };
    for (const auto& c : cases) {
        const JobRun r = RunJob(job, Ini(c.command));
        EXPECT_EQ(r.output, c.output) << c.command;
    }
}

TEST(PageCommandsE2E, KRepeatsTheJobWithEachCopysElementsAndQSendsTheCopyCount) {
    const std::string job = "one page\f";
    {
        const JobRun r = RunJob(job, Ini("K2;C1A4;C2A5;"));
        EXPECT_EQ(r.output,
                  E + "&l4Aone page\f" + E + "&l4A" + E + "&l5Aone page\f" + E + "&l5A");
    }
    {
        const JobRun r = RunJob(job, Ini("Q3;C1A4;"));
        EXPECT_EQ(r.output, E + "&l4A" + E + "&l3Xone page\f" + E + "&l4A");
    }
}

TEST(PageCommandsE2E, RRecordsEachPageAsAMacroAndReplaysIt) {
    const JobRun r = RunJob("one\ftwo\f", Ini("R2;"));
    // Each page: the definition of macro 28309, the page, its end (made
    // permanent), then a call for the first copy and an execution for the
    // last, a form feed between them and after them.
    const std::string end = E + "&f1X" + E + "&t0P" + E + "&f10X";
    const std::string replays = E + "&fs28309y3x1S\f" + E + "&fs28309y2x1S\f";
    EXPECT_EQ(r.output, E + "&f28309yXone" + end + replays + E + "&f28309yXtwo" + end + replays + E + "&f28309yX" + E +
                            "&f1x10X" + kUel);
}

TEST(PageCommandsE2E, AddedPagesComeAfterTheFirstPagesHeadAndBeforeTheJobsEnd) {
    const JobRun r = RunJob("one page\f" + E + "E", Ini("C1A4;EAA3O7FF;EXO8FF;"));
    EXPECT_EQ(r.output, E + "&l4A" + E + "&l3A" + E + "&f7y4X\f" + E + "&l4Aone page\f" + E + "&l4A" + E +
                            "&f8y4X\f" + E + "&l4A" + E + "E");
}

TEST(PageCommandsE2E, AFormFromAFileIsSentAsMacro18758AndCalled) {
    // The forms path is the working directory unless configured; the job's
    // command, and so the name, is upper case.
    const std::string form = E + "&fXFORM" + E + "&f1X";
    const JobRun r = RunJob("one page\f", Ini("C1G\"form.mac\";"), {{"FORM.MAC", form}});
    const std::size_t at = r.output.find(E + "&f18758Y" + form);
    ASSERT_NE(at, std::string::npos) << r.output;
    const std::size_t call = r.output.find(E + "&fs18758Y", at);
    EXPECT_NE(call, std::string::npos);
    EXPECT_LT(call, r.output.find("one page"));
}

TEST(PageCommandsE2E, StaplingLineAndTheProgramsOwnJobOfEt) {
    const std::string table = "[-1]\nVal=-1\nPJL=@PJL SET STAPLE=NONE\n[0]\nVal=0\nPJL=@PJL SET STAPLE=TOPLEFT\n";
    const JobRun r = RunJob("one page\f", Ini("ET;T0;", "ADD_PJL_TOVARIN_COMMENT=OFF\n"), {{"stapling.ini", table}});
    EXPECT_EQ(r.output.rfind(kUel + "@PJL JOB NAME=\"QOR_JOB\"", 0), 0u) << r.output;
    const std::size_t staple = r.output.find("@PJL SET STAPLE=TOPLEFT\n@PJL ENTER LANGUAGE=PCL\n" );
    EXPECT_NE(staple, std::string::npos) << r.output;
    const std::string end = E + "%0A" + kUel + "@PJL EOJ NAME=\"QOR_JOB\"\n" + kUel;
    ASSERT_GT(r.output.size(), end.size());
    EXPECT_EQ(r.output.substr(r.output.size() - end.size()), end);
}

TEST(PageCommandsE2E, EbAndEeFrameTheJobWithTheNumberedMacroFiles) {
    const JobRun r = RunJob("one page\f", Ini("EB4;EE5;", "ADD_PJL_TOVARIN_COMMENT=OFF\n"),
                            {{"4.mac", "BEGIN"}, {"5.mac", "END"}});
    const std::size_t begin = r.output.find(kUel + "@PJL ENTER LANGUAGE=PCL\n" + E + "&tP" + E + "&f4YBEGIN" + E + "&f2X");
    EXPECT_EQ(begin, 0u) << r.output;
    const std::size_t job = r.output.find("one page\f");
    const std::size_t end = r.output.find(E + "&tP" + E + "&f5YEND" + E + "&f2X");
    EXPECT_LT(job, end);
    ASSERT_NE(end, std::string::npos) << r.output;
    EXPECT_EQ(r.output.substr(r.output.size() - 14), E + "&l0H" + kUel);
}

TEST(PageCommandsE2E, FSendsTheOutputIntoTheMailMergeMacroFile) {
    {
        TempDir dir;
        const JobRun r = RunJob(dir, "one\ftwo\f", Ini("F5;"));
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output, "");
        const std::string macro = ReadFile(dir.file("wd/5.mac"));
        EXPECT_EQ(macro.rfind(E + "&f0X" + E + "&fS" + E + "&tP" + E + "&pS" + E + "&bM" + E + "%BIN;" + E + "%A" + E +
                                  "*lRone\ftwo\f",
                              0),
                  0u)
            << macro;
        struct stat st {};
        ASSERT_EQ(::stat(dir.file("wd/5.mac").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
    }
    {
        // A link in its place is not followed: the job goes to its output.
        TempDir dir;
        ::mkdir(dir.file("wd").c_str(), 0700);
        WriteFile(dir.file("elsewhere"), "kept");
        ASSERT_EQ(::symlink(dir.file("elsewhere").c_str(), dir.file("wd/5.mac").c_str()), 0);
        const JobRun r = RunJob(dir, "one\f", Ini("F5;"));
        EXPECT_EQ(ReadFile(dir.file("elsewhere")), "kept");
        EXPECT_NE(r.output.find("one\f"), std::string::npos);
        EXPECT_NE(r.log.find("Mail Merge WorkDir missing or Open failed"), std::string::npos);
    }
}

TEST(PageCommandsE2E, TheProgramsOfTheNextFormFeedRunAtTheFirstFormFeed) {
    TempDir dir;
    const JobRun r = RunJob(dir, "one\ftwo\f", "[GLOBAL]\nCALLATNEXTFORMFEED=echo ff >> " + dir.file("ff.txt") + "\n");
    EXPECT_EQ(r.output, "one\ftwo\f");
    EXPECT_EQ(ReadFile(dir.file("ff.txt")), "ff\n");
}

}  // namespace
}  // namespace qor::test
