/*
 * Checks when the programs recorded in IoCommands().PortList run, which command line the shell
 * gets and what becomes of a file they hand back. A fixture test adds records, triggers one moment
 * with CallExternalSoftWare or CallStartUpSoftWare, and then looks at the files the commands left,
 * the captured output and the logs. Records for start-up, a form feed or "now" leave the list once
 * they have run, while those for the job's end stay in it. The record list, the settings and the
 * ini file are state shared by the calls of a test, so the order of its steps matters.
 */
#include "io/external_programs.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/port_records.h"
#include "support/output_capture.h"
#include "support/search_output.h"
#include "support/state_fixture.h"

namespace qor {

using test::FileExists;
using test::OutputCapture;
using test::ReadFile;
using test::StateRecords;
using test::TempDir;
using test::WriteFile;

// The name is the rest of the word after -r, with its quotes resolved; an unquoted blank or ';'
// ends it. A word that itself begins with a quote does not count, and a small -r wins over -R even
// when it comes later.
TEST(ReadBackName, OnlyAWordThatBeginsWithDashRNamesAFile) {
    struct Case {
        const char* command;
        const char* name;
    } cases[] = {
        {"prog -r/wd/rb.prn", "/wd/rb.prn"},
        {"prog -r/wd/rb.prn -x", "/wd/rb.prn"},
        {"prog -r /wd/rb.prn", ""},             // -r alone names no file
        {"prog -R/wd/rb.prn", "/wd/rb.prn"},
        {"prog -R/wd/b -r/wd/a", "/wd/a"},      // -r before -R
        {"/opt/my-reports/prog x", ""},         // -r inside a word is no option
        {"/opt/my-reports/prog -r/wd/a", "/wd/a"},
        {"prog a-rb", ""},
        {"prog -r'/wd/'rb.prn", "/wd/rb.prn"},  // as the shell hands it over
        {"prog -r\"/wd/a b\"", "/wd/a b"},
        {"prog '-r/wd/x'", ""},                 // a quoted value cannot name one
        {"prog -r/wd/x;rm y", "/wd/x"},
        {"prog", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(ReadBackNameFromCommand(c.command), c.name) << c.command;
}

namespace {

// Gives each test a working directory with a nearly empty ini file and two small shell scripts
// that make a program's arguments, or its read back, visible as files.
class ExternalPrograms : public ::testing::Test {
protected:
    void SetUp() override {
        wd_ = &records_.UseWorkingDirectory();
        BaseCommands().LogMode = 100;
        ini_ = wd_->file("qor.ini");
        WriteFile(ini_, "[GLOBAL]\n");
        Command_FileName = ini_.c_str();
        // Writes its argument count and each argument on a line of its own.
        WriteFile(wd_->file("args.sh"), "printf '%s\\n' \"$#\" \"$@\" > \"" + wd_->file("args.txt") + "\"\n");
        // Writes READBACK into the file its -r argument names.
        WriteFile(wd_->file("writer.sh"), "printf READBACK > \"${1#-r}\"\n");
    }
    // Replaces the whole file, which is why the texts passed in bring their own [GLOBAL] line. To
    // be called before the run that should see the new settings.
    void Ini(const std::string& text) {
        ExitIniHandler();  // the handler reads the file anew
        WriteFile(ini_, text);
    }
    // The type decides the moment at which the command runs, and the section names the ini section
    // that belongs to this one program. The record sits in PortList and may leave it after its
    // run, so the pointer is good only while it is there.
    PortStruct* Record(const std::string& command, std::uint32_t type, const char* section = "") {
        PortStruct* p = AddRecordToPortStruct(command.c_str(), type);
        p->SectionName = section;
        return p;
    }
    // The -r word serves two readers: the script strips the two letters and writes to the path,
    // and the code under test takes the name of the read back from the same word.
    std::string Writer(const std::string& file) { return "sh " + wd_->file("writer.sh") + " -r" + file; }
    // Counts everything in the list, so open archives and ports are included beside the programs.
    int Count() {
        int n = 0;
        for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) ++n;
        return n;
    }

    StateRecords records_;
    // Points to the directory that records_ hands out, so it is null until SetUp has run.
    const TempDir* wd_ = nullptr;
    std::string ini_;
};

}  // namespace

TEST_F(ExternalPrograms, OutsideInputReachesTheProgramAsOneCleanedArgument) {
    // The file that would appear if a shell ever ran the touch inside one of the values.
    const std::string touched = wd_->file("FILE");
    // Each character a shell acts on became '_' (ILLEGALCHARINFILENAME); the
    // blanks and the path's slashes stay, inside one argument.
    const struct {
        std::string value;
        std::string argument;
    } cases[] = {
        {"x$(touch " + touched + ")", "x__touch " + touched + "_"},
        {"x`touch " + touched + "`", "x_touch " + touched + "_"},
        {"a'b$(touch " + touched + ")'c", "a_b__touch " + touched + "__c"},
        {"x; touch " + touched, "x_ touch " + touched},
        {"x|touch " + touched + "&", "x_touch " + touched + "_"},
        {"\\x27$(touch " + touched + ")\\x27", "_x27__touch " + touched + "__x27"},  // escapes never become quotes
    };
    // The suffixes must make no difference for a value marked as the job's, although ";OFF" lets a
    // configured value in as written.
    for (const char* suffix : {"", ";OFF", ";NOW", ";OFF;NOW"}) {
        for (const auto& c : cases) {
            AddChangeVariableMarked(0, "#USERNAME#", c.value.c_str(), kKindVariable, 0, true);
            Record("sh " + wd_->file("args.sh") + " #USERNAME#" + suffix, CALLNOW);
            CallExternalSoftWare(kCallNow);
            // The leading 1 is the argument count: the blank in "x__touch ..." has not split the
            // value in two.
            EXPECT_EQ(ReadFile(wd_->file("args.txt")), "1\n" + c.argument + "\n") << c.value << suffix;
            EXPECT_FALSE(FileExists(touched)) << c.value << suffix;
            ::unlink(wd_->file("args.txt").c_str());
        }
    }
    EXPECT_EQ(IoCommands().PortList, nullptr);
}

TEST_F(ExternalPrograms, TrustedValuesKeepTheConfiguredForms) {
    // A program path given by a variable runs unquoted; under ";OFF" a
    // trusted value goes in as written, so it may carry several arguments;
    // otherwise a value is one argument whatever it holds.
    AddChangeVariable(0, "#PROG#", ("sh " + wd_->file("args.sh")).c_str(), kKindVariable, 0);
    // The value has quotes of its own, so the result shows whether the shell got to read them: one
    // argument -a 'b c' if not, the two arguments -a and b c if so.
    AddChangeVariable(0, "#OPTS#", "-a 'b c'", kKindVariable, 0);
    // #PROG# holds two words, sh and the script, and works only because it goes in unquoted.
    // Quotes that the command already has around #OPTS# still yield one argument, with the value's
    // own quotes kept as plain characters.
    const struct {
        const char* command;
        const char* arguments;
    } cases[] = {
        {"#PROG# #OPTS#", "1\n-a 'b c'\n"},
        {"#PROG# #OPTS#;OFF", "2\n-a\nb c\n"},
        {"#PROG# \"#OPTS#\" x", "2\n-a 'b c'\nx\n"},
        {"#PROG# '#OPTS#'", "1\n-a 'b c'\n"},
    };
    for (const auto& c : cases) {
        Record(c.command, CALLNOW);
        CallExternalSoftWare(kCallNow);
        EXPECT_EQ(ReadFile(wd_->file("args.txt")), c.arguments) << c.command;
        ::unlink(wd_->file("args.txt").c_str());
    }
}

TEST_F(ExternalPrograms, ACommandThatWouldBeCutDoesNotRun) {
    // 4 x 200 bytes do not fit the 765 of a command line: run shortened, it
    // would lose its redirection and write elsewhere.
    AddChangeVariable(0, "#L#", std::string(200, 'x').c_str(), kKindVariable, 0);
    // The touch stands before the long part, so even a shortened command would have created
    // head.txt; that the file is missing shows that no part of it ran.
    Record("touch " + wd_->file("head.txt") + "; echo #L##L##L##L# > " + wd_->file("out.txt"), CALLNOW);
    Record("echo ran > " + wd_->file("other.txt"), CALLNOW);
    CallExternalSoftWare(kCallNow);
    EXPECT_FALSE(FileExists(wd_->file("head.txt")));
    EXPECT_FALSE(FileExists(wd_->file("out.txt")));
    EXPECT_EQ(ReadFile(wd_->file("other.txt")), "ran\n");  // the others still run
    EXPECT_NE(records_.ErrorLog().find("Call(4): command line too long once its variables are in, not run: touch"),
              std::string::npos);
}

TEST_F(ExternalPrograms, EachMomentRunsItsOwnRecords) {
    // Every command appends its word, so this one file shows both which records ran and in what
    // order.
    const std::string order = wd_->file("order.txt");
    auto echo = [&](const char* word) { return std::string("echo ") + word + " >> " + order; };
    Record(echo("end"), CALL);
    Record(echo("noprint"), CALLNOPRINT);
    Record(echo("formfeed"), CALLATNEXTFORMFEED);
    Record(echo("startup"), CALLATSTARTUP);
    Record(echo("now"), CALLNOW);
    // Starts at 0 so that the change made by the CALLNOPRINT record can be seen, and seen only at
    // the job's end.
    IoCommands().NOPRINTING = 0;

    CallStartUpSoftWare(test::SearchStage());
    EXPECT_EQ(ReadFile(order), "startup\n");
    CallExternalSoftWare(kCallAtFormFeed);
    CallExternalSoftWare(kCallAtFormFeed);  // the first form feed only
    EXPECT_EQ(ReadFile(order), "startup\nformfeed\n");
    CallExternalSoftWare(kCallNow);
    // Three of the five records have run and gone; the two for the job's end are left.
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(IoCommands().NOPRINTING, 0);
    // Newest record first; the job-end records stay and printing goes off.
    CallExternalSoftWare(kCallAtEnd);
    // The noprint record was added after the end record and therefore runs before it.
    EXPECT_EQ(ReadFile(order), "startup\nformfeed\nnow\nnoprint\nend\n");
    EXPECT_EQ(Count(), 2);
    EXPECT_EQ(IoCommands().NOPRINTING, 1);
    EXPECT_NE(records_.Log().find("NO PRINTING"), std::string::npos);
}

TEST_F(ExternalPrograms, TheMomentsSectionAppliesBeforeItsPrograms) {
    // Each moment has a section of its own name. It must be applied before the variables are put
    // into the commands, or echo would not get the value; the second section then replaces the
    // first one's MOMENT.
    Ini("[GLOBAL]\n[CallNow]\nVARIABLE=MOMENT:now\n[CallAtEnd]\nVARIABLE=MOMENT:end\n");
    Record("echo #MOMENT# > " + wd_->file("now.txt"), CALLNOW);
    Record("echo #MOMENT# > " + wd_->file("end.txt"), CALL);
    CallExternalSoftWare(kCallNow);
    CallExternalSoftWare(kCallAtEnd);
    EXPECT_EQ(ReadFile(wd_->file("now.txt")), "now\n");
    EXPECT_EQ(ReadFile(wd_->file("end.txt")), "end\n");
}

TEST_F(ExternalPrograms, AReadBackBecomesOutputAtTheEndAtAFormFeedAndNow) {
    struct Case {
        std::uint8_t moment;
        std::uint32_t type;
    } cases[] = {{kCallAtEnd, CALL}, {kCallAtFormFeed, CALLATNEXTFORMFEED}, {kCallNow, CALLNOW}};
    for (const Case& c : cases) {
        // A new capture for each turn, so that Text() holds the bytes of this moment alone.
        OutputCapture output;
        const std::string file = wd_->file("rb.prn");
        Record(Writer(file), c.type);
        CallExternalSoftWare(c.moment);
        // The cast makes the failure message show a number, since a std::uint8_t would be printed
        // as a character.
        EXPECT_EQ(output.Text(), "READBACK") << int(c.moment);
        EXPECT_FALSE(FileExists(file)) << int(c.moment);
        EXPECT_NE(records_.Log().find("ReadAndPrintReadBackFile(" + file + ")"), std::string::npos);
        // The job-end record stays in the list after its run, unlike the other two, so its type is
        // closed here before the next moment is tried.
        CloseArchiveFiles(CALL);
    }
}

TEST_F(ExternalPrograms, AReadBackAtStartUpGoesInFrontOfTheInput) {
    // These bytes are already waiting to be read. The read back lands behind them, which gives
    // OLDREADBACK.
    test::GiveBackToSearchStage("OLD");
    Record(Writer(wd_->file("rb.prn")), CALLATSTARTUP);
    CallStartUpSoftWare(test::SearchStage());
    EXPECT_EQ(test::SearchRestText(),
              "OLDREADBACK");
    // A read back alone does not switch off the incoming stream; that takes the setting as well.
    EXPECT_EQ(IoParse().DONOTPROCESSINCOMINGSTREAM, 0);
    EXPECT_EQ(IoCommands().PortList, nullptr);
}

TEST_F(ExternalPrograms, DoNotProcessIncomingStreamNeedsAReadBack) {
    Ini("[GLOBAL]\n[CallAtStartUp]\nDONOTPROCESSINCOMINGSTREAM=ON\n");
    // No -r word, so this program has no read back and the setting stays without effect. The
    // second record differs in just that point and switches it on.
    Record("true", CALLATSTARTUP);
    CallStartUpSoftWare(test::SearchStage());
    EXPECT_EQ(IoParse().DONOTPROCESSINCOMINGSTREAM, 0);
    Record(Writer(wd_->file("rb.prn")), CALLATSTARTUP);
    CallStartUpSoftWare(test::SearchStage());
    EXPECT_EQ(IoParse().DONOTPROCESSINCOMINGSTREAM, 1);
}

TEST_F(ExternalPrograms, AConfigurationBlockInAStartUpReadBackIsReadAsConfiguration) {
    WriteFile(wd_->file("block.prn"),
              "\x1b%-12345X@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\nVARIABLE=FROMBLOCK:yes\r\n\x1b%-12345XPCLDATA");
    // The command is a plain cp without a -r word, so the section has to name the file.
    Ini("[GLOBAL]\n[Start]\nCALLREADBACK=" + wd_->file("rb.prn") + "\n");
    Record("cp " + wd_->file("block.prn") + " " + wd_->file("rb.prn"), CALLATSTARTUP, "Start");
    CallStartUpSoftWare(test::SearchStage());
    char value[255];
    EXPECT_STREQ(GetVariable("#FROMBLOCK#", value, sizeof value), "yes");
    // The block and the lines around it are consumed as configuration; what follows the closing
    // sequence is left as data.
    EXPECT_EQ(test::SearchRestText(),
              "PCLDATA");
}

TEST_F(ExternalPrograms, AFormNumberWithoutInputPrintsTheFormAlone) {
    // The block sets FormNo and is followed by data, so the test can show that this data is
    // dropped along with the incoming stream.
    WriteFile(wd_->file("block.prn"),
              "\x1b%-12345X@PJL ENTER LANGUAGE=QOR\r\n[GLOBAL]\r\nVARIABLE=FormNo:7\r\n\x1b%-12345XPCLDATA");
    Ini("[GLOBAL]\n[CallAtStartUp]\nDONOTPROCESSINCOMINGSTREAM=ON\n[Start]\nCALLREADBACK=" + wd_->file("rb.prn") +
        "\n");
    Record("cp " + wd_->file("block.prn") + " " + wd_->file("rb.prn"), CALLATSTARTUP, "Start");
    CallStartUpSoftWare(test::SearchStage());
    EXPECT_EQ(IoParse().DONOTPROCESSINCOMINGSTREAM, 1);
    // The literals are split after \x1b because E is a hexadecimal digit and would otherwise be
    // taken into the escape. The text is a small PCL job, a form feed between two resets, and
    // PCLDATA is not in it.
    EXPECT_EQ(test::SearchRestText(),
              "\x1b%-12345X@PJL ENTER LANGUAGE=PCL\r\n\x1b"
              "E\x1b&l26aO\f\x1b"
              "E\x1b%-12345X");
}

TEST_F(ExternalPrograms, TheSectionsCallReadBackNamesTheFile) {
    OutputCapture output;
    const std::string file = wd_->file("named.prn");
    // The setting goes through the variables too. No slash stands between #WD# and the name, since
    // WorkingDirectory already ends with one.
    Ini("[GLOBAL]\n[Mine]\nCALLREADBACK=#WD#named.prn\n");
    AddChangeVariable(0, "#WD#", WorkingDirectory.c_str(), kKindVariable, 0);
    Record("printf NAMED > " + file, CALL, "Mine");
    CallExternalSoftWare(kCallAtEnd);
    EXPECT_EQ(output.Text(), "NAMED");
    char value[255];
    EXPECT_EQ(std::string(GetVariable("#CALLREADBACK#", value, sizeof value)), file);
}

TEST_F(ExternalPrograms, AReadBackOutsideTheWorkingDirectoryIsRefused) {
    OutputCapture output;
    // Three ways lead to the same outside file: its full path, a path through "..", and a link
    // that lies in the working directory. The second relies on both temporary directories having
    // the same parent.
    TempDir elsewhere;
    const std::string outside = elsewhere.file("rb.prn");
    ::symlink(outside.c_str(), wd_->file("link.prn").c_str());
    Record(Writer(outside), CALLNOW);
    Record(Writer(wd_->file("../" + std::string(basename(elsewhere.path().c_str())) + "/rb.prn")), CALLNOW);
    Record(Writer(wd_->file("link.prn")), CALLNOW);
    CallExternalSoftWare(kCallNow);
    EXPECT_EQ(output.Text(), "");
    // The programs themselves did run and wrote the file; what is refused is reading it back.
    EXPECT_EQ(ReadFile(outside), "READBACK");  // neither read nor removed
    const std::string errors = records_.ErrorLog();
    std::size_t refusals = 0;
    // The step by one moves the search past the match just counted, so each refusal is counted
    // once.
    for (std::size_t at = 0; (at = errors.find("outside the working directory refused", at)) != std::string::npos; ++at)
        ++refusals;
    EXPECT_EQ(refusals, 3u) << errors;
}

TEST_F(ExternalPrograms, AMissingReadBackIsLoggedAndNothingIsFed) {
    OutputCapture output;
    // The command names a read back but never creates it.
    Record("true -r" + wd_->file("never.prn"), CALL);
    CallExternalSoftWare(kCallAtEnd);
    EXPECT_EQ(output.Text(), "");
    EXPECT_NE(records_.Log().find("ReadBackFileNotAvailable"), std::string::npos);
}

TEST_F(ExternalPrograms, ExitStatusIsLoggedAsAnError) {
    Record("exit 3", CALLNOW);
    Record("true", CALLNOW);
    CallExternalSoftWare(kCallNow);
    const std::string errors = records_.ErrorLog();
    // A status other than 0 goes to the error log together with the command, while status 0 is
    // found in the ordinary log alone.
    EXPECT_NE(errors.find("Call(4): exit status 3: exit 3"), std::string::npos) << errors;
    EXPECT_EQ(errors.find("exit status 0"), std::string::npos) << errors;
    EXPECT_NE(records_.Log().find("Call(4): exit status 0: true"), std::string::npos);
}

TEST_F(ExternalPrograms, AnEmptyCommandIsSkippedAndStays) {
    AddChangeVariable(0, "#EMPTY#", "", kKindVariable, 0);
    Record("echo ran > " + wd_->file("ran.txt"), CALLNOW);
    // Added last, this record comes up first, so the run has to step over it to reach the echo.
    PortStruct* empty = Record("#EMPTY#", CALLNOW);
    CallExternalSoftWare(kCallNow);
    EXPECT_EQ(ReadFile(wd_->file("ran.txt")), "ran\n");
    EXPECT_EQ(IoCommands().PortList, empty);
    EXPECT_EQ(empty->Next, nullptr);
}

TEST_F(ExternalPrograms, ArchivesAreClosedForAJobEndProgramAndReopenedAfterIt) {
    BaseCommands().OutputFileName = "out.prn";
    ::mkdir(wd_->file("arch").c_str(), 0700);
    PortStruct* archive = OpenArchiveFile(wd_->file("arch/").c_str(), OUTARCHIVE, 1);
    ASSERT_NE(archive, nullptr);
    // The shell's cat can see these seven bytes only if the archive is closed, and its buffer
    // written out, before the program starts.
    std::fwrite("before ", 1, 7, archive->File);  // still in the stream's buffer
    Record("cat " + archive->Path.str() + " > " + wd_->file("seen.txt"), CALL);
    CallExternalSoftWare(kCallAtEnd);
    EXPECT_EQ(ReadFile(wd_->file("seen.txt")), "before ");
    // The same record has an open file again, and it must continue at the end: one that began anew
    // would lose "before ".
    ASSERT_NE(archive->File, nullptr);
    std::fwrite("after", 1, 5, archive->File);
    CloseArchiveFiles(OUTARCHIVE);
    EXPECT_EQ(ReadFile(wd_->file("arch/out.prn")), "before after");
}

TEST_F(ExternalPrograms, CloseArchivesBeforeCallGivesThemTheirFinalNames) {
    BaseCommands().OutputFileName = "out.prn";
    ::mkdir(wd_->file("arch").c_str(), 0700);
    // The part after ';' is the archive's final name. The command reads arch/final.prn, so closing
    // and naming have to be finished before it runs.
    PortStruct* archive = OpenArchiveFile((wd_->file("arch/") + ";final.prn").c_str(), OUTARCHIVE, 1);
    ASSERT_NE(archive, nullptr);
    std::fwrite("bytes", 1, 5, archive->File);
    // A port next to the archive shows that the setting reaches the archives and leaves other
    // records alone.
    PortStruct* port = OpenArchiveFile(wd_->file("port.prn").c_str(), OUTPORT, 0);
    ASSERT_NE(port, nullptr);
    IoParse().CLOSEARCHIVESBEFORECALL = 1;
    Record("cat " + wd_->file("arch/final.prn") + " > " + wd_->file("seen.txt"), CALL);
    CallExternalSoftWare(kCallAtEnd);
    EXPECT_EQ(ReadFile(wd_->file("seen.txt")), "bytes");
    for (PortStruct* p = IoCommands().PortList; p != nullptr; p = p->Next) EXPECT_NE(p->Type, OUTARCHIVE);
    EXPECT_EQ(Count(), 2);  // the port (CLOSEPORTSBEFORECALL is off) and the call
}

}  // namespace qor
