#include "base/log.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "config/log_mode.h"
#include "config/variables.h"
#include "support/fixed_clock.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {
// 13:45:07 plus 123 milliseconds, in the local time zone.
WallTime FixedTime() { return test::LocalTime(2026, 12, 12, 13, 45, 7, 123); }
}  // namespace

TEST(Log, NothingWithoutWorkingDirectory) {
    StateRecords records;
    DebugInLogFile("error", 10);
    SetNewLogMode("50");
    EXPECT_EQ(BaseCommands().LogMode, -1);
}

TEST(Log, LevelsFollowTheMode) {
    struct Case { int mode; bool level10, level50, level100; } cases[] = {
        {-1, true, false, false}, {50, true, true, false}, {100, true, true, true}, {-2, false, false, false}};
    for (const auto& c : cases) {
        StateRecords records;
        records.UseWorkingDirectory();
        BaseCommands().LogMode = c.mode;
        DebugInLogFile("at-ten", 10);
        DebugInLogFile("at-fifty", 50);
        DebugInLogFile("at-hundred", 100);
        const std::string log = records.Log();
        EXPECT_EQ(log.find("at-ten") != std::string::npos, c.level10) << c.mode;
        EXPECT_EQ(log.find("at-fifty") != std::string::npos, c.level50) << c.mode;
        EXPECT_EQ(log.find("at-hundred") != std::string::npos, c.level100) << c.mode;
    }
}

// A caller leaves a line unformatted only where the line would have done
// nothing: a short line at a level neither written nor echoed.
TEST(Log, IdleLinesAreShortAndUnseen) {
    struct Case { int mode; std::uint8_t stopAtEnd; int level; std::size_t longest; bool idle; } cases[] = {
        {-1, 0, 101, 254, true},   {-1, 0, 101, 255, false},  // a longer one becomes an error line
        {101, 0, 101, 10, false},  {-1, 0, 10, 10, false},    {-1, 1, 50, 10, false},  // echoed
        {-1, 1, 51, 10, true},     {-2, 0, 101, 300, true},   {50, 0, 100, 10, true}};
    for (const auto& c : cases) {
        StateRecords records;
        records.UseWorkingDirectory();
        BaseCommands().LogMode = c.mode;
        BaseCommands().STOPPRGEND = c.stopAtEnd;
        EXPECT_EQ(LogLineIdle(c.level, c.longest), c.idle) << c.mode << " " << c.level << " " << c.longest;
    }
    StateRecords records;
    EXPECT_TRUE(LogLineIdle(10, 10)) << "no working directory: no log";
    records.UseWorkingDirectory();
    BaseCommands().LogMode = 101;
    BaseCommands().LogFileName.clear();
    EXPECT_TRUE(LogLineIdle(101, 10)) << "an unnamed log is named, in mode -1";
    EXPECT_EQ(BaseCommands().LogMode, -1);
    EXPECT_EQ(std::string(BaseCommands().LogFileName.c_str()), "log_file.txt");
}

TEST(Log, LineFormatAndTimeStamp) {
    StateRecords records;
    records.UseWorkingDirectory();
    SetClock(FixedTime);
    DebugInLogFile(std::string(239, 'a'), 10);
    DebugInLogFile(std::string(240, 'b'), 10);
    EXPECT_EQ(records.Log(), "13:45:07:0123  " + std::string(239, 'a') + "\n" + std::string(240, 'b') + "\n");
}

TEST(Log, LongTextBecomesAnError) {
    StateRecords records;
    records.UseWorkingDirectory();
    BaseCommands().LogMode = -1;
    std::string text(300, 'x');
    text.replace(0, 5, "start");
    DebugInLogFile(text, 100);
    const std::string expect = "LOG info: Logtext > MAX_STRING_LEN start" + std::string(45, 'x');
    EXPECT_NE(records.Log().find("  " + expect + "\n"), std::string::npos);
    EXPECT_NE(records.ErrorLog().find(expect), std::string::npos);
}

