// Whole jobs through the searches: a replacement wherever the block borders
// fall, against an independent replace of the same bytes; output-search
// additions; and the e-mail addresses a job names, handed to a mailer.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

struct JobRun {
    int code = -1;
    std::string output;
    std::string log;
};

JobRun RunJob(const TempDir& dir, const std::string& job, const std::string& ini,
              std::vector<std::string> extra = {}) {
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    std::vector<std::string> args{"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"), "-G50"};
    args.insert(args.end(), extra.begin(), extra.end());
    ProcessResult r = RunQor(args, dir.path());
    JobRun run;
    run.code = r.exitCode;
    run.output = ReadFile(dir.file("out.prn"));
    run.log = ReadFile(dir.file("wd/log_file.txt"));
    return run;
}

// The expected output by python3's bytes.replace, independent of qor.
std::string PythonReplace(const TempDir& dir, const std::string& job, const std::string& from, const std::string& to) {
    WriteFile(dir.file("py_in.bin"), job);
    WriteFile(dir.file("py.py"), "import sys\n"
                                 "d = open(sys.argv[1], 'rb').read()\n"
                                 "open(sys.argv[2], 'wb').write(d.replace(sys.argv[3].encode(), sys.argv[4].encode()))\n");
    RunProcess("/usr/bin/python3", {dir.file("py.py"), dir.file("py_in.bin"), dir.file("py_out.bin"), from, to});
    return ReadFile(dir.file("py_out.bin"));
}

std::string Filler(std::size_t n, std::size_t seed) {
    std::string s;
    for (std::size_t i = 0; i < n; ++i) s += static_cast<char>('a' + (i * 7 + seed) % 23);
    return s;
}

// The first block is read 10 bytes short of 4,096, the next ones whole: an
// item is put across each border at every offset.
TEST(SearchActionsE2E, ReplacementsAtEveryBlockBorderEqualAPlainReplace) {
    const std::string ini = "[GLOBAL]\n[S]\nSEARCH_BINARY=QXQ\nREPLACE_BINARY=<replaced QXQ>\n";
    for (std::size_t border : {std::size_t{4086}, std::size_t{8182}}) {
        for (std::size_t back = 0; back <= 3; ++back) {
            TempDir dir;
            const std::size_t at = border - back;
            std::string job = Filler(at, back) + "QXQ" + Filler(40, 1) + "QXQQXQ" + Filler(5000, 2) + "QXQ\f";
            job[100] = 'Q';  // a broken start
            job[101] = 'X';
            const JobRun r = RunJob(dir, job, ini);
            ASSERT_EQ(r.code, 0);
            const std::string expected = PythonReplace(dir, job, "QXQ", "<replaced QXQ>");
            ASSERT_GT(expected.size(), job.size());
            EXPECT_TRUE(r.output == expected) << "border " << border << " back " << back << ": " << r.output.size()
                                              << " bytes, expected " << expected.size();
        }
    }
}

// The PRESCRIBE emulation reads a few bytes at a time: a hit in any of its
// small reads, in its commands' texts or in the plain text around them,
// replaces as a replace done beforehand on the job would.
TEST(SearchActionsE2E, ReplacementsInAnEmulationsSmallReadsEqualAPlainReplace) {
    std::string job;
    for (int i = 0; i < 40; ++i)
        job += "plain QXQ text " + std::to_string(i) + " !R! UNIT P; TEXT 'aQXQb" + std::to_string(i) +
               "', L; MOVE 10,QXQ; EXIT; QXQ\r\n";
    job += "\f";
    TempDir dir;
    const std::string replaced = PythonReplace(dir, job, "QXQ", "<r QXQ>");
    ASSERT_GT(replaced.size(), job.size());
    const std::string emulation = "[GLOBAL]\nPRESCRIBE=ON\n";
    const JobRun searched = RunJob(dir, job, emulation + "[S]\nSEARCH_BINARY=QXQ\nREPLACE_BINARY=<r QXQ>\n");
    const JobRun plain = RunJob(dir, replaced, emulation);
    ASSERT_EQ(searched.code, 0);
    ASSERT_EQ(plain.code, 0);
    // The job frame's comment names the time of each run.
    const auto untimed = [](std::string out) {
        const std::size_t at = out.find("@PJL COMMENT \"at ");
        if (at != std::string::npos) out.erase(at, out.find('\n', at) - at);
        return out;
    };
    EXPECT_NE(searched.output.find("<r QXQ>"), std::string::npos);
    EXPECT_TRUE(untimed(searched.output) == untimed(plain.output))
        << searched.output.size() << " bytes, expected " << plain.output.size();
}

TEST(SearchActionsE2E, OutputSearchAddsBehindTheHitOnceWhenAskedTo) {
    TempDir dir;
    const std::string ini = "[GLOBAL]\n[O]\nOUTSEARCH_TEXT=total\nADD_BINARY=[!]\nSEARCH_ONLY_ONCE=ON\n";
    const JobRun r = RunJob(dir, "Total 1 TOTAL 2\f", ini);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "Total[!] 1 TOTAL 2\f");
}

// Addresses between single quotes are collected (duplicates and invalid ones
// left out) and reach the mailer as one argument after -t.
TEST(SearchActionsE2E, AddressesInTheJobAreMailedTo) {
    TempDir dir;
    TempDir stubDir;
    const std::string stub = stubDir.file("mailer");
    WriteFile(stub, "#!/bin/sh\n: > '" + stubDir.file("args.txt") + "'\nfor a in \"$@\"; do printf '%s\\n' \"$a\" >> '" +
                        stubDir.file("args.txt") + "'; done\n");
    ::chmod(stub.c_str(), 0700);
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("wd/eMail.txt"), "Hello");
    const std::string job = "To 'ann@example.com' cc 'no-dot@host' 'bob@mail.example.org' 'Ann@Example.com' "
                            "'-oQ@x.com' 'two@at@x.com' 'ann@example.com'\f";
    const JobRun r = RunJob(dir, job, "[GLOBAL]\nENABLE_EMAIL=ON\n", {"-M" + stub});
    EXPECT_EQ(r.code, 0);
    const std::vector<std::string> args = Lines(ReadFile(stubDir.file("args.txt")));
    ASSERT_GE(args.size(), 3u) << r.log;
    EXPECT_EQ(args[1], "-t");
    EXPECT_EQ(args[2], "ann@example.com,bob@mail.example.org");
}

// A hit queues texts for the next form feeds; the job's private sequences
// make one due each, and the page commands put it before or after the form
// feed. Without such a sequence the texts stay queued.
TEST(SearchActionsE2E, TextsQueuedForTheNextFormFeedsGoWhereTheJobMadeThemDue) {
    const std::string ini =
        "[GLOBAL]\n[S]\nSEARCH_BINARY=MARK\nINSERTBEFORENEXTFORMFEED=<before>\nINSERTAFTERNEXTFORMFEED=<after>\n";
    const std::string e = "\x1b";
    {
        TempDir dir;
        const JobRun r = RunJob(dir, "one MARK" + e + ")s-984Z text" + e + ")s-994Z\ftwo\f", ini);
        EXPECT_EQ(r.code, 0);
        EXPECT_EQ(r.output, "one MARK text<before>\f<after>two\f");
    }
    {
        TempDir dir;
        const JobRun r = RunJob(dir, "one MARK text\ftwo\f", ini);
        EXPECT_EQ(r.output, "one MARK text\ftwo\f");
    }
}

}  // namespace
}  // namespace qor::test
