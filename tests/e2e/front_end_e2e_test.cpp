// Whole jobs through the job front end and the searches: triggers and search
// items found wherever a block border falls, row items, hex conversion,
// KILLJOB and pass-through by a section's key.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

// Each test builds a job and a configuration as strings, has RunJob pass them through a separate
// qor process, and checks what comes back in a JobRun. The output is compared with the whole
// expected job, so lost, doubled or altered bytes show. The log proves that an item was met, which
// the output cannot show where the job passes unchanged.
struct JobRun {
    int code = -1;
    std::string output;
    std::string log;
};

std::string Text(std::size_t n) {
    std::string s;
    // The filler runs from a to t and starts again, so it has no w and never an s followed by e:
    // it cannot itself match triggerword, SEARCHED or straddle.
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + i % 20);
    return s;
}

JobRun RunJob(const std::string& job, const std::string& ini, const std::string& logLevel = "-G50") {
    // Each run has a fresh directory, so a log line of an earlier run cannot satisfy a check.
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    ProcessResult r =
        RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"), logLevel}, dir.path());
    JobRun run;
    run.code = r.exitCode;
    run.output = ReadFile(dir.file("out.prn"));
    run.log = ReadFile(dir.file("wd/log_file.txt"));
    return run;
}

// The first block is read 10 bytes short of 4,096; the items are placed
// across that border and the next one.
TEST(FrontEndE2E, TriggersAndSearchItemsAreFoundAcrossEveryBlockBorder) {
    const std::string ini = "[GLOBAL]\n[T]\nTRIGGER_TEXT=triggerword\n[S]\nSEARCH_BINARY=SEARCHED\n";
    for (std::size_t border : {std::size_t{4086}, std::size_t{8182}}) {
        // At 4075 the 11-letter trigger ends exactly at border 4086, and at 4086 it starts there;
        // the positions between split it at each letter.
        for (std::size_t at = border - 11; at <= border; ++at) {
            const std::string job = Text(at) + "TriggerWord" + Text(30) + "SEARCHED" + Text(5000);
            const JobRun r = RunJob(job, ini);
            ASSERT_EQ(r.code, 0);
            EXPECT_EQ(r.output, job) << at;
            EXPECT_NE(r.log.find("One TriggerItem at pos 2 'TRIGGERWORD' found"), std::string::npos) << at;
            EXPECT_NE(r.log.find("Search_xxx found in 'S' item 'SEARCHED'"), std::string::npos) << at;
        }
    }
}

TEST(FrontEndE2E, ASearchItemStraddlingTheFirstBorderIsFound) {
    const std::string ini = "[GLOBAL]\n[S]\nSEARCH_TEXT=straddle\n";
    // The 8 letters end at the border for 4078 and start on it for 4086.
    for (std::size_t at = 4086 - 8; at <= 4086; ++at) {
        const std::string job = Text(at) + "STRADDLE" + Text(100);
        const JobRun r = RunJob(job, ini);
        EXPECT_EQ(r.output, job) << at;
        EXPECT_NE(r.log.find("Search_xxx found in 'S' item 'STRADDLE'"), std::string::npos) << at;
    }
}

TEST(FrontEndE2E, RowItemsTakeTextIntoAVariableAndVariableNamesAreMet) {
    // In row 2, column 7 counted from 1 is the A of Alice, and 11 characters reach the end of
    // Smith.
    const JobRun r = RunJob("first line\nNAME: Alice Smith\n#MYVAR#\f",
                         "[GLOBAL]\nVARIABLE=MYVAR:x\n[R]\nSEARCH_ROWNO=2,7,0,11,#WHO#\n", "-G100");
    EXPECT_EQ(r.code, 0);
    EXPECT_NE(r.log.find("New variable Content: #WHO# -> 'Alice Smith'"), std::string::npos) << r.log;
    // A variable's name in the data is replaced by its value.
    EXPECT_EQ(r.output, "first line\nNAME: Alice Smith\nx\f");
}

TEST(FrontEndE2E, HexDigitsAfterAConversionItemBecomeBytes) {
    // 41, 42 and 43 become A, B and C; the item and the closing wrapper are dropped.
    const JobRun r = RunJob("text ~X414243] more\f", "[GLOBAL]\nHEXCONVERTION=~X\nHEXWRAPPER=]\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "text ABC more\f");
}

TEST(FrontEndE2E, KillJobWritesNothing) {
    // The literal is split because E would otherwise be read as a further hex digit of the escape.
    const JobRun r = RunJob("\x1b" "E" + Text(9000) + "\f", "[GLOBAL]\nKILLJOB=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "");
    EXPECT_NE(r.log.find("KillJob done"), std::string::npos);
}

TEST(FrontEndE2E, PassThroughBySectionKeyCopiesTheJobUnchanged) {
    const std::string job = "\x1b" "E\x1b&l2A" + Text(6000) + "\f";
    const JobRun r = RunJob(job, "[GLOBAL]\nPASSTHROUGH=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, job);
}

}  // namespace
}  // namespace qor::test
