// Whole runs of the built qor: exit codes, console bytes, files made.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {

namespace {
const std::string kBanner = "\n\nVersion 10.01 from 08.05.2014 15:30:23\n\n\n";
}

TEST(StartupE2E, ExitCodesAndMessages) {
    // A failure that ends the job before it starts is an "ERROR: qor:" line
    // on standard error (where a print queue logs it), whatever the output.
    TempDir dir;
    WriteFile(dir.file("in.prn"), "data");
    struct Case {
        std::vector<std::string> args;
        int code;
        std::string out;
        std::string err;
    } cases[] = {
        {{}, 3, "NO INPUT FILE GIVEN\n" + kBanner, ""},
        {{"in.prn", "out.prn", "-V"}, 0, kBanner, ""},
        {{"in.prn", "out.prn", "-v", "-x"}, 0, kBanner, ""},
        {{"missing.prn", "out.prn"}, 2, kBanner,
         "ERROR: qor: Could not open input file missing.prn: No such file or directory\n"},
        {{"missing.prn", "STDOUT"}, 2, "",
         "ERROR: qor: Could not open input file missing.prn: No such file or directory\n" + kBanner},
        {{"in.prn", "no/such/dir/out.prn"}, 23, "",
         "ERROR: qor: output file no/such/dir/out.prn cannot be opened: No such file or directory\n"},
        {{"in.prn", "out.prn", "-D" + std::string(236, 'd')}, 4711 % 256, "",
         "ERROR: qor: -d parameter too long: 236 characters, at most 235 (exit code 103)\n"},
        {{"in.prn", "STDOUT", "-D" + std::string(236, 'd')}, 4711 % 256, "",
         "ERROR: qor: -d parameter too long: 236 characters, at most 235 (exit code 103)\n"},
        {{"in.prn", "out.prn", "-x", "-Qx", "-P0"}, 0, "Invalid switch -x\n", ""},
        {{"in.prn", "out.prn"}, 0, "", ""},
    };
    for (const auto& c : cases) {
        ProcessResult r = RunQor(c.args, dir.path());
        const std::string what = c.args.empty() ? "" : c.args[0] + " " + c.args.back();
        EXPECT_EQ(r.exitCode, c.code) << what;
        EXPECT_EQ(r.out, c.out) << what;
        EXPECT_EQ(r.err, c.err) << what;
    }
}

TEST(StartupE2E, AnInputThatCannotBeOpenedLeavesTheOutputAlone) {
    // The job cannot start: an output file from before keeps its bytes, and
    // none is made where there was none.
    TempDir dir;
    ::mkdir(dir.file("a-directory").c_str(), 0700);
    WriteFile(dir.file("unreadable.prn"), "data");
    ::chmod(dir.file("unreadable.prn").c_str(), 0);
    std::vector<std::string> inputs = {"missing.prn", "a-directory"};
    // The superuser reads any file.
    if (::geteuid() != 0) inputs.push_back("unreadable.prn");
    for (const std::string& input : inputs) {
        WriteFile(dir.file("out.prn"), "the output of an earlier job");
        ProcessResult r = RunQor({input, "out.prn"}, dir.path());
        EXPECT_EQ(r.exitCode, 2) << input;
        EXPECT_EQ(r.out, kBanner) << input;
        EXPECT_EQ(r.err.rfind("ERROR: qor: Could not open input file " + input + ": ", 0), 0u) << r.err;
        EXPECT_EQ(ReadFile(dir.file("out.prn")), "the output of an earlier job") << input;
        ::unlink(dir.file("out.prn").c_str());
        EXPECT_EQ(RunQor({input, "out.prn"}, dir.path()).exitCode, 2) << input;
        EXPECT_FALSE(FileExists(dir.file("out.prn"))) << input;
    }
}

TEST(StartupE2E, OnlyAnInputNameWritesParsePrn) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "data");
    ProcessResult r = RunQor({"in.prn", "-Dwd"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_TRUE(FileExists(dir.file("PARSE.PRN")));
    EXPECT_FALSE(FileExists(dir.file("wd")));
}

TEST(StartupE2E, ConsoleMessagesStayOutOfAJobOnStandardOutput) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "data");
    ProcessResult r = RunQor({"in.prn", "STDOUT", "-x"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.err, "Invalid switch -x\n");
    EXPECT_EQ(r.out.find("Invalid"), std::string::npos);
}

TEST(StartupE2E, LogStartsOnlyWithWorkingDirectoryFirst) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "data");
    ProcessResult r = RunQor({"in.prn", "out.prn", "-G50", "-D" + dir.path()}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_FALSE(FileExists(dir.file("log_file.txt")));

    r = RunQor({"in.prn", "out.prn", "-D" + dir.path(), "-Q3named.log", "-G50"}, dir.path());
    EXPECT_EQ(r.exitCode, 0);
    const std::string log = ReadFile(dir.file("named.log"));
    // The first lines: the command line, the version, the directory, the start.
    const std::string args = "in.prn,out.prn,-D" + dir.path() + ",-Q3named.log,-G50,";
    std::vector<std::string> expected = {"Command Line Arguments:", args, "Software Version 10.01  LogMode 50",
                                         "WorkingDir " + dir.path() + "/", "Start Time"};
    std::size_t pos = 0;
    for (const auto& line : expected) {
        std::size_t at = log.find("  " + line + "\n", pos);
        ASSERT_NE(at, std::string::npos) << line << "\n" << log;
        pos = at;
    }
    EXPECT_NE(log.find("  Stop Time\n"), std::string::npos);
    // Everything the cycle took was given back.
    EXPECT_EQ(log.find("TotalNeededHeap At End"), std::string::npos);
}

