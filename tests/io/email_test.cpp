/*
 * Runs SendOuteMail against a shell script that stands in for the mailer and writes down what it
 * was given, then compares those files with the settings. The fixture prepares a complete mail
 * before each test, so a test changes just the settings it is about and calls SendOuteMail.
 * Whether a mail went out is read from args.txt, which the script creates first of all; after a
 * send, a test that expects a refusal has to remove that file. Two tests work without the fixture:
 * one calls the word splitter and the address checks directly, the other runs tools/qor-mail with
 * a fake sendmail and parses the resulting message in Python.
 */
#include "io/email.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>

#include "base/base_fields.h"
#include "base/file_lock.h"
#include "base/globals.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::FileExists;
using test::ReadFile;
using test::RunProcess;
using test::StateRecords;
using test::TempDir;
using test::Lines;
using test::WriteFile;

namespace {

// Sets a value as the configuration does, through the unmarked call. Values that stand for the
// job's own go through AddChangeVariableMarked with true instead, and the two are judged by
// different rules.
void Set(const char* name, const char* value) { AddChangeVariable(0, name, value, kKindVariable, 0); }


// The file is started by its own path, so it needs the execute bit that the mode 0700 gives it.
void WriteScript(const std::string& path, const std::string& text) {
    WriteFile(path, text);
    ::chmod(path.c_str(), 0700);
}

// A mailer that records its arguments, the body and the attachment it got.
class Mail : public ::testing::Test {
protected:
    // Members are initialised in the order of declaration: wd is a reference obtained from
    // records, and stub is built from stubDir, so neither pair may be swapped.
    StateRecords records;
    const TempDir& wd = records.UseWorkingDirectory();
    // Kept apart from the working directory, so that the script's records never mix with the files
    // SendOuteMail makes and removes there.
    TempDir stubDir;
    std::string stub = stubDir.file("mailer");

    void SetUp() override {
        // $1 is the body file and the word after -attach the document; both are copied while the
        // mailer runs, because SendOuteMail removes them afterwards. The loop finds the document
        // by remembering the previous word in prev. The exit status is STUB_EXIT, or 0 when that
        // is not set.
        WriteScript(stub, "#!/bin/sh\n"
                          "d='" + stubDir.path() + "'\n"
                          ": > \"$d/args.txt\"\n"
                          "for a in \"$@\"; do printf '%s\\n' \"$a\" >> \"$d/args.txt\"; done\n"
                          "cp \"$1\" \"$d/body.txt\" 2>/dev/null\n"
                          "prev=\n"
                          "for a in \"$@\"; do [ \"$prev\" = -attach ] && cp \"$a\" \"$d/attached.bin\" &&"
                          " stat -c %a \"$a\" > \"$d/attached.mode\"; prev=$a; done\n"
                          "echo stub ran\n"
                          "exit ${STUB_EXIT:-0}\n");
        // The temporary names the tests expect come from this one: out.prn gives out.prn.TMP for
        // the attachment and out_tmp.txt for the body.
        BaseCommands().OutputFileName = wd.file("out.prn").c_str();
        WriteFile(wd.file("out.prn"), "JOBDATA");
        WriteFile(wd.file("eMail.txt"), "Hello");
        Set("#OUT_QOR_FILENAMEWITHOUTPATH#", "out.prn");
        Set("#QOR_FORMS_PATH#", WorkingDirectory.c_str());
        Set("#MAILTO#", "b@y.com");
        Set("#NR#", "42");
        // A variable inside a variable: the subject must be expanded once more to arrive as
        // "Invoice 42".
        Set("#EMAILSUBJECT#", "Invoice #NR#");
        // The command carries a word of its own, -x, which has to reach the mailer as a separate
        // argument and not as part of the program's name.
        IoParse().MailerCommand = (stub + " -x").c_str();
        IoParse().ENABLE_EMAIL = 1;
        IoParse().EMAILADRESS = "a@x.com, #MAILTO#";
        BaseCommands().LogMode = 0;
    }
    // The environment belongs to the whole process, so a status set by one test would otherwise
    // reach the mailers of later ones.
    void TearDown() override { unsetenv("STUB_EXIT"); }

    // Tells that the mailer was started, not that it succeeded: a run that ends with status 3
    // counts as well.
    bool Sent() const { return FileExists(stubDir.file("args.txt")); }
    std::vector<std::string> Args() const { return Lines(ReadFile(stubDir.file("args.txt"))); }
};

}  // namespace

