// What one job may log, through the built qor: a job of nothing but unknown
// escape sequences makes an error line of each, but the place that writes
// them writes its first lines and then their count, and the job's lines in
// the log file and ERROR.LOG together stay within 1 MB, also when tracing.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Unknown sequences (ESC & z # Q, # from 1 to 99) up to the size; their
// number in count.
std::string UnknownSequences(std::size_t size, std::size_t& count) {
    std::string job;
    count = 0;
    while (job.size() < size) job += "\x1b&z" + std::to_string(count++ % 99 + 1) + "Q";
    return job;
}

TEST(JobLogE2E, AJobOfUnknownSequencesLogsWithinItsBounds) {
    TempDir dir;
    std::size_t sequences = 0;
    const std::string job = UnknownSequences(1000000, sequences);
    WriteFile(dir.file("in.prn"), job);
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.path() + "/"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_TRUE(ReadFile(dir.file("out.prn")) == job) << "the sequences pass as they are";
    const std::string log = ReadFile(dir.file("log_file.txt"));
    const std::string errors = ReadFile(dir.file("ERROR.LOG"));
    EXPECT_LE(log.size() + errors.size(), 1024u * 1024u);
    const std::string left = "LOG info: " + std::to_string(sequences - 100) + " more lines of the message of pcl/";
    for (const std::string* file : {&log, &errors}) {
        EXPECT_EQ(Count(*file, "Unknown ESC-Seq"), 100u);
        EXPECT_EQ(Count(*file, left), 1u) << file->substr(file->size() > 300 ? file->size() - 300 : 0);
    }

    // Tracing writes every line of a message, up to the job's 1 MB.
    TempDir traced;
    WriteFile(traced.file("in.prn"), UnknownSequences(100000, sequences));
    const ProcessResult t = RunQor({"in.prn", "out.prn", "-D" + traced.path() + "/", "-G100"}, traced.path());
    ASSERT_EQ(t.exitCode, 0) << t.err;
    const std::string tracedLog = ReadFile(traced.file("log_file.txt"));
    EXPECT_LE(tracedLog.size() + ReadFile(traced.file("ERROR.LOG")).size(), 1024u * 1024u);
    EXPECT_GT(Count(tracedLog, "Unknown ESC-Seq"), 100u);
    EXPECT_EQ(Count(tracedLog, "LOG info: this job has logged 1 MB"), 1u);
}

// The trace lines of every cycle's set-up and tear-down are written where
// their level is logged, and only there.
TEST(JobLogE2E, TheCycleTraceLinesAreWrittenWhereTheirLevelIsLogged) {
    struct Case {
        const char* mode;
        bool at100;
        bool at101;
    } cases[] = {{"-G101", true, true}, {"-G100", true, false}, {"-G99", false, false}};
    for (const Case& c : cases) {
        TempDir dir;
        WriteFile(dir.file("in.prn"), "text\f");
        WriteFile(dir.file("q.ini"), "[GLOBAL]\nX=1\n");
        const ProcessResult r =
            RunQor({"in.prn", "out.prn", "-D" + dir.path() + "/", "-C" + dir.file("q.ini"), c.mode}, dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string log = ReadFile(dir.file("log_file.txt"));
        const std::string at100[] = {"  InitCommandValues(1)\n", "  InitCommandValues(0)\n", "  ExitConverter(1)\n",
                                     "  ReadKeysFromINIFile(" + dir.file("q.ini") + ", GLOBAL, Mode ",
                                     "  CheckForEvenOddPages Flag Even: 0 Odd: 0 PCount "};
        for (const std::string& line : at100)
            EXPECT_EQ(log.find(line) != std::string::npos, c.at100) << c.mode << ": " << line;
        EXPECT_EQ(log.find("  EraseCommandsStartSearchTrigger deleted 0\n") != std::string::npos, c.at101) << c.mode;
    }
}

}  // namespace
}  // namespace qor::test