// Without a log level only errors are logged; each also goes to ERROR.LOG in
// the -D directory, or in the current directory when WKDIR alone sets the
// working directory. Reverse printing to standard output is such an error.
TEST(StartupE2E, ErrorsGoToTheLogAndToErrorLogOfTheStartUpDirectory) {
    const std::string error = "Reverse printing not supported in STDOUT mode";
    struct Case {
        const char* what;
        bool dSwitch;
        bool wkdir;
        const char* logIn;       // directory of log_file.txt
        const char* errorLogIn;  // directory of ERROR.LOG
    } cases[] = {
        {"-D", true, false, "d", "d"},
        {"-D and WKDIR", true, true, "w", "d"},
        {"WKDIR only", false, true, "w", "run"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir root;
        for (const char* sub : {"run", "d", "w"}) ASSERT_EQ(::mkdir(root.file(sub).c_str(), 0700), 0);
        std::string ini = "[GLOBAL]\nREVERSE_PRINTING=ON\n";
        if (c.wkdir) ini += "WKDIR=" + root.file("w/") + "\n";
        WriteFile(root.file("qor.ini"), ini);
        std::vector<std::string> args = {"STDIN", "STDOUT", "-C" + root.file("qor.ini")};
        if (c.dSwitch) args.push_back("-D" + root.file("d"));
        const ProcessResult r = RunQor(args, root.file("run"), "\x1b" "E" "page\f");
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_EQ(r.out, "\x1b" "E" "page\f");

        const std::string log = ReadFile(root.file(std::string(c.logIn) + "/log_file.txt"));
        EXPECT_NE(log.find("  " + error + "\n"), std::string::npos) << log;
        EXPECT_EQ(log.find("Start Time"), std::string::npos) << log;
        const std::string errorLog = ReadFile(root.file(std::string(c.errorLogIn) + "/ERROR.LOG"));
        EXPECT_NE(errorLog.find("  " + error + "  OutFile:STDOUT  Queue: NULL  Time:."), std::string::npos)
            << errorLog;
        std::size_t errorLogs = 0;
        for (const char* sub : {"run", "d", "w"}) errorLogs += FileExists(root.file(std::string(sub) + "/ERROR.LOG"));
        EXPECT_EQ(errorLogs, 1u);
    }
}

TEST(StartupE2E, StandardInputCopyIsRemoved) {
    TempDir dir;
    ProcessResult r = RunQor({"stdin", "out.prn", "-D" + dir.path(), "-Q8"}, dir.path(), "some job bytes");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(ListDir(dir.path()), std::vector<std::string>{"out.prn"});
}

// The tear-down ends every emulation once: PRESCRIBE ahead of the command
// language's exit (not again after the Init chain that exit runs), Epson,
// Philips, VGL and PGL inside it, PPDS and the COBRA box at the end while
// switched on.
TEST(StartupE2E, EachEmulationEndsOncePerCycle) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "data");
    WriteFile(dir.file("q.ini"),
              "[GLOBAL]\nLOG_MODE=100\nPRESCRIBE=ON\nPPDS_ENABLE=ON\nCOBRABOX_EMULATION=ON\n");
    const ProcessResult r =
        RunQor({"in.prn", "out.prn", "-D" + dir.path(), "-C" + dir.file("q.ini")}, dir.path());
    ASSERT_EQ(r.exitCode, 0);
    const std::string log = ReadFile(dir.file("log_file.txt"));
    std::vector<std::size_t> at;
    for (const char* line : {"ExitKYO\n", "QOR_Exit()\n", "ExitEpson\n", "Exit Philips\n", "Exit Printronix_VGL\n",
                             "Exit Printronix_PGL\n"}) {
        const std::size_t first = log.find(line);
        ASSERT_NE(first, std::string::npos) << line;
        EXPECT_EQ(log.find(line, first + 1), std::string::npos) << line << " logged twice";
        at.push_back(first);
    }
    for (std::size_t i = 1; i < at.size(); ++i) EXPECT_LT(at[i - 1], at[i]) << "order at " << i;
    // PPDS ends itself at the end of its input, ahead of the tear-down, and
    // is then off, so the tear-down does not end it again.
    const std::size_t ppds = log.find("ExitPPDS\n");
    ASSERT_NE(ppds, std::string::npos);
    EXPECT_EQ(log.find("ExitPPDS\n", ppds + 1), std::string::npos) << "ExitPPDS logged twice";
    EXPECT_LT(ppds, at[0]);
    // The COBRA box reader also ends itself at the end of its input and keeps
    // its switch, so the tear-down ends it once more, last.
    const std::size_t cobra = log.rfind("ExitCOBRA\n");
    ASSERT_NE(cobra, std::string::npos);
    EXPECT_LT(at.back(), cobra);
}

}  // namespace qor::test