TEST_F(Mail, ArgumentVector) {
    IoParse().EMAILCCADRESS = "c@z.com";
    // The quotes keep "print server" together as one argument, and #NR# becomes 42 as a word of
    // its own.
    IoParse().EMAILARGUMENTS = "-f \"print server\" #NR#";
    SendOuteMail();
    ASSERT_TRUE(Sent());
    // (The mailer's own name is its argument 0.)
    std::vector<std::string> expected{wd.file("out_tmp.txt"), "-t",  "a@x.com,b@y.com",
                                      "-c",      "c@z.com",              "-s",  "Invoice 42",
                                      "-x",      "-f",                   "print server", "42",
                                      "-attach", wd.file("out.prn.TMP")};
    // Comparing the whole vector fixes the order too: body file, recipients, copies, subject, the
    // command's own words, EMAILARGUMENTS, and the attachment last.
    EXPECT_EQ(Args(), expected);
    EXPECT_EQ(ReadFile(stubDir.file("body.txt")), "Hello");
    EXPECT_EQ(ReadFile(stubDir.file("attached.bin")), "JOBDATA");
    // The temporary attachment and body are removed; the body file setting
    // keeps the default name.
    EXPECT_FALSE(FileExists(wd.file("out.prn.TMP")));
    EXPECT_FALSE(FileExists(wd.file("out_tmp.txt")));
    EXPECT_EQ(IoParse().EMAILBODYFILE.str(), wd.file("eMail.txt"));
}

TEST_F(Mail, FilesAKilledJobLeftAreReplacedAndLinksNeverFollowed) {
    // Under the lock of its name, a file already there was left by a job
    // killed outright: the mail's own file is made new in its place (mode
    // 0600), and a link there is removed, never written through.
    WriteFile(wd.file("out.prn.TMP"), "a killed job's document");
    // The link takes the body's name. Were it written through, "keep" would turn into "Hello" in
    // the target.
    const std::string target = stubDir.file("target");
    WriteFile(target, "keep");
    ASSERT_EQ(::symlink(target.c_str(), wd.file("out_tmp.txt").c_str()), 0);
    SendOuteMail();
    ASSERT_TRUE(Sent());
    EXPECT_EQ(ReadFile(stubDir.file("attached.bin")), "JOBDATA");
    EXPECT_EQ(ReadFile(stubDir.file("attached.mode")), "600\n");
    EXPECT_EQ(ReadFile(stubDir.file("body.txt")), "Hello");
    EXPECT_EQ(ReadFile(target), "keep");
    EXPECT_FALSE(FileExists(wd.file("out.prn.TMP")));
    EXPECT_FALSE(FileExists(wd.file("out_tmp.txt")));
}

TEST_F(Mail, TheAttachmentNameIsWaitedForAsEveryLockIs) {
    // Another job of the same output name holds the attachment's name without
    // end: after two seconds the job says for which file it waits, and when
    // its bound of waiting runs out it ends as failed, naming the file.
    const std::string attachment = wd.file("out.prn.TMP");
    // The lock is held by a different process, as it would be with a second job, and Held()
    // confirms it before the wait is tested.
    const test::HeldInAnotherProcess other([&] { return HoldSharedFile(attachment); });
    ASSERT_TRUE(other.Held());
    // The statement runs in a child process, so neither the shortened wait nor the exit touches
    // this one. The bound of 2500 ms lies beyond the two seconds after which the warning comes, so
    // both messages appear. Should SendOuteMail return, the child would end with 0 and not 30.
    EXPECT_EXIT(
        {
            SetFileLockWait(std::chrono::milliseconds(2500));
            SendOuteMail();
            std::exit(0);
        },
        ::testing::ExitedWithCode(30),
        "WARNING: qor: waiting for " + attachment + ", locked by another job\nERROR: qor: " + attachment +
            " stayed locked by another job");
    EXPECT_FALSE(Sent());
    EXPECT_FALSE(FileExists(attachment));
}

TEST_F(Mail, RecipientFromAVariableMustBeOnePlainAddress) {
    // Each value breaks the rule in another way: a comma, a semicolon, a blank, a quote, a leading
    // dash, a line end. The comma that separates recipients in EMAILADRESS itself is not accepted
    // from a variable's value.
    for (const char* bad : {"x@y.com,z@y.com", "x@y.com;z@y.com", "x y@z.com", "x\"@y.com", "-oQ/tmp/x", "a@b\nBcc: c@d"}) {
        Set("#MAILTO#", bad);
        SendOuteMail();
        EXPECT_FALSE(Sent()) << bad;
    }
    EXPECT_NE(records.ErrorLog().find("eMail not sent: recipient refused"), std::string::npos);
    // The main recipient is good again, so that the refusal can come only from the copy address.
    IoParse().EMAILADRESS = "a@x.com";
    IoParse().EMAILCCADRESS = "#MAILTO#";
    SendOuteMail();
    EXPECT_FALSE(Sent());
    IoParse().EMAILCCADRESS.clear();
    // With both addresses in order, the flag alone must hold the mail back.
    IoParse().MailRecipientRefused = 1;
    SendOuteMail();
    EXPECT_FALSE(Sent());
}

