// Whole jobs with the command language: a command written in the job data is
// found and zeroed, the configured command and the command file, K copies, and
// the verbose messages of S and X kept out of a job written to standard output.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

struct JobRun {
    int code = -1;
    std::string output;
    std::string console;  // standard output of the process when the job goes to a file
    std::string log;
};

JobRun RunJob(const std::string& job, const std::string& ini, const std::vector<std::string>& extra = {},
              const std::string& commandFile = "") {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    if (!commandFile.empty()) WriteFile(dir.file("wd/default.qor"), commandFile);
    std::vector<std::string> args = {"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"), "-G50"};
    args.insert(args.end(), extra.begin(), extra.end());
    const ProcessResult r = RunQor(args, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn")), r.out, ReadFile(dir.file("wd/log_file.txt"))};
}

const std::string kPage = "A page of text\r\n\f";

TEST(CommandLanguageE2E, ACommandInTheDataIsFoundRemovedAndActedOn) {
    const struct {
        std::string job;
        std::string ini;
        std::string output;
        const char* logged;  // "" when no command is to be found
    } cases[] = {
        // K2 in the data: the job, its command zeroed, twice.
        {"<<K2;>>" + kPage, "[GLOBAL]\n", std::string(7, '\0') + kPage + std::string(7, '\0') + kPage,
         "Data stream  parseing: QOR_COMMAND K2; found"},
        // Lower case is no command.
        {"<<k2;>>" + kPage, "[GLOBAL]\n", "<<k2;>>" + kPage, ""},
        // OFF: the data are not scanned.
        {"<<K2;>>" + kPage, "[GLOBAL]\nQOR_SEARCHCOMMANDINDATASTREAM=OFF\n", "<<K2;>>" + kPage, ""},
        // ON takes the first command; ALL every one, the last being the job's.
        {"<<K2;>>" + kPage + "<<K3;>>", "[GLOBAL]\nQOR_SEARCHCOMMANDINDATASTREAM=ON\n",
         std::string(7, '\0') + kPage + "<<K3;>>" + std::string(7, '\0') + kPage + "<<K3;>>", "K2; found"},
        {"<<K2;>>" + kPage + "<<K3;>>", "[GLOBAL]\nQOR_SEARCHCOMMANDINDATASTREAM=ALL\n",
         std::string(7, '\0') + kPage + std::string(7, '\0') + std::string(7, '\0') + kPage + std::string(7, '\0') +
             std::string(7, '\0') + kPage + std::string(7, '\0'),
         "K3; found"},
        // Other start and stop characters.
        {"{{K2;}}" + kPage, "[GLOBAL]\nQOR_CMD_START_CHAR={\nQOR_CMD_STOPP_CHAR=}\n",
         std::string(7, '\0') + kPage + std::string(7, '\0') + kPage, "K2; found"},
        // The command language off: nothing is held or scanned.
        {"<<K2;>>" + kPage, "[GLOBAL]\nQOR=OFF\n", "<<K2;>>" + kPage, ""},
    };
    for (const auto& c : cases) {
        const JobRun r = RunJob(c.job, c.ini);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.output == c.output) << c.ini << "\n" << r.output.size() << " bytes";
        if (*c.logged != '\0') {
            EXPECT_NE(r.log.find(c.logged), std::string::npos) << c.ini;
        } else {
            EXPECT_EQ(r.log.find("QOR_Command used"), std::string::npos) << c.ini;
        }
    }
}

TEST(CommandLanguageE2E, KCopiesFromTheConfigurationAndTheCommandFile) {
    {
        const JobRun r = RunJob(kPage, "[GLOBAL]\nQOR_COMMAND=K3;\n");
        EXPECT_EQ(r.output, kPage + kPage + kPage);
        EXPECT_NE(r.log.find(" QOR_Command used K3;"), std::string::npos);
    }
    {
        const JobRun r = RunJob(kPage, "[GLOBAL]\n", {}, "K2;\r\n");
        EXPECT_EQ(r.output, kPage + kPage) << "the command file in the working directory";
    }
    {
        const JobRun r = RunJob(kPage, "[GLOBAL]\nQOR_COMMAND=K4;\nQOR_SET_COPYFACTOR=2\n");
        EXPECT_EQ(r.output, kPage + kPage) << "the copy factor replaces K";
    }
    {
        const JobRun r = RunJob(kPage, "[GLOBAL]\nQOR_COMMAND=K3;C1I99;\n");
        EXPECT_EQ(r.output, kPage) << "a refused command makes no copies";
        EXPECT_NE(r.log.find("Input Tray not between 1 and 32 C1I99"), std::string::npos);
    }
}

// A copy factor far beyond what the output limit lets through: the copies end
// once the limit is passed instead of running on for hours. Each copy is one
// buffer of 33 bytes (the zeroed command and the page), written while the
// output holds 100 bytes or fewer: four of them.
TEST(CommandLanguageE2E, CopiesEndOnceTheOutputPassesItsLimit) {
    const JobRun r = RunJob("<<K2000000000;>>" + kPage, "[GLOBAL]\nOUTFILE_MAXLEN=100\n");
    EXPECT_EQ(r.code, 0);
    std::string copies;
    for (int i = 0; i < 4; ++i) copies += std::string(16, '\0') + kPage;
    EXPECT_TRUE(r.output == copies) << r.output.size() << " bytes";
    EXPECT_NE(r.log.find("Copies ended: the output passed OUTFILE_MAXLEN with 19999999"), std::string::npos);
}

TEST(CommandLanguageE2E, VerboseMessagesNeverMixWithAJobOnStandardOutput) {
    const std::string job = "ab<<X;C1I33;>>cd\f";
    const std::string message = "Input Tray not between 1 and 32 C1I33\n";
    {
        const JobRun r = RunJob(job, "[GLOBAL]\n");
        EXPECT_EQ(r.output, job) << "the refused command stays in the data";
        EXPECT_NE(r.console.find(message), std::string::npos) << "printed with the job in a file";
    }
    {
        TempDir dir;
        ::mkdir(dir.file("wd").c_str(), 0700);
        WriteFile(dir.file("in.prn"), job);
        WriteFile(dir.file("qor.ini"), "[GLOBAL]\n");
        const ProcessResult r =
            RunQor({"in.prn", "STDOUT", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, job) << "standard output carries the job alone";
        EXPECT_NE(r.err.find(message), std::string::npos);
    }
    {
        const JobRun r = RunJob("ab<<C1I33;>>cd\f", "[GLOBAL]\n");
        EXPECT_EQ(r.console.find("Input Tray"), std::string::npos) << "without S or X nothing is printed";
    }
}

}  // namespace
}  // namespace qor::test
