// Whole runs in which something goes wrong that the job's exit code alone
// does not tell: a print queue logs the lines of standard error that begin
// with "ERROR:" or "WARNING:", so each such failure gives one there, whatever
// the output is, while the job and the exit code stay as they were.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string kJob = E + "E" + "Text\f";

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The job converted to standard output or into out.prn, as the case asks.
struct Conversion {
    ProcessResult result;
    std::string output;
};

Conversion Convert(TempDir& dir, const std::vector<std::string>& args, bool toStdout) {
    ::unlink(dir.file("out.prn").c_str());
    std::vector<std::string> all = {"in.prn", toStdout ? "STDOUT" : "out.prn"};
    all.insert(all.end(), args.begin(), args.end());
    Conversion r{RunQor(all, dir.path()), ""};
    r.output = toStdout ? r.result.out : ReadFile(dir.file("out.prn"));
    return r;
}

// The job's output without further switches, into a file and on standard output.
struct PlainOutputs {
    std::string file;
    std::string standardOutput;
};

PlainOutputs Plain(TempDir& dir) {
    return {Convert(dir, {}, false).output, Convert(dir, {}, true).output};
}

// Converts with the switches into a file and to standard output: the exit
// code stays 0, the job comes out as without them, standard error holds the
// line once and standard output (with a file as output) no such line.
void ExpectTheJobAsBeforeAndTheLineOnce(TempDir& dir, const PlainOutputs& plain,
                                        const std::vector<std::string>& args, const std::string& line) {
    for (bool toStdout : {false, true}) {
        const Conversion r = Convert(dir, args, toStdout);
        EXPECT_EQ(r.result.exitCode, 0) << args[0];
        EXPECT_TRUE(r.output == (toStdout ? plain.standardOutput : plain.file))
            << args[0] << ", job on standard output: " << toStdout;
        EXPECT_EQ(Count(r.result.err, line), 1u) << line << r.result.err;
        if (!toStdout) {
            EXPECT_EQ(r.result.out.find("qor:"), std::string::npos) << r.result.out;
        }
    }
}

// A file or directory given to qor that it cannot use, and the reason the
// line gives.
struct Unusable {
    std::string path;
    std::string reason;
};

TEST(OperatorMessagesE2E, AConfigurationFileThatCannotBeUsedIsAWarning) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    ::mkdir(dir.file("conf.d").c_str(), 0700);
    // Larger than a configuration may be (16 MiB), without holding its bytes.
    const int fd = ::open(dir.file("huge.ini").c_str(), O_WRONLY | O_CREAT, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 17 * 1024 * 1024), 0);
    ::close(fd);
    WriteFile(dir.file("locked.ini"), "[GLOBAL]\n");
    ::chmod(dir.file("locked.ini").c_str(), 0);
    std::vector<Unusable> cases = {
        {dir.file("missing.ini"), "cannot be read: No such file or directory"},
        {dir.file("conf.d"), "cannot be read: Is a directory"},
        {dir.file("huge.ini"), "is larger than 16777216 bytes and is not read"},
    };
    // The superuser reads any file.
    if (::geteuid() != 0) cases.push_back({dir.file("locked.ini"), "cannot be read: Permission denied"});
    const PlainOutputs plain = Plain(dir);
    for (const Unusable& c : cases) {
        ExpectTheJobAsBeforeAndTheLineOnce(
            dir, plain, {"-C" + c.path},
            "WARNING: qor: configuration file " + c.path + " " + c.reason + "; the job runs without it\n");
    }
}

TEST(OperatorMessagesE2E, AWorkingDirectoryThatCannotBeUsedIsAWarning) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    WriteFile(dir.file("a-file"), "");
    ::mkdir(dir.file("read-only").c_str(), 0500);
    std::vector<Unusable> cases = {
        {dir.file("missing/"), "No such file or directory"},
        {dir.file("a-file/"), "Not a directory"},
    };
    if (::geteuid() != 0) cases.push_back({dir.file("read-only/"), "Permission denied"});
    const PlainOutputs plain = Plain(dir);
    for (const Unusable& c : cases) {
        ExpectTheJobAsBeforeAndTheLineOnce(dir, plain, {"-D" + c.path, "-G50"},
                                           "WARNING: qor: working directory -D" + c.path +
                                               " cannot be used: " + c.reason + "; nothing is logged\n");
    }
    // One that can be used says nothing.
    EXPECT_EQ(Convert(dir, {"-D" + dir.path() + "/"}, false).result.err.find("WARNING"), std::string::npos);
}