TEST_F(Mail, WhatTheJobGivesIsRefusedNotRewritten) {
    auto fromJob = [](const char* name, const char* value) {
        AddChangeVariableMarked(0, name, value, kKindVariable, 0, true);
    };
    IoParse().EMAILADRESS = "#USERNAME#@example.com";
    for (const char* user : {"$(id)", "x`id`", "a|b", "-oQ", "a'b"}) {
        fromJob("#USERNAME#", user);
        SendOuteMail();
        EXPECT_FALSE(Sent()) << user;
    }
    EXPECT_NE(records.ErrorLog().find("eMail not sent: recipient refused: $(id)@example.com"), std::string::npos);
    // A refusal does not outlast its own call: the same setting with a plain value is sent.
    fromJob("#USERNAME#", "jo.smith");
    SendOuteMail();
    ASSERT_TRUE(Sent());
    EXPECT_EQ(Args()[2], "jo.smith@example.com");
    ::unlink(stubDir.file("args.txt").c_str());

    // An argument from the job that begins with '-' would be read as an option.
    fromJob("#DOC#", "-oQ/tmp/x");
    // The subject is the configuration's, but its text comes wholly from #DOC#, so the job's mark
    // must survive the expansion.
    Set("#EMAILSUBJECT#", "#DOC#");
    SendOuteMail();
    EXPECT_FALSE(Sent());
    Set("#EMAILSUBJECT#", "Invoice");
    IoParse().EMAILARGUMENTS = "#DOC#";
    SendOuteMail();
    EXPECT_FALSE(Sent());
    EXPECT_NE(records.ErrorLog().find("eMail not sent: argument from the job refused: -oQ/tmp/x"), std::string::npos);
    // The configuration's own arguments and a value inside an argument pass.
    IoParse().EMAILARGUMENTS = "-f x#DOC#";
    SendOuteMail();
    ASSERT_TRUE(Sent());
    // The last two arguments are -attach and its file, so the third from the end is the last word
    // of EMAILARGUMENTS.
    EXPECT_EQ(Args()[Args().size() - 3], "x-oQ/tmp/x");
}

TEST_F(Mail, NothingSentWithoutTheSettingsOrToStandardOutput) {
    BaseCommands().LogMode = 101;
    BaseCommands().OutputFileName = "stdout";
    SendOuteMail();
    EXPECT_FALSE(Sent());
    EXPECT_NE(records.Log().find("  No eMail to be sent"), std::string::npos);
    BaseCommands().OutputFileName = wd.file("out.prn").c_str();
    IoParse().ENABLE_EMAIL = 0;
    SendOuteMail();
    EXPECT_FALSE(Sent());
}

TEST_F(Mail, OnlyTheFirstCopyIsAttached) {
    IoParse().EMAILONLYONECOPY = 1;
    // Three of the seven bytes of JOBDATA belong to the first copy, hence "JOB".
    IoParse().QOR_FirstCopyLength = 3;
    SendOuteMail();
    EXPECT_EQ(ReadFile(stubDir.file("attached.bin")), "JOB");
    IoParse().QOR_FirstCopyLength = 0;  // no second copy: everything
    SendOuteMail();
    EXPECT_EQ(ReadFile(stubDir.file("attached.bin")), "JOBDATA");
}

TEST_F(Mail, AttachmentNameFromTheSetting) {
    Set("#DOC#", "../a/b");
    // The setting holds the escape \x2D, which becomes '-'. The slashes of "../a/b" turn into '_'
    // while its dots stay, which gives doc-.._a_b.prn.
    IoParse().EMAILATTACHMENTFILENAME = "doc\\x2D#DOC#.prn";
    SendOuteMail();
    ASSERT_TRUE(Sent());
    EXPECT_EQ(Args().back(), wd.file("doc-.._a_b.prn"));  // cannot leave the working directory
}

TEST_F(Mail, LogsAndMailerOutput) {
    BaseCommands().LogMode = 100;
    IoParse().EMAILLOG = 1;
    // Date and time are fixed here so that the line in LOG_EMAIL.txt can be compared in full.
    Set("#DATENUM#", "20261212");
    Set("#ACTTIME#", "13:45:07");
    setenv("STUB_EXIT", "3", 1);
    SendOuteMail();
    ASSERT_TRUE(Sent());
    EXPECT_EQ(ReadFile(wd.file("eMailcmd.txt")), "stub ran\n");
    std::string log = records.Log();
    EXPECT_NE(log.find("See eMailcmd.txt for more blat execution info"), std::string::npos);
    EXPECT_NE(log.find(stub + " \"" + wd.file("out_tmp.txt") + "\" -t \"a@x.com,b@y.com\" -s"), std::string::npos);
    EXPECT_NE(records.ErrorLog().find("failed: status 3"), std::string::npos);
    // LOG_EMAIL.txt gets the line from its first blank on.
    EXPECT_EQ(ReadFile(wd.file("LOG_EMAIL.txt")),
              " \"" + wd.file("out_tmp.txt") + "\" -t \"a@x.com,b@y.com\" -s \"Invoice 42\" -x -attach \"" +
                  wd.file("out.prn.TMP") + "\" > \"" + wd.file("eMailcmd.txt") + "\"  sent: 20261212 13:45:07 \n");
}

