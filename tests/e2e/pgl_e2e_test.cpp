// Printronix PGL jobs through the built qor with PRINTRONIXEMULATION_PGL=ON:
// text and command lines, forms with dynamic data and copies, forms kept on
// disk, logos, lines and boxes, barcodes that read back, page handling, and
// form files that never reach outside the working directory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

struct Job {
    TempDir dir;
    std::string ini = "[GLOBAL]\nPRINTRONIXEMULATION_PGL=ON\n";

    std::string Run(const std::string& job) {
        WriteFile(dir.file("in.prn"), job);
        WriteFile(dir.file("qor.ini"), ini);
        const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        return ReadFile(dir.file("out.prn"));
    }
};

TEST(PglE2E, TextPassesAndDensitySelectsThePitch) {
    Job j;
    EXPECT_EQ(j.Run("Hello\n^DENSITY;12\nWorld\n^DENSITY;11\n"), "Hello\n" + E + "(sp12HWorld\n");
    // A line holding two commands is split before the second; NORMAL skips
    // the rest of its input line instead.
    EXPECT_EQ(j.Run("^DENSITY;12^DENSITY;15\n^NORMAL^DENSITY;10\nq"), E + "(sp12H" + E + "(sp15Hq");
}

// An unknown command passes as text; with blanks trimmed from it the reader
// gives up, and what follows is no longer converted.
TEST(PglE2E, UnknownCommands) {
    Job j;
    EXPECT_EQ(j.Run("a\n^FOO\n^DENSITY;12\n"), "a\n^FOO\n" + E + "(sp12H");
    EXPECT_EQ(j.Run("a\n^FOO \n^DENSITY;12\n"), "a\n^FOO \n^DENSITY;12\n");
    // A comment is dropped with its line end.
    EXPECT_EQ(j.Run("^/ note\nb"), "b");
}

TEST(PglE2E, PrInitGoesAheadOfTheOutput) {
    Job j;
    j.ini += "[PRINTRONIX]\nPR_INIT=\\x1BE\n";
    EXPECT_EQ(j.Run("ab" + E + "Ecd"), E + "Eab" + E + "E" + E + "Ecd");
}

TEST(PglE2E, LinesAndBoxesInTheCharScale) {
    Job j;
    const std::string out = j.Run("^SCALE;CHAR\n^HORZ\n^2;10;5;15\n^STOP\n^BOX\n^1;2;2;10;20\n^STOP\n");
    EXPECT_EQ(out, E + "&a360h1200V" + E + "*c720.0h14.4vP" + E + "&a144h240V" + E + "*c1296.0h7.2vP" + E +
                       "&a144h1200V" + E + "*cP" + E + "&a144h240V" + E + "*c960.0v7.2hP" + E + "&a1440h240V" + E +
                       "*cP");
}

// A form of length 66 (660 decipoints at six lines per inch) executed twice
// below two lines of text, with the text field's dynamic data.
TEST(PglE2E, FormExecutedWithDynamicDataAndCopies) {
    Job j;
    const std::string form = "^CREATE;F1;66\nSCALE;CHAR\nALPHA\nAF1;10;2;3;1;1\nSTOP\nEND\n";
    const std::string out = j.Run("x\ny\n" + form + "^EXECUTE;F1;2\n^AF1;*Smith*\n^NORMAL\nz\n");
    const std::string field = E + "*c28D" + E + "(12U" + E + "(s0p0b0s4099T" + E + "*c6F" + E + "&a216h240V";
    const std::string label = E + "%1BSP1;SA;FN28;AD1,405;DI,1,0;AD2,0,3,10;SI0.215,0.309;DT\x03;LBSmith\x03;SP1;TR1;" + E + "%1A";
    const std::string frame = E + "&fS" + E + "&ahV" + E + "*c10000x20000Y" + E + "*cT" + E + "&f1S";
    // The filter writes "&l120z0U" as "&l120zU" and "*c0T" as "*cT".
    const std::string expected = "x\ny\n" + E + "&l120zU\n" + E + "&ahV" + E + "&a+0H" + field + frame + label + E +
                                 "&l660zU\n" + E + "&ahV" + E + "&a+0H" + field + label + E + "&lzU" + E + "&ah1320Vz\n";
    EXPECT_EQ(out, expected);
}

TEST(PglE2E, FormKeptOnDiskServesASecondJob) {
    Job j;
    j.Run("^CREATE;F2;DISK\nSCALE;CHAR\nHORZ\n2;10;5;15\nSTOP\nEND\n");
    EXPECT_EQ(ReadFile(j.dir.file("F2")), "SCALE;CHAR\nHORZ\n2;10;5;15\nSTOP\nEND\n");
    const std::string out = j.Run("^EXECUTE;F2;DISK\n^NORMAL\n");
    EXPECT_EQ(out, E + "&a+0H" + E + "&a360h1200V" + E + "*c720.0h14.4vP" + E + "&lzU" + E + "&ah1080V");  // the filter writes 1080.00 as 1080
    // Deleted from disk the form is gone for the next job; the stored one stays
    // for the rest of this job.
    j.Run("^DELETE FORM;F2;DISK\n");
    EXPECT_FALSE(FileExists(j.dir.file("F2")));
}