TEST(OperatorMessagesE2E, ASwitchWithASpaceBeforeItsValueIsAWarning) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    const PlainOutputs plain = Plain(dir);
    struct Case {
        std::vector<std::string> args;
        std::string line;
    } cases[] = {
        {{"-C", "qor.ini"},
         "WARNING: qor: switch -C has no value: the argument after it, \"qor.ini\", is ignored (write the value "
         "right after the switch: -Cqor.ini)\n"},
        {{"-D", "spool/"},
         "WARNING: qor: switch -D has no value: the argument after it, \"spool/\", is ignored (write the value "
         "right after the switch: -Dspool/)\n"},
        {{"-P3", "alice"},
         "WARNING: qor: switch -P3 has no value: the argument after it, \"alice\", is ignored (write the value "
         "right after the switch: -P3alice)\n"},
    };
    for (const Case& c : cases) ExpectTheJobAsBeforeAndTheLineOnce(dir, plain, c.args, c.line);
    // Written together, or a switch that takes no value before a plain
    // argument, says nothing.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{"-P3alice"}, std::vector<std::string>{"-P7", "extra"}}) {
        EXPECT_EQ(Convert(dir, args, false).result.err.find("WARNING"), std::string::npos) << args[0];
    }
}

TEST(OperatorMessagesE2E, AnOutputThatCannotBeOpenedOrWrittenIsAnError) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), std::string(100000, 'x'));
    const ProcessResult unopened = RunQor({"in.prn", "no/such/dir/out.prn"}, dir.path());
    EXPECT_EQ(unopened.exitCode, 23);
    EXPECT_EQ(unopened.out, "");
    EXPECT_EQ(unopened.err, "ERROR: qor: output file no/such/dir/out.prn cannot be opened: No such file or directory\n");

    // A file that may not grow beyond 4 KiB (as on a full disk), and standard
    // output on a device that is always full.
    const ProcessResult file = RunProcess(
        "/bin/sh", {"-c", "trap '' XFSZ; ulimit -f 8; exec \"$0\" in.prn out.prn", QOR_BINARY}, dir.path());
    EXPECT_EQ(file.exitCode, 30);
    EXPECT_EQ(Count(file.err, "ERROR: qor: job output to out.prn failed: write of "), 1u) << file.err;
    EXPECT_NE(file.err.find("(File too large); the job fails (exit code 30)\n"), std::string::npos) << file.err;
    const ProcessResult full =
        RunProcess("/bin/sh", {"-c", "exec \"$0\" in.prn STDOUT >/dev/full", QOR_BINARY}, dir.path());
    EXPECT_EQ(full.exitCode, 30);
    EXPECT_EQ(Count(full.err, "ERROR: qor: job output to STDOUT failed: write of "), 1u) << full.err;
    EXPECT_NE(full.err.find("(No space left on device); the job fails (exit code 30)\n"), std::string::npos)
        << full.err;
}