TEST(Log, ErrorLogLineNamesOutputPrinterAndTime) {
    StateRecords records;
    records.UseWorkingDirectory();
    SetClock(FixedTime);
    BaseCommands().OutputFileName = "out.prn";
    DebugInLogFile("first", 10);
    AddChangeVariable(0, "#PRINTERNAME#", "lp1", 5, 0);
    DebugInLogFile("second", 10);
    std::time_t t = FixedTime().seconds;
    char c[64];
    ctime_r(&t, c);
    std::string ct(c);
    ct.pop_back();
    EXPECT_EQ(records.ErrorLog(), "13:45:07:0123  first  OutFile:out.prn  Queue: NULL  Time:." + ct + "\n" +
                                      "13:45:07:0123  second  OutFile:out.prn  Queue: lp1  Time:." + ct + "\n");
}

TEST(Log, EchoWithStopAtEnd) {
    StateRecords records;
    records.UseWorkingDirectory();
    BaseCommands().STOPPRGEND = 1;
    testing::internal::CaptureStdout();
    DebugInLogFile("shown", 50);
    DebugInLogFile("hidden", 51);
    BaseCommands().LogMode = -2;
    DebugInLogFile("silent", 10);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "shown\n");
}

TEST(Log, NewModeStartsTheFileAfresh) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    test::WriteFile(dir.file("log_file.txt"), "old line\n");
    BaseCommands().CommandLineArguments = "in,out,";
    SetNewLogMode("60");
    EXPECT_EQ(BaseCommands().LogMode, 60);
    const std::string log = records.Log();
    EXPECT_EQ(log.find("old line"), std::string::npos);
    EXPECT_NE(log.find("  Command Line Arguments:\n"), std::string::npos);
    EXPECT_NE(log.find("  in,out,\n"), std::string::npos);
    EXPECT_NE(log.find("WorkingDir " + dir.path() + "/\n"), std::string::npos);
    char last[255];
    GetVariable("#VAR_LASTLOGFILENAME#", last, sizeof last);
    EXPECT_EQ(std::string(last), dir.file("log_file.txt"));
    // A change between modes of 0 or more appends.
    SetNewLogMode("70");
    EXPECT_NE(records.Log().find("  Command Line Arguments:\n"), std::string::npos);
}

namespace {
std::size_t OpenDescriptors() {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) ++n;
    return n;
}
}  // namespace

// The file stays open from line to line, and a reader still finds every line
// complete after each; the end of the cycle closes it.
TEST(Log, LinesAreCompleteWhileTheFileStaysOpen) {
    const std::size_t before = OpenDescriptors();
    {
        StateRecords records;
        records.UseWorkingDirectory();
        BaseCommands().LogMode = 100;
        std::string expect;
        for (int i = 0; i < 50; ++i) {
            const std::string text = "line " + std::to_string(i);
            DebugInLogFile(text, 100);
            const std::string log = records.Log();
            ASSERT_GE(log.size(), text.size() + 1) << i;
            EXPECT_EQ(log.substr(log.size() - text.size() - 3), "  " + text + "\n") << i;
            EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), i + 1) << i;
        }
        EXPECT_EQ(OpenDescriptors(), before + 1);
    }
    EXPECT_EQ(OpenDescriptors(), before);
}

// A new log name, a new working directory and a new start of the file each
// send the next line where it belongs.
TEST(Log, TheOpenFileFollowsItsNameAndDirectory) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    BaseCommands().LogMode = 100;
    DebugInLogFile("first", 100);
    BaseCommands().LogFileName = "other.txt";
    DebugInLogFile("second", 100);
    EXPECT_NE(records.Log().find("  first\n"), std::string::npos);
    EXPECT_EQ(records.Log().find("second"), std::string::npos);
    EXPECT_NE(test::ReadFile(dir.file("other.txt")).find("  second\n"), std::string::npos);

    test::TempDir elsewhere;
    WorkingDirectory = (elsewhere.path() + "/").c_str();
    DebugInLogFile("third", 100);
    EXPECT_NE(test::ReadFile(elsewhere.file("other.txt")).find("  third\n"), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir.file("other.txt")).find("third"), std::string::npos);

    // The mode going from below 0 to 0 or more empties the file; the lines
    // after it start at its beginning.
    BaseCommands().LogMode = -1;
    SetNewLogMode("100");
    DebugInLogFile("fourth", 100);
    const std::string log = test::ReadFile(elsewhere.file("other.txt"));
    EXPECT_EQ(log.find("third"), std::string::npos);
    EXPECT_NE(log.find("  fourth\n"), std::string::npos);
    WorkingDirectory = (dir.path() + "/").c_str();
}