TEST(PglE2E, LogoIsWrittenAsRasterRows) {
    Job j;
    const std::string out = j.Run("^LOGO;L1;5;5\n3;1-8;17\nEND\n^LOGO\n^10;20;L1\n^STOP\nq");
    // The filter writes 100.0 as 100 and the compression mode 0 as "*bM".
    EXPECT_EQ(out, E + "&a240.0h100V" + E + "*r1A" + E + "*bM" + E + "*b2Y" + E + "*b3W" + std::string("\xff\x00\x80", 3) +
                       E + "*rCq");
}

TEST(PglE2E, Code39BarcodeReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    Job j;
    const std::string out = j.Run(E + "E^SCALE;CHAR\n^BARCODE\n^C3/9;X1;H5;10;20\n^\\PGL-39\\\n^STOP\n\f");
    TempDir dir;
    const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"));
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols.front().text, "PGL-39");
    ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols.front().text, "PGL-39");
}

TEST(PglE2E, Code128FromDynamicDataReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    Job j;
    const std::string form = "^CREATE;B1\nBARCODE\nC128;X2;BF1;20;5;5\nSTOP\nEND\n";
    const std::string out = j.Run(E + "E" + form + "^EXECUTE;B1\n^BF1;'AB-128'\n^NORMAL\n\f");
    TempDir dir;
    const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"));
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output << out;
    EXPECT_EQ(read.zxing.symbols.front().text, "AB-128");
}

TEST(PglE2E, FormFeeds) {
    Job j;
    // At the read position a form feed ejects the page; inside text it passes.
    EXPECT_EQ(j.Run("^DENSITY;12\n\fa\fb"), E + "(sp12H" + E + "&l0huZa\fb");
    j.ini += "[PRINTRONIX]\nPR_FORMFEED_MODE=ON\n";
    EXPECT_EQ(j.Run("^DENSITY;12\n\fa"), E + "(sp12H\f" + E + "&luZa");
    EXPECT_EQ(j.Run("^PAPER;ROTATE 90\n"), E + "&l1O");
}

// A form without a length below existing output is replayed once with its
// output dropped, to measure it; the real execution is placed with that height.
TEST(PglE2E, FormWithoutLengthIsMeasuredByADryRun) {
    Job j;
    const std::string out =
        j.Run("x\n^CREATE;F3\nSCALE;CHAR\nHORZ\n2;10;5;15\nSTOP\nEND\n^EXECUTE;F3\n^NORMAL\n");
    // The filter writes "&l0z0U" as "&l0zU".
    EXPECT_EQ(out, "x\n" + E + "&l0zU\n" + E + "&ahV" + E + "&a+0H" + E + "&a360h1200V" + E + "*c720.0h14.4vP" + E +
                       "&lzU" + E + "&ah1200V");
}

// Three copies of a form of 660 decipoints on pages of 1,000: each copy
// after the first starts a new page.
TEST(PglE2E, CopiesThatDoNotFitStartNewPages) {
    Job j;
    j.ini += "[PRINTRONIX]\nPR_PAGEYSIZE=1000\n";
    const std::string out = j.Run("^SCALE;CHAR\n^CREATE;F1;66\nHORZ\n2;1;1;2\nSTOP\nEND\n^EXECUTE;F1;3\n^NORMAL\n");
    const std::string line = E + "&a72h120V" + E + "*c72.0h14.4vP";
    const std::string eject = E + "&l0h0uZ";  // "&l0h0u0Z" as the filter writes it
    EXPECT_EQ(out, E + "&a+0H" + line + eject + E + "&a+0H" + line + eject + E + "&a+0H" + line);
}

// A form that deletes itself while further copies wait: the copies still
// replay its lines, which live as long as an execution needs them.
TEST(PglE2E, FormDeletedWhileCopiesArePending) {
    Job j;
    const std::string out =
        j.Run("^SCALE;CHAR\n^CREATE;F1\nHORZ\n2;1;1;2\nSTOP\nDELETE FORM;F1\nEND\n^EXECUTE;F1;2\n^NORMAL\n^EXECUTE;F1\n");
    const std::string line = E + "&a72h120V" + E + "*c72.0h14.4vP";
    // The first copy ends where it began (its lines reach one line down), so
    // the second starts a new page.
    EXPECT_EQ(out, E + "&a+0H" + line + E + "&l0h0uZ" + E + "&a+0H" + line);
}

