// Whole runs: debug copies, archives and configured external programs.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {

namespace {
// The literal is split after the escape because E is a hex digit: written together, it would be
// read as part of the hex number instead of as the letter that follows ESC.
const std::string kJob = "\x1b" "E" "page one\f" "page two\f" "\x1b" "E";
}

// The first run, with -O, must leave both copies; the second, with -Oo, only that of the output.
TEST(PortsProgramsE2E, DebugCopiesHoldTheInputAndTheOutput) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), kJob);
    ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-O"}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.file("wd/in_data.prn")), kJob);
    // Two empty strings would compare equal, so the output must be shown to hold something before
    // the copy is compared with it.
    EXPECT_FALSE(ReadFile(dir.file("out.prn")).empty());
    EXPECT_EQ(ReadFile(dir.file("wd/out_data.prn")), ReadFile(dir.file("out.prn")));

    // -Oo makes the output copy only; without a working directory there is none.
    TempDir other;
    ::mkdir(other.file("wd").c_str(), 0700);
    // A fresh directory, because in_data.prn from the first run would make the check for its
    // absence fail.
    WriteFile(other.file("in.prn"), kJob);
    r = RunQor({"in.prn", "out.prn", "-D" + other.file("wd/"), "-Oo"}, other.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(FileExists(other.file("wd/in_data.prn")));
    EXPECT_TRUE(FileExists(other.file("wd/out_data.prn")));
}

TEST(PortsProgramsE2E, ConfiguredProgramsArchivesAndQuoting) {
    TempDir dir;
    const std::string wd = dir.file("wd/");
    ::mkdir(wd.c_str(), 0700);
    ::mkdir(dir.file("arch").c_str(), 0700);
    WriteFile(dir.file("in.prn"), kJob);
    // Writes its argument count and arguments, one a line.
    WriteFile(dir.file("args.sh"), "printf '%s\\n' \"$#\" \"$@\" > \"$OUT\"\n");
    // Both CALL lines have to take effect: the first fills args.txt, the second appends to
    // order.txt. Since the startup program appends to order.txt too, that file records the order
    // in which the two ran.
    WriteFile(dir.file("qor.ini"),
              "[GLOBAL]\n"
              "OUTARCHIVEDIR=" + dir.file("arch") + ";#USERNAME#.prn\n"
              "ARCHIVEFILENAMEWITHOUTDATE=ON\n"
              "CALLATSTARTUP=echo start >> " + dir.file("order.txt") + "\n"
              "CALL=OUT=" + dir.file("args.txt") + " sh " + dir.file("args.sh") + " #USERNAME#\n"
              "CALL=echo end >> " + dir.file("order.txt") + "\n");
    // The value holds a blank and a command substitution. A shell that expanded it would create
    // FILE, and one that split it would pass more than one argument.
    const std::string user = "x$(touch " + dir.file("FILE") + ")";
    ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + wd, "-C" + dir.file("qor.ini"), "-P3" + user}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.file("order.txt")), "start\nend\n");
    // The count of 1 shows that the blank did not split the name, and the second line that its
    // text arrived unexpanded.
    EXPECT_EQ(ReadFile(dir.file("args.txt")), "1\n" + user + "\n");
    EXPECT_FALSE(FileExists(dir.file("FILE")));
    // The user name named the archive; its slashes did not make a path of it.
    const std::vector<std::string> archives = ListDir(dir.file("arch"));
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_EQ(ReadFile(dir.file("arch/" + archives[0])), ReadFile(dir.file("out.prn")));
}

TEST(PortsProgramsE2E, AProgramWritesNothingIntoAJobOnStandardOutput) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nCALLATSTARTUP=echo started\nCALL=echo ended\n");
    ProcessResult file = RunQor({"in.prn", "out.prn", "-C" + dir.file("qor.ini")}, dir.path());
    // The variable hides the namespace only as a plain name. In front of :: the compiler looks up
    // namespaces, types and templates alone, so std::string::npos below still compiles.
    ProcessResult std = RunQor({"in.prn", "STDOUT", "-C" + dir.file("qor.ini")}, dir.path());
    ASSERT_EQ(file.exitCode, 0) << file.err;
    ASSERT_EQ(std.exitCode, 0) << std.err;
    EXPECT_FALSE(std.out.empty());
    // The run into a file is the reference: a program's text mixed into standard output would make
    // the two differ.
    EXPECT_EQ(std.out, ReadFile(dir.file("out.prn")));
    EXPECT_NE(std.err.find("started\n"), std::string::npos) << std.err;
    EXPECT_NE(std.err.find("ended\n"), std::string::npos) << std.err;
}

}  // namespace qor::test