// The log's path is the working directory and the name, or the name alone
// when it holds a directory; ERROR.LOG lies in the start-up directory when
// no variable names another. A path past 254 characters is cut there.
TEST(Log, ThePathsOfTheLogsAndTheirCut) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    InitWorkingDirectory = (dir.path() + "/").c_str();
    EXPECT_EQ(LogFilePath(), dir.file("log_file.txt"));
    EXPECT_EQ(ErrorLogFilePath(), dir.file("ERROR.LOG"));
    BaseCommands().LogFileName = "/elsewhere/other.txt";
    EXPECT_EQ(LogFilePath(), "/elsewhere/other.txt");

    BaseCommands().LogFileName = "log_file.txt";
    const std::string deep = "/" + std::string(250, 'd') + "/";
    WorkingDirectory = deep.c_str();
    InitWorkingDirectory = deep.c_str();
    EXPECT_EQ(LogFilePath(), (deep + "log_file.txt").substr(0, 254));
    EXPECT_EQ(ErrorLogFilePath(), (deep + "ERROR.LOG").substr(0, 254));
    const std::string fits = "/" + std::string(243, 'f') + "/";  // 254 characters with ERROR.LOG
    InitWorkingDirectory = fits.c_str();
    EXPECT_EQ(ErrorLogFilePath(), fits + "ERROR.LOG");
    WorkingDirectory = (dir.path() + "/").c_str();
}

// The time text of each second is made once; a new second makes a new one.
TEST(Log, TheTimeTextFollowsTheClock) {
    StateRecords records;
    SetClock(FixedTime);
    char first[64] = {};
    AddTimeToString(first, sizeof first, 0, 1);
    SetClock([] { return test::LocalTime(2026, 12, 12, 13, 45, 8, 5); });
    char second[64] = {};
    AddTimeToString(second, sizeof second, 0, 1);
    EXPECT_EQ(std::string(first), "13:45:07:0123");
    EXPECT_EQ(std::string(second), "13:45:08:0005");
}

TEST(Log, TimeTexts) {
    StateRecords records;
    SetClock(FixedTime);
    std::time_t t = FixedTime().seconds;
    char c[64];
    ctime_r(&t, c);
    std::string ct(c);
    ct.pop_back();
    std::string dotted = ct;
    for (char& ch : dotted)
        if (ch == ':') ch = '.';
    struct Case { std::uint8_t dots, clockOnly; std::string expect; } cases[] = {
        {0, 0, "x." + ct}, {0, 1, "x13:45:07:0123"}, {1, 0, "x." + dotted}, {1, 1, "x" + dotted}};
    for (const auto& cs : cases) {
        char buf[100] = "x";
        AddTimeToString(buf, sizeof buf, cs.dots, cs.clockOnly);
        EXPECT_EQ(std::string(buf), cs.expect) << int(cs.dots) << int(cs.clockOnly);
    }
}

}  // namespace qor

namespace qor {

namespace {
std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}
void FromOnePlace(const std::string& text, std::int32_t level) { DebugInLogFile(text, level); }
void FromAnotherPlace(const std::string& text, std::int32_t level) { LogF(level, "%s", text.c_str()); }
}  // namespace