TEST(OperatorMessagesE2E, ConfigurationLinesTheReaderPassesOverAreLoggedWithFileAndLine) {
    // A header without its ']', a line that is no key, and a switch that is
    // neither ON nor OFF, each logged once (ERROR.LOG and the console) with
    // the file and its line, although the file is scanned many times and the
    // section holding the switch is read twice. Comment lines move the later
    // mistakes past the reader's first buffer of 1,024 bytes. A conversion
    // table read through the same reader has rules of its own: its entries
    // may begin with '['.
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    WriteFile(dir.file("table.ini"), "[GLOBAL]\nCC_ENABLEVALUE=88\n[Convertion Table]\n[=\\xC4\n");
    std::string padding;
    for (int i = 0; i < 40; ++i) padding += "; a comment line of the configuration\n";
    const std::string ini = dir.file("qor.ini");
    WriteFile(ini,
              "[GLOBAL]\n"                                          // 1
              "BARCODES=OF\n"                                       // 2
              "CHARCONVERTIONFILE=" + dir.file("table.ini") + "\n"  // 3
              "[lp7\n"                                              // 4
              "ACTIVATESECTION=SHARED\n"                            // 5
              "[alice]\n"                                           // 6
              "ACTIVATESECTION=SHARED\n"                            // 7
              + padding +                                           // 8 to 47
              "[SHARED]\n"                                          // 48
              "FREE_ESCAPE=1\n"                                     // 49
              "no key here\n"                                       // 50
              "[NEXT] ; a comment\n");                              // 51
    const Conversion plain = Convert(dir, {}, false);
    const Conversion r = Convert(dir, {"-C" + ini, "-D" + dir.path() + "/", "-P1lp7", "-P3alice"}, false);
    EXPECT_EQ(r.result.exitCode, 0);
    EXPECT_TRUE(r.output == plain.output) << "the reader goes on as before";
    const std::string lines[] = {
        ini + ":2: BARCODES=OF is neither ON nor OFF: BARCODES stays ON",
        ini + ":4: section header without its closing ']': not read as a section",
        ini + ":49: FREE_ESCAPE=1 is neither ON nor OFF: FREE_ESCAPE stays OFF",
        ini + ":50: neither a key with '=', a comment nor blank: ignored",
        ini + ":51: section header with text after its ']': not read as a section",
    };
    const std::string errors = ReadFile(dir.file("ERROR.LOG"));
    for (const std::string& line : lines) {
        EXPECT_EQ(Count(errors, "  " + line + "  OutFile:"), 1u) << line << "\n" << errors;
        EXPECT_EQ(Count(r.result.err, "WARNING: qor: " + line + "\n"), 1u) << line << "\n" << r.result.err;
    }
    EXPECT_EQ(Count(r.result.err, "WARNING: qor: "), 5u) << r.result.err;

    // A file that is no configuration at all (a job given as -C) is reported
    // for its first 20 such lines, then once more for the rest.
    std::string text = "[GLOBAL]\n";
    for (int i = 0; i < 500; ++i) text += "text of a page\n";
    WriteFile(dir.file("job.txt"), text);
    const Conversion job = Convert(dir, {"-C" + dir.file("job.txt")}, false);
    EXPECT_EQ(job.result.exitCode, 0);
    EXPECT_EQ(Count(job.result.err, ": neither a key with '='"), 20u) << job.result.err;
    EXPECT_EQ(Count(job.result.err, "WARNING: qor: " + dir.file("job.txt") +
                                        ": further lines that are not configuration are not reported\n"),
              1u)
        << job.result.err;
    EXPECT_EQ(Count(job.result.err, "WARNING: qor: "), 21u) << job.result.err;
}

// An input of no bytes converts to no bytes and ends with 0, as a job end;
// standard error says that there was nothing to convert.
TEST(OperatorMessagesE2E, AnEmptyInputIsAWarning) {
    TempDir dir;
    WriteFile(dir.file("in.prn"), "");
    const ProcessResult file = RunQor({"in.prn", "out.prn"}, dir.path());
    EXPECT_EQ(file.exitCode, 0);
    EXPECT_TRUE(FileExists(dir.file("out.prn")));
    EXPECT_EQ(ReadFile(dir.file("out.prn")), "");
    EXPECT_EQ(file.err, "WARNING: qor: the input in.prn is empty: nothing to convert\n");
    const ProcessResult stream = RunQor({"STDIN", "STDOUT"}, dir.path(), "");
    EXPECT_EQ(stream.exitCode, 0);
    EXPECT_EQ(stream.out, "");
    EXPECT_EQ(stream.err, "WARNING: qor: the input STDIN is empty: nothing to convert\n");
    WriteFile(dir.file("in.prn"), kJob);
    EXPECT_EQ(RunQor({"in.prn", "out.prn"}, dir.path()).err, "");
}