namespace qor::test {

// Output of many write buffers, written in long runs: the output file, the
// archive and the debug copy all get every byte in order.
TEST(PortsProgramsE2E, LargeOutputReachesEveryDestinationWhole) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    ::mkdir(dir.file("arch").c_str(), 0700);
    std::string job;
    for (int page = 0; page < 6; ++page) {
        for (int line = 0; line < 1500; ++line) job += "page " + std::to_string(page) + " line " + std::to_string(line) + " of the report\r\n";
        // The 100 bytes of data must match the count in the command. Each page has its own letter,
        // A to F, so a lost or swapped block shows up in the comparison.
        job += "\x1B*b100W" + std::string(100, static_cast<char>('A' + page)) + "\f";
    }
    // Each page comes to 46,998 bytes, so the six make 281,988.
    ASSERT_GT(job.size(), 200000u);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nOUTARCHIVEDIR=" + dir.file("arch") + "\nARCHIVEFILENAMEWITHOUTDATE=ON\n");
    ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-Oo", "-C" + dir.file("qor.ini")}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // Comparing inside EXPECT_TRUE keeps a failure from printing both strings in full.
    EXPECT_TRUE(ReadFile(dir.file("out.prn")) == job);
    EXPECT_TRUE(ReadFile(dir.file("wd/out_data.prn")) == job);
    const std::vector<std::string> archives = ListDir(dir.file("arch"));
    ASSERT_EQ(archives.size(), 1u);
    EXPECT_TRUE(ReadFile(dir.file("arch/" + archives[0])) == job);
}

// With COMPRESSION the output file or standard output carries the coded
// stream, which qor reads back as the job; the archive and the debug copy hold
// the plain job alone, without the coder's closing bytes.
TEST(PortsProgramsE2E, WithCompressionTheCopiesHoldThePlainJob) {
    for (const bool toStdout : {false, true}) {
        TempDir dir;
        ::mkdir(dir.file("wd").c_str(), 0700);
        ::mkdir(dir.file("arch").c_str(), 0700);
        WriteFile(dir.file("in.prn"), kJob);
        WriteFile(dir.file("qor.ini"), "[GLOBAL]\nCOMPRESSION=ON\nOUTARCHIVEDIR=" + dir.file("arch") +
                                           "\nARCHIVEFILENAMEWITHOUTDATE=ON\n");
        // This run has no configuration, so its output is the uncoded reference for the decoded
        // stream, the debug copy and the archive.
        const ProcessResult plain = RunQor({"in.prn", "STDOUT"}, dir.path());
        const ProcessResult r = RunQor(
            {"in.prn", toStdout ? "STDOUT" : "out.prn", "-D" + dir.file("wd/"), "-Oo", "-C" + dir.file("qor.ini")},
            dir.path());
        ASSERT_EQ(r.exitCode, 0) << r.err;
        const std::string coded = toStdout ? r.out : ReadFile(dir.file("out.prn"));
        EXPECT_EQ(coded.substr(0, 5), "TSECD") << toStdout;
        WriteFile(dir.file("coded.prn"), coded);
        // Reading back also runs without the configuration; with COMPRESSION=ON the result would
        // be coded again and could not equal the plain output.
        EXPECT_EQ(RunQor({"coded.prn", "STDOUT"}, dir.path()).out, plain.out) << toStdout;
        EXPECT_EQ(ReadFile(dir.file("wd/out_data.prn")), plain.out) << toStdout;
        const std::vector<std::string> archives = ListDir(dir.file("arch"));
        ASSERT_EQ(archives.size(), 1u) << toStdout;
        EXPECT_EQ(ReadFile(dir.file("arch/" + archives[0])), plain.out) << toStdout;
    }
}

}  // namespace qor::test
