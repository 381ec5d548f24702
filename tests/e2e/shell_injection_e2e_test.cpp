// Whole runs with configured programs and hostile jobs: no byte of a job may
// change what a shell runs, at any place of a command line, nested shells
// included. The programs write what they were given into files, compared
// with the cleaned values worked out by hand (each of $ ` \ " ' ; & | < > ( )
// and control bytes from the job becomes '_').
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {

namespace {

const std::string kUel = "\x1b%-12345X";

// Each call writes into a file of its own (calls run newest first).
const std::string kCalls =
    "[GLOBAL]\n"
    "CALL=echo \"user=#USERNAME#\" >> user.txt\n"
    "CALL=echo off=#USERNAME# >> off.txt;OFF\n"
    "CALL=sh -c \"sh -c 'echo nest=#USERNAME#' >> nest.txt\"\n"
    "CALL=echo 'pc=#PCNAME#' >> pc.txt\n"
    "CALL=sh -c \"echo doc=#PRINTDOCNAME# >> doc.txt\"\n"
    "CALL=sh -c 'echo block=#BLOCK3# >> block.txt'\n"
    "CALL=echo plain=#BLOCK3# >> plain.txt\n"
    "CALL=echo \"b1=#BLOCK1#\" 'b2=#BLOCK2#' b4=#BLOCK4# \"b5=#BLOCK5#\" >> more.txt\n";

bool AnyMarker(const std::string& dir) {
    for (const std::string& name : ListDir(dir)) {
        if (name.find("MARKER") != std::string::npos || name == "x.txt") return true;
    }
    return false;
}

}  // namespace

TEST(ShellInjectionE2E, JobValuesReachTheProgramsCleaned) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), kCalls);
    const std::string job =
        kUel + "@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\n"
        "VARIABLE=BLOCK3:a'$(touch MARKER)'\"$(touch MARKER)\";touch MARKER>x.txt\r\n"
        "VARIABLE=BLOCK1:x\"; touch MARKER; echo \"\r\n"
        "VARIABLE=BLOCK2:'; touch MARKER; echo '\r\n"
        "VARIABLE=BLOCK4:\\x60touch MARKER\\x60\r\n"
        "VARIABLE=BLOCK5:\\x5C\"$(touch MARKER)\\x0Atouch MARKER\r\n" +
        kUel + "@PJL JOB\r\n@PJL SET USERNAME=\"$(touch MARKER)\"\r\n"
        "@PJL SET JOBATTR=\"JobAcct2=x';touch MARKER;'\"\r\n@PJL ENTER LANGUAGE=PCL\r\n\x1b" "Ehello\f" + kUel;
    WriteFile(dir.file("in.prn"), job);
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"),
                                    "-P4doc`touch MARKER`|touch MARKER&"},
                                   dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(AnyMarker(dir.path()));
    EXPECT_FALSE(AnyMarker(dir.file("wd")));
    // $(touch MARKER): '$', '(' and ')' replaced, the blank kept.
    EXPECT_EQ(ReadFile(dir.file("user.txt")), "user=__touch MARKER_\n");
    EXPECT_EQ(ReadFile(dir.file("off.txt")), "off=__touch MARKER_\n");
    EXPECT_EQ(ReadFile(dir.file("nest.txt")), "nest=__touch MARKER_\n");
    // The computer name gets two backslashes in front, which go as well.
    EXPECT_EQ(ReadFile(dir.file("pc.txt")), "pc=__x__touch MARKER__\n");
    // The inner shell splits at the blanks; echo joins the words with one.
    EXPECT_EQ(ReadFile(dir.file("doc.txt")), "doc=doc_touch MARKER__touch MARKER_\n");
    const std::string block3 = "a___touch MARKER_____touch MARKER___touch MARKER_x.txt";
    EXPECT_EQ(ReadFile(dir.file("block.txt")), "block=" + block3 + "\n");
    EXPECT_EQ(ReadFile(dir.file("plain.txt")), "plain=" + block3 + "\n");
    EXPECT_EQ(ReadFile(dir.file("more.txt")),
              "b1=x__ touch MARKER_ echo _ b2=__ touch MARKER_ echo _ b4=_touch MARKER_ "
              "b5=____touch MARKER__touch MARKER\n");
}

TEST(ShellInjectionE2E, ACommandTooLongForItsValuesDoesNotRun) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nCALL=echo #L##L##L##L# > long.txt\nCALL=echo ran > ran.txt\n");
    WriteFile(dir.file("in.prn"), kUel + "@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\nVARIABLE=L:" + std::string(200, 'y') +
                                      "\r\n" + kUel + "\x1b" "Ehello\f" + kUel);
    const ProcessResult r =
        RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_FALSE(FileExists(dir.file("long.txt")));
    EXPECT_EQ(ReadFile(dir.file("ran.txt")), "ran\n");
    EXPECT_NE(ReadFile(dir.file("wd/ERROR.LOG")).find("command line too long once its variables are in, not run"),
              std::string::npos);
}

// The fuzz corpus holds hostile jobs (PJL names, job configuration blocks);
// every job of it runs with the calls above and starts nothing of its own.
TEST(ShellInjectionE2E, NoCorpusJobRunsACommandOfItsOwn) {
    const std::string corpus = std::string(QOR_SOURCE_DIR) + "/fuzz/corpus";
    for (const std::string& name : ListDir(corpus)) {
        TempDir dir;
        ::mkdir(dir.file("wd").c_str(), 0700);
        WriteFile(dir.file("qor.ini"), kCalls);
        WriteFile(dir.file("in.prn"), ReadFile(corpus + "/" + name));
        const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"),
                                        "-P4$(touch MARKER)';touch MARKER'"},
                                       dir.path());
        EXPECT_EQ(r.exitCode, 0) << name << ": " << r.err;
        EXPECT_FALSE(AnyMarker(dir.path())) << name;
        EXPECT_FALSE(AnyMarker(dir.file("wd"))) << name;
        EXPECT_TRUE(FileExists(dir.file("user.txt"))) << name;  // the calls did run
    }
}

}  // namespace qor::test