TEST(OperatorMessagesE2E, KeysTheReaderWouldPassOverSilentlyAreLoggedWithFileAndLine) {
    // A line before the first section, a misspelled key in [GLOBAL] and in
    // an emulation's own section, indented keys (comments to the reader) and
    // a second [GLOBAL]: each logged once with its file and line, the job
    // converted as without those lines. A section named after a printer is
    // not checked for unknown keys, an indented line that is no key is a
    // comment, and the PJL lines in front of a configuration block in the
    // job are not configuration.
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    const std::string ini = dir.file("qor.ini");
    const std::string good = dir.file("good.ini");
    WriteFile(ini,
              "LOG_MODE=-1\n"               // 1
              "[GLOBAL]\n"                   // 2
              "REVERSE_PRINTNG=ON\n"         // 3
              "  TRAYMAP=x\n"                // 4
              "\tBARCODES = OFF\n"           // 5
              "  a comment = not a key\n"    // 6
              "FREE_ESCAPE=ON\n"             // 7
              "[lp7]\n"                      // 8
              "MY_OWN_KEY=1\n"               // 9
              "[Global]\n"                   // 10
              "FREE_ESCAPE_CHAR=#\n"         // 11
              "[EPSON]\n"                    // 12
              "EPSON_XSCALE=100\n"           // 13
              "EPSON_SCALE=100\n"            // 14
              "[PASSTHROUGH]\n"              // 15
              "PROCESSSEARCHKEYS=ON\n");     // 16
    WriteFile(good, "[GLOBAL]\nFREE_ESCAPE=ON\n[lp7]\nMY_OWN_KEY=1\n[EPSON]\nEPSON_XSCALE=100\n"
                    "[PASSTHROUGH]\nPROCESSSEARCHKEYS=ON\n");
    const std::vector<std::string> switches = {"-D" + dir.path() + "/", "-P1lp7"};
    std::vector<std::string> withGood = switches, withMistakes = switches;
    withGood.push_back("-C" + good);
    withMistakes.push_back("-C" + ini);
    const Conversion expected = Convert(dir, withGood, false);
    ASSERT_EQ(expected.result.err, "");
    const Conversion r = Convert(dir, withMistakes, false);
    EXPECT_EQ(r.result.exitCode, 0);
    EXPECT_TRUE(r.output == expected.output) << "the reader goes on as before";
    const std::string lines[] = {
        ini + ":1: before the first section header: not read",
        ini + ":3: REVERSE_PRINTNG is not a key of [GLOBAL]: ignored",
        ini + ":4: indented, so read as a comment: TRAYMAP is not read (a key begins its line)",
        ini + ":5: indented, so read as a comment: BARCODES is not read (a key begins its line)",
        ini + ":10: second section [Global] (the first is at line 2): only the first is read, the keys of this "
              "one are ignored",
        ini + ":14: EPSON_SCALE is not a key of [EPSON]: ignored",
    };
    const std::string errors = ReadFile(dir.file("ERROR.LOG"));
    for (const std::string& line : lines) {
        EXPECT_EQ(Count(errors, "  " + line + "  OutFile:"), 1u) << line << "\n" << errors;
        EXPECT_EQ(Count(r.result.err, "WARNING: qor: " + line + "\n"), 1u) << line << "\n" << r.result.err;
    }
    EXPECT_EQ(Count(r.result.err, "WARNING: qor: "), 6u) << r.result.err;

    const std::string uel = E + "%-12345X";
    WriteFile(dir.file("in.prn"), uel + "@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\nFREE_ESCAPE=ON\r\n" + uel + kJob);
    const Conversion block = Convert(dir, {}, false);
    EXPECT_EQ(block.result.exitCode, 0);
    EXPECT_EQ(block.result.err, "");
}

TEST(OperatorMessagesE2E, AFeatureThatNeedsAnOutputFileIsAWarningWithTheJobOnStandardOutput) {
    // Reverse and booklet printing rewrite the output file and e-mail sends
    // it: with the job on standard output none of them happens, and each key
    // says so once, although two sections ask for it. Into a file, nothing
    // is said and the mailer runs.
    TempDir dir;
    const std::string twoPages = E + "%-12345X@PJL ENTER LANGUAGE=PCL\r\n" + E + "Efirst\f" + E + "Esecond\f";
    WriteFile(dir.file("in.prn"), twoPages);
    WriteFile(dir.file("eMail.txt"), "Your job.\n");
    WriteFile(dir.file("mailer"), "#!/bin/sh\necho ran >> '" + dir.file("mailer.ran") + "'\n");
    ::chmod(dir.file("mailer").c_str(), 0755);
    // No PJL comment (it holds the time) in the job's header.
    const std::string head = "[GLOBAL]\nADD_PJL_TOVARIN_COMMENT=OFF\n";
    const std::string keys = "REVERSE_PRINTING=ON\nBOOKLET_PRINTING=ON\nENABLE_EMAIL=ON\nEMAILADRESS=a@b.example\n";
    WriteFile(dir.file("plain.ini"), head);
    WriteFile(dir.file("qor.ini"), head + keys + "[lp7]\n" + keys);
    std::vector<std::string> args = {"-D" + dir.path() + "/", "-P1lp7", "-M" + dir.file("mailer")};
    std::vector<std::string> plainArgs = args;
    args.push_back("-C" + dir.file("qor.ini"));
    plainArgs.push_back("-C" + dir.file("plain.ini"));
    const Conversion plain = Convert(dir, plainArgs, true);
    ASSERT_EQ(plain.result.err, "");

    const Conversion streamed = Convert(dir, args, true);
    EXPECT_EQ(streamed.result.exitCode, 0);
    EXPECT_TRUE(streamed.output == plain.output) << "the pages in their order";
    const std::string lines[] = {
        "WARNING: qor: REVERSE_PRINTING needs an output file: the job goes to standard output in page order\n",
        "WARNING: qor: BOOKLET_PRINTING needs an output file: the job goes to standard output in page order\n",
        "WARNING: qor: ENABLE_EMAIL needs an output file: the job goes to standard output and no e-mail is sent\n",
    };
    for (const std::string& line : lines) EXPECT_EQ(Count(streamed.result.err, line), 1u) << line << streamed.result.err;
    EXPECT_EQ(Count(streamed.result.err, "WARNING: qor: "), 3u) << streamed.result.err;
    EXPECT_FALSE(FileExists(dir.file("mailer.ran")));

    const Conversion file = Convert(dir, args, false);
    EXPECT_EQ(file.result.exitCode, 0);
    EXPECT_EQ(file.result.err, "");
    EXPECT_EQ(ReadFile(dir.file("mailer.ran")), "ran\n");
}

