// Whole runs: the page counts an accounting record carries.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {

TEST(AccountingE2E, ThePageCountIsThatOfTheJobThatEnded) {
    const std::string uel = "\x1B%-12345X";
    const std::string pjlJob = uel + "@PJL JOB\r\n@PJL ENTER LANGUAGE=PCL\r\n";
    const std::string pjlEnd = "\x1B" "E" + uel + "@PJL EOJ\r\n" + uel;
    struct Case {
        const char* what;
        std::string job;
        const char* record;  // #PAGECOUNT#;#PAGEPERCOPYCOUNT#;#ACCTOTALPAGES#
    } cases[] = {
        // The closing UELs set the count back for a job that never comes.
        {"a job in PJL", pjlJob + "\x1B" "Ea\fb\fc\f" + pjlEnd, "3;3;3\n"},
        // Each job of the input starts at page 1; the pages per copy and the
        // total count them all.
        {"two jobs", pjlJob + "a\fb\f" + pjlEnd + pjlJob + "c\fd\fe\f" + pjlEnd, "3;5;5\n"},
        {"no PJL", "a\fb\f", "2;2;2\n"},
        {"no pages", pjlJob + "text" + pjlEnd, "0;0;0\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        ::mkdir(dir.file("wd").c_str(), 0700);
        WriteFile(dir.file("in.prn"), c.job);
        WriteFile(dir.file("qor.ini"),
                  "[GLOBAL]\nACCOUNTING=ON\nACC_FILE=acc.txt\n"
                  "ACC_STOREVALUES=#PAGECOUNT#;#PAGEPERCOPYCOUNT#;#ACCTOTALPAGES#\n");
        ProcessResult r =
            RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << c.what << r.err;
        EXPECT_EQ(ReadFile(dir.file("wd/acc.txt")), c.record) << c.what;
    }
}

// A job whose output could not be written fails (exit code 30): it is not
// booked as printed, and standard error says so.
TEST(AccountingE2E, ALostJobIsNotBooked) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), "a\fb\f");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nACCOUNTING=ON\nACC_FILE=acc.txt\nACC_STOREVALUES=#PAGECOUNT#\n");
    const ProcessResult lost = RunProcess(
        "/bin/sh", {"-c", "exec \"$0\" in.prn STDOUT -D\"$1\" -C\"$2\" >/dev/full", QOR_BINARY, dir.file("wd/"),
                    dir.file("qor.ini")},
        dir.path());
    EXPECT_EQ(lost.exitCode, 30);
    EXPECT_FALSE(FileExists(dir.file("wd/acc.txt")));
    EXPECT_NE(lost.err.find("WARNING: qor: accounting record not written: the job was lost\n"), std::string::npos)
        << lost.err;
    const ProcessResult printed =
        RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
    EXPECT_EQ(printed.exitCode, 0);
    EXPECT_EQ(ReadFile(dir.file("wd/acc.txt")), "2\n");
    EXPECT_EQ(printed.err.find("accounting"), std::string::npos) << printed.err;
}

}  // namespace qor::test