// With PR_FORMFEED_MODE a form feed while a form waits for its data prints
// the form with the data so far and executes it again for the data behind.
TEST(PglE2E, FormFeedWhileAFormWaits) {
    Job j;
    j.ini += "[PRINTRONIX]\nPR_FORMFEED_MODE=ON\n";
    const std::string form = "^CREATE;F1\nSCALE;CHAR\nALPHA\nAF1;10;1;1;0;0\nSTOP\nEND\n";
    const std::string out = j.Run(form + "^EXECUTE;F1\n^AF1;*first*\n\f^AF1;*second*\n^NORMAL\n");
    const std::size_t first = out.find("LBfirst\x03");
    const std::size_t second = out.find("LBsecond\x03");
    ASSERT_NE(first, std::string::npos) << out;
    ASSERT_NE(second, std::string::npos) << out;
    EXPECT_LT(first, second);
}

// A form file made by other means, without END and with its element left
// open: the replay ends at the end of its data.
TEST(PglE2E, FormFileWithoutEndEndsWithItsData) {
    Job j;
    WriteFile(j.dir.file("F9"), "SCALE;CHAR\nHORZ\n2;10;5;15");
    EXPECT_EQ(j.Run("^EXECUTE;F9;DISK\n^DENSITY;12\nq"),
              E + "&a+0H" + E + "&a360h1200V" + E + "*c720.0h14.4vP" + E + "(sp12Hq");
    // An empty file loads nothing.
    WriteFile(j.dir.file("F8"), "");
    EXPECT_EQ(j.Run("^EXECUTE;F8;DISK\n^DENSITY;12\n"), E + "(sp12H");
}

// Form and logo names come from the job: none of them reaches a file
// outside the working directory, and no link is followed.
TEST(PglE2E, FormFilesStayInsideTheWorkingDirectory) {
    TempDir outside;
    WriteFile(outside.file("x"), "keep");
    Job j;
    const std::string rel = "../" + outside.path().substr(outside.path().rfind('/') + 1) + "/x";
    j.Run("^DELETE FORM;" + rel + ";DISK\n^DELETE FORM;../x;DISK\n");
    EXPECT_EQ(ReadFile(outside.file("x")), "keep");
    j.Run("^CREATE;../y;DISK\nHORZ\nSTOP\nEND\n^LOGO;../z;1;1;DISK\nEND\n");
    EXPECT_FALSE(FileExists(j.dir.file("../y")));
    EXPECT_FALSE(FileExists(j.dir.file("../z")));
    // A form file that is a link to a file outside is not read.
    WriteFile(outside.file("form"), "SCALE;CHAR\nHORZ\n2;10;5;15\nSTOP\nEND\n");
    ASSERT_EQ(::symlink(outside.file("form").c_str(), j.dir.file("LNK").c_str()), 0);
    EXPECT_EQ(j.Run("^EXECUTE;LNK;DISK\n^NORMAL\nq"), "q");
    // Writing through a link is refused as well.
    ASSERT_EQ(::symlink(outside.file("w").c_str(), j.dir.file("W").c_str()), 0);
    j.Run("^CREATE;W;DISK\nHORZ\nSTOP\nEND\n");
    EXPECT_FALSE(FileExists(outside.file("w")));
}

// A form or logo never takes the name of a file qor keeps for itself in the
// working directory: the log, ERROR.LOG, the counters, the FRPO settings, the
// variables file and the locks. The name is refused with an error line, the
// file stays as it was, and the job goes on.
TEST(PglE2E, FormsNeverTakeTheNamesOfQorsOwnFiles) {
    Job j;
    j.ini += "VARIABLE_FILE=" + j.dir.file("vars.txt") + "\nJOBCOUNTER=" + j.dir.file("jobs.cnt") + "\n";
    // (A logo's name has at most 14 characters.)
    const char* kept[] = {"COUNT.OMR", "LP.omr", "LP.omr_2", "frpofile.var", "frpofile_L.var", "x.var.lock",
                          "vars.txt"};
    for (const char* name : kept) WriteFile(j.dir.file(name), "keep");
    const char* own[] = {"log_file.txt", "ERROR.LOG", "COUNT.OMR", "LP.omr", "LP.omr_2", "frpofile.var",
                         "frpofile_L.var", "x.var.lock", "vars.txt", "jobs.cnt"};
    for (const char* name : own) {
        const std::string n = name;
        EXPECT_EQ(j.Run("^DELETE FORM;" + n + ";DISK\n^CREATE;" + n + ";DISK\nHORZ\nSTOP\nEND\n^DELETE LOGO;" + n +
                        ";DISK\n^LOGO;" + n + ";1;1;DISK\nEND\nafter\n"),
                  "after\n")
            << name;
        EXPECT_NE(ReadFile(j.dir.file("log_file.txt")).find("PGL form or logo name refused: " + n), std::string::npos)
            << name;
    }
    for (const char* name : kept) EXPECT_EQ(ReadFile(j.dir.file(name)), "keep") << name;
    EXPECT_NE(ReadFile(j.dir.file("ERROR.LOG")).find("PGL form or logo name refused: jobs.cnt"), std::string::npos);
    EXPECT_EQ(ReadFile(j.dir.file("jobs.cnt")).substr(0, 2), std::string("10", 2)) << "counted by ten jobs, no form";
}

}  // namespace
}  // namespace qor::test