TEST(OperatorMessagesE2E, AMailerThatCannotSendIsAWarningAndTheJobGoesOn) {
    // The shipped mailer on a machine without sendmail (or with a wrong
    // QOR_SENDMAIL) says what is missing in one line and ends non-zero; qor
    // names the mailer and its status, and the job ends as without e-mail.
    TempDir dir;
    WriteFile(dir.file("in.prn"), kJob);
    WriteFile(dir.file("eMail.txt"), "Your job.\n");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nENABLE_EMAIL=ON\nEMAILADRESS=a@b.example\n");
    const std::string mailer = QOR_SOURCE_DIR "/tools/qor-mail";
    const std::string plain = Convert(dir, {}, false).output;
    struct Case {
        std::vector<std::string> environment;
        std::string missing;
    };
    std::vector<Case> cases = {{{"QOR_SENDMAIL=" + dir.file("no-sendmail")},
                                "QOR_SENDMAIL=" + dir.file("no-sendmail") + " (no such program)"}};
    // Without the setting, the fixed place and PATH are looked at.
    if (!FileExists("/usr/sbin/sendmail"))
        cases.push_back({{"-u", "QOR_SENDMAIL", "PATH=/usr/bin:/bin"},
                         "sendmail (neither /usr/sbin/sendmail nor one on PATH; QOR_SENDMAIL names another)"});
    for (const Case& c : cases) {
        std::vector<std::string> args = c.environment;
        args.insert(args.end(), {QOR_BINARY, "in.prn", "out.prn", "-C" + dir.file("qor.ini"),
                                 "-D" + dir.path() + "/", "-M" + mailer});
        const ProcessResult r = RunProcess("/usr/bin/env", args, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.err, "ERROR: qor-mail: missing: " + c.missing +
                             "; nothing was sent\nWARNING: qor: mailer " + mailer +
                             " failed with status 69: the e-mail of this job is not sent\n");
        EXPECT_TRUE(ReadFile(dir.file("out.prn")) == plain);
    }
}

TEST(OperatorMessagesE2E, ThePageCountIsGivenOnlyWhenAskedFor) {
    // A print queue's filter asks with QOR_PAGE_LOG=1: the job's page count
    // as the queue reads it, once at the job's end, whatever the output.
    TempDir dir;
    WriteFile(dir.file("in.prn"), E + "Eone\ftwo\fthree\f");
    for (const char* out : {"out.prn", "STDOUT"}) {
        const ProcessResult asked = RunProcess("/usr/bin/env", {"QOR_PAGE_LOG=1", QOR_BINARY, "in.prn", out}, dir.path());
        EXPECT_EQ(asked.exitCode, 0);
        EXPECT_EQ(asked.err, "PAGE: total 3\n") << out;
        const ProcessResult direct = RunQor({"in.prn", out}, dir.path());
        EXPECT_EQ(direct.err, "") << out;
    }
}

}  // namespace
}  // namespace qor::test