TEST(MailHelpers, ArgumentWordsAndRecipients) {
    // Blanks at either end make no empty word, and a quoted part joins the text it touches: e"f g"
    // is the single word "ef g".
    EXPECT_EQ(SplitArgumentWords("  -a b \"c d\"  e\"f g\" "),
              (std::vector<std::string>{"-a", "b", "c d", "ef g"}));
    EXPECT_TRUE(MailRecipientAcceptable("a.b@c.com"));
    EXPECT_FALSE(MailRecipientAcceptable("-a@b"));
    EXPECT_FALSE(MailRecipientAcceptable("a'b@c"));
    for (const char* plain : {"a.b@c.com", "jo_smith+print@mail-1.example.org", "x@y"})
        EXPECT_TRUE(MailAddressIsPlain(plain)) << plain;
    for (const char* other : {"ab", "@c.com", "a@", "-a@b.com", "a@-b.com", "a@b.com.", "a b@c", "a;b@c", "a@b@c",
                              "$(id)@c", "a`b`@c", "a@b\nBcc: c@d", "\"a\"@b"})
        EXPECT_FALSE(MailAddressIsPlain(other)) << other;
}

// The wrapper: the mailer command line becomes one MIME message for sendmail -t.
TEST(MailWrapper, BuildsAMimeMessageForSendmail) {
    if (!FileExists("/usr/bin/python3")) GTEST_SKIP() << "python3 not installed";
    TempDir dir;
    WriteScript(dir.file("sendmail"), "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '" +
                                          dir.file("sm_args") + "'\ncat > '" + dir.file("message") + "'\n");
    std::string binary;
    // All 256 byte values, so that an attachment changed anywhere by its encoding fails the
    // comparison.
    for (int i = 0; i < 256; ++i) binary += static_cast<char>(i);
    WriteFile(dir.file("job.prn"), binary);
    WriteFile(dir.file("body.txt"), "Your job.\n");
    setenv("QOR_SENDMAIL", dir.file("sendmail").c_str(), 1);
    auto r = RunProcess(std::string(QOR_SOURCE_DIR) + "/tools/qor-mail",
                        {dir.file("body.txt"), "-t", "a@x.com,b@y.com", "-c", "c@z.com", "-s",
                         "R\xC3\xA9sum\xC3\xA9\nBcc: evil@x.com", "-f", "qor@host", "-attach", dir.file("job.prn")});
    // Unset before the first assertion, which would leave the test at once if it failed.
    unsetenv("QOR_SENDMAIL");
    ASSERT_EQ(r.exitCode, 0) << r.err;
    // The recipients are not on the command line: -t makes sendmail take them from the headers,
    // and -i keeps a line with a single dot from ending the message.
    EXPECT_EQ(ReadFile(dir.file("sm_args")), "-t\n-i\n-f\nqor@host\n");
    static const char* check =
        "import sys, email\n"
        "from email.header import decode_header, make_header\n"
        "m = email.message_from_binary_file(open(sys.argv[1], 'rb'))\n"
        "parts = m.get_payload()\n"
        "att = parts[1].get_payload(decode=True)\n"
        "print(m['To']); print(m['Cc']); print(m['From']); print(m['Bcc'])\n"
        "print(str(make_header(decode_header(m['Subject']))))\n"
        "print(parts[0].get_payload(decode=True).decode().strip())\n"
        "print(parts[1].get_filename()); print(att == bytes(range(256)))\n";
    auto py = RunProcess("/usr/bin/python3", {"-c", check, dir.file("message")});
    ASSERT_EQ(py.exitCode, 0) << py.err;
    EXPECT_EQ(py.out,
              "a@x.com,b@y.com\nc@z.com\nqor@host\nNone\nR\xC3\xA9sum\xC3\xA9 Bcc: evil@x.com\nYour job.\njob.prn\nTrue\n");

    auto bad = RunProcess(std::string(QOR_SOURCE_DIR) + "/tools/qor-mail",
                          {dir.file("body.txt"), "-t", "a@x.com", "-z", "1", "-attach", dir.file("job.prn")});
    EXPECT_EQ(bad.exitCode, 2);
}

}  // namespace qor