// One place in the code writes its first lines, whatever they hold; the
// rest are counted, and the job's end writes the count. Asked-for tracing
// (level 100 and above) writes them all.
TEST(Log, EachMessageWritesItsFirstLinesAndTheCountOfTheRest) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    BaseCommands().LogMode = 50;
    for (int i = 0; i < 250; ++i) FromOnePlace("one " + std::to_string(i), 10);
    for (int i = 0; i < 120; ++i) FromAnotherPlace("other " + std::to_string(i), 50);
    FinishJobLog();
    const std::string log = records.Log();
    EXPECT_EQ(Count(log, "  one "), kLinesOfOneMessage);
    EXPECT_NE(log.find("  one 99\n"), std::string::npos);
    EXPECT_EQ(log.find("  one 100\n"), std::string::npos);
    EXPECT_EQ(Count(log, "  other "), kLinesOfOneMessage);
    EXPECT_NE(log.find("LOG info: 150 more lines of the message of "), std::string::npos) << log.substr(log.size() - 400);
    EXPECT_NE(log.find("LOG info: 20 more lines of the message of "), std::string::npos);
    // An error's count goes to ERROR.LOG as well, as its lines did.
    const std::string errors = test::ReadFile(dir.file("ERROR.LOG"));
    EXPECT_EQ(Count(errors, "  one "), kLinesOfOneMessage);
    EXPECT_EQ(Count(errors, "LOG info: 150 more lines"), 1u);
    EXPECT_EQ(errors.find("more lines of the message of log_test.cpp"), std::string::npos)
        << "a level-50 message's count is no error";

    // The next job begins afresh; tracing writes every line.
    test::WriteFile(dir.file("log_file.txt"), "");
    BaseCommands().LogMode = 100;
    for (int i = 0; i < 250; ++i) FromOnePlace("traced " + std::to_string(i), 100);
    FinishJobLog();
    EXPECT_EQ(Count(records.Log(), "  traced "), 250u);
    EXPECT_EQ(records.Log().find("more lines"), std::string::npos);
}

// A job logs at most 1 MB over the log file and ERROR.LOG together, also when
// tracing lifts the bound of each message; a line says that the rest is left
// out.
TEST(Log, AJobLogsAtMostOneMegabyte) {
    for (const int mode : {-1, 100}) {
        StateRecords records;
        const auto& dir = records.UseWorkingDirectory();
        BaseCommands().LogMode = mode;
        const std::string text(200, 'e');
        for (int i = 0; i < 5000; ++i) {
            DebugInLogFile(text, 10);
            LogF(10, "%s %d", text.c_str(), i);
        }
        FinishJobLog();
        const std::string log = records.Log();
        const std::string errors = test::ReadFile(dir.file("ERROR.LOG"));
        EXPECT_LE(log.size() + errors.size(), kJobLogBytes) << mode;
        if (mode == 100) {
            EXPECT_EQ(Count(log, "LOG info: this job has logged 1 MB"), 1u);
            EXPECT_GT(log.size() + errors.size(), kJobLogBytes - 20000) << "up to the bound";
        } else {
            EXPECT_EQ(Count(log, "LOG info: 4900 more lines of the message"), 2u);
        }
    }
}

// ERROR.LOG, which every job writes, stays open for the job and takes each
// line with one write at its end (O_APPEND): lines another process appended
// meanwhile stay whole. A new name opens the new file.
TEST(Log, ErrorLogStaysOpenAndAppends) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    DebugInLogFile("first", 10);
    const int other = ::open(dir.file("ERROR.LOG").c_str(), O_WRONLY | O_APPEND);
    ASSERT_GE(other, 0);
    ASSERT_EQ(::write(other, "other job\n", 10), 10);
    ::close(other);
    DebugInLogFile("second", 10);
    const std::vector<std::string> lines = test::Lines(test::ReadFile(dir.file("ERROR.LOG")));
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find("  first  OutFile:"), std::string::npos);
    EXPECT_EQ(lines[1], "other job");
    EXPECT_NE(lines[2].find("  second  OutFile:"), std::string::npos);

    test::TempDir elsewhere;
    InitWorkingDirectory = (elsewhere.path() + "/").c_str();
    DebugInLogFile("third", 10);
    EXPECT_NE(test::ReadFile(elsewhere.file("ERROR.LOG")).find("  third  "), std::string::npos);
    EXPECT_EQ(test::ReadFile(dir.file("ERROR.LOG")).find("third"), std::string::npos);
    InitWorkingDirectory = (dir.path() + "/").c_str();
}

}  // namespace qor
