/*
 * Checks how ReadArguments turns the program's arguments into file names, variables and global
 * settings. ArgumentRun puts a program name in front, makes the call on construction and keeps the
 * frame that was filled; the tests then read that frame, the variables and the globals. The
 * records must exist before the run, because variables and commands are stored in them.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/base_fields.h"
#include "config/variables.h"
#include "job/convert.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

// Reads the arguments the way one cycle does, into fresh records.
struct ArgumentRun {
    explicit ArgumentRun(std::vector<std::string> args, bool restart = false) {
        args.insert(args.begin(), "/opt/qor/bin/qor");
        std::vector<char*> argv;
        // These pointers lead into the strings of args, which must stay unchanged until the call
        // is done. The closing null is not part of the count, as in main.
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        ReadArguments(static_cast<int>(args.size()), argv.data(), frame, restart);
    }
    std::string Var(const char* name) {
        char buf[255];
        return GetVariable(name, buf, sizeof buf);
    }
    CycleFrame frame;
};

}  // namespace

TEST(CommandLine, PlainArgumentsAndSwitchesAfterTheOutput) {
    StateRecords records;
    ArgumentRun run({"-P3early", "in.prn", "-P2early", "out.prn", "extra", "-P3user"});
    EXPECT_EQ(run.frame.inputName, "in.prn");
    EXPECT_EQ(run.frame.outputName, "out.prn");
    EXPECT_EQ(run.Var("#PCNAME#"), "");  // switches before the output name are ignored
    EXPECT_EQ(run.Var("#USERNAME#"), "user");
    // Each argument is logged with a comma behind it, even the ignored ones; the third plain
    // argument also gets a note.
    EXPECT_EQ(BaseCommands().CommandLineArguments, "-P3early,in.prn,-P2early,out.prn,extra,(Last cmd ignored),-P3user,");
}

TEST(CommandLine, ModuleEmulationGatesLaterSwitches) {
    {
        StateRecords records;
        // The -P7 comes first here, so the printer name behind it is dropped. In the block below
        // the name comes before -P7 and is kept.
        ArgumentRun run({"in", "out", "-P7", "-P1lp", "-P5 12", "-Q3my.log"});
        EXPECT_EQ(run.Var("#PRINTERNAME#"), "");
        EXPECT_EQ(GetIntVariable("#ACCTOTALPAGES#"), 12);  // not gated
        EXPECT_EQ(BaseCommands().LogFileName, "my.log");        // not gated
    }
    {
        StateRecords records;
        ArgumentRun run({"in", "out", "-p1a:b\"c|d", "-P7"});
        EXPECT_EQ(run.Var("#PRINTERNAME#"), "a_b_c_d");
    }
}

TEST(CommandLine, SwitchValues) {
    StateRecords records;
    // Quotes, the percent sign and the control byte each become an underscore, while spaces stay,
    // also the one in front of the port number.
    ArgumentRun run({"in", "out", "-P4doc \"50%\"\x01", "-Q6uni", "-P9 9100", "-Mmailer", "-Eqor.cmd", "-Cconf.ini",
                     "-R3ru", "-Q2ignored", "-P0ignored"});
    EXPECT_EQ(run.Var("#PRINTDOCNAME#"), "doc _50___");
    EXPECT_EQ(run.Var("#PRINTDOCNAME_UNI#"), "uni");
    EXPECT_EQ(run.Var("#VAR_TCPIP_PORT#"), " 9100");
    EXPECT_EQ(run.Var("#USERNAME_UNI#"), "ru");
    EXPECT_EQ(run.frame.mailer, "mailer");
    EXPECT_EQ(qor_FileName, "qor.cmd");
    EXPECT_EQ(Command_FileName, "conf.ini");
    Command_FileName.clear();
    qor_FileName.clear();
}

TEST(CommandLine, RestartCycleKeepsTheRestartsFile) {
    StateRecords records;
    Command_FileName = "next.ini";
    // The last argument marks a restart, where the name already set wins over -C.
    ArgumentRun run({"in", "out", "-Cfirst.ini"}, true);
    EXPECT_EQ(Command_FileName, "next.ini");
    Command_FileName.clear();
}

TEST(CommandLine, LongArgumentsAreCut) {
    StateRecords records;
    // With its switch the argument has 300 characters.
    ArgumentRun run({"in", "out", "-P3" + std::string(297, 'u')});
    EXPECT_EQ(run.Var("#USERNAME#").size(), 251u);  // 254 characters less "-P3"
}

TEST(CommandLine, WorkingDirectoryGetsItsSlash) {
    StateRecords records;
    ArgumentRun run({"in", "out", "-D" + std::string(235, 'd')});
    EXPECT_EQ(WorkingDirectory.size(), 236u);
    EXPECT_EQ(WorkingDirectory[235], '/');
    EXPECT_EQ(InitWorkingDirectory, std::string_view(WorkingDirectory));
}

}  // namespace qor
