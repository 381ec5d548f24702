/*
 * Command strings are run through the syntax check, and the return value, the log and the job
 * state they leave behind are compared with what is expected. Most tests place a string in the job
 * command and call CheckSyntax, while a few hand one element to TestQORCommand or call the
 * functions that rewrite a string. Results land in fields shared by the whole program, so a test
 * sets a field by hand where an earlier value could hide a result. The log grows during a test, so
 * many searches start at the length noted before the call.
 */
#include "triggers/command_syntax.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "support/state_fixture.h"
#include "support/failing_allocation.h"
#include "triggers/command_language.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

// GoogleTest builds a new fixture object for each test, so records_ is not shared between tests.
// Within one test, however, fields and log carry over from one Check to the next.
class CommandSyntax : public ::testing::Test {
protected:
    void SetUp() override {
        records_.UseWorkingDirectory();
        BaseCommands().LogMode = 101;
    }
    // Checks the string as the job's command (source 3).
    std::uint32_t Check(const std::string& command, std::int8_t verbose = 0) {
        // CheckSyntax receives a source number instead of a text, so the string has to be in the
        // source's field before the call.
        IoParse().QOR_JobCommand = command;
        return CheckSyntax(kSyntaxSourceJobStart, verbose, 1);
    }
    std::string Log() const { return records_.Log(); }

    test::StateRecords records_;
};

struct Case {
    const char* command;
    std::uint32_t accepted;
    const char* message;  // the refusal logged, "" for none to look for
};

TEST_F(CommandSyntax, AcceptsAndRefusesCommandStrings) {
    // Several rows form pairs around a limit: I32 passes and I33 fails, T70 passes and T71 fails.
    // A message does not imply a refusal: "EI0;" logs one and is still accepted, so both columns
    // are compared separately.
    const Case cases[] = {
        {"C2A1;", 1, ""},
        {"C1:3-5H2;", 1, ""},
        {"C1:LA4;", 1, ""},
        {"C#COPIES#:#FROM#-#TO#A#SIZE#;", 1, ""},
        {"C1I32;C1M200;C1T70;C1S2;", 1, ""},
        {"C1F5,10,20,90A1;C1FRp\"form.mac\"H2;C1G7;C1PX;C1PL2;C1N1J;", 1, ""},
        {"EB\"first page.mac\";EB5;EE6;E3;E612;ET;ETJ;ET3;", 1, ""},
        {"EAH2;EXA1;EI2H1;EJ3Y;", 1, ""},
        {"D+2;D3;F7;K2;Q1;R0;S;X;T2:17;T-1;", 1, ""},
        {"C1#LETTERS", 0, "QOR Command does not end with ; but <S> <C1#LETTERS>"},
        {"C2;", 0, "No commands given C2"},
        {"C0A1;", 0, "Copy page factor is 0 C0A1 Position 0A1"},
        {"C1:0A1;", 0, "Copy page number is 0 C1:0A1"},
        {"C1I33;", 0, "Input Tray not between 1 and 32 C1I33"},
        {"C1M201;", 0, "Input Tray not between 0 and 15: C1M201"},
        {"C1S3;", 0, "For simplex/Duplex command the option is 0, 1 or 2: C1S3"},
        {"C1T71;", 0, "Printing direction argument outsite range 0..70: C1T71"},
        {"C1A0;", 0, "Page Size less 1 C1A0"},
        {"C1B3;", 0, "Page Selection argument needs to be 0 or 1: C1B3"},
        {"C1C3;", 0, "Printing Color argument outsite range 0..2: C1C3"},
        {"C1D-4;", 0, "Printing direction argument outsite range 0..3: C1D-4"},
        {"C1H0;", 0, "Input Tray less 1 C1H0"},
        {"C1O-1;", 0, "Overlay number is less 0 C1O-1"},
        {"C1Q0;", 0, "Page Copy factor < 1 C1Q0"},
        {"C1X0;", 0, "Supress Print on Page is less 1 C1X0"},
        {"C1PZ;", 0, "P must start with X, L or S  C1PZ"},
        {"C1F0;", 0, "Form number is 0 or less C1F0"},
        {"C1F5,1,2,45A1;", 0, "F-Parameter directors not devidable by 90 C1F5,1,2,45A1"},
        {"C1G5,1,2,45A1;", 0, "G-Parameter directors not devidable by 90 C1G5,1,2,45A1"},
        {"C1Z;", 0, "Illegal character Z 90 in C1Z POSITION Z"},
        {"EZ;", 0, "E command must be followed by A, B, I, J, X, 3, 6, E or T EZ;"},
        {"EI0;", 1, "EI or EJ command has no page number: EI0;"},
        {"T-5;", 0, "Error T Command out of range: -5"},
        {"N1;", 0, "Illegal 2 character NN1;"},
        {"K;", 0, "Digit requested ;"},
        {"EB;", 0, "Digit requested ;"},
        {"EB\"open;", 0, "Digit requested \"open;"},
        {"D5x;", 0, "; as EOC missing"},
    };
    for (const Case& c : cases) {
        const std::size_t before = Log().size();
        EXPECT_EQ(Check(c.command), c.accepted) << c.command;
        // An empty text would be found at any position, so such a row checks the return value
        // alone.
        if (*c.message != '\0') {
            EXPECT_NE(Log().find(c.message, before), std::string::npos) << c.command << "\n" << Log().substr(before);
        }
    }
}

TEST_F(CommandSyntax, AStringEndingInAVariableIsRefusedWithoutAMessage) {
    const std::size_t before = Log().size();
    EXPECT_EQ(Check("C1A1;#MORE#"), 0u);
    EXPECT_EQ(Log().find("does not end", before), std::string::npos);
    EXPECT_EQ(Log().find("Illegal", before), std::string::npos);
}

TEST_F(CommandSyntax, AnUnclosedVariableInTheLettersEndsTheElementAndIsAccepted) {
    // TestQORCommand gets a single element without its ';'. The open # stands behind a complete A1
    // here and gives 1, while in place of the copy count it gives 0.
    EXPECT_EQ(TestQORCommand("C1A1#OPEN", 0, 0), 1u);
    EXPECT_NE(Log().find("Variable must start and end with #: C1A1#OPEN"), std::string::npos);
    EXPECT_EQ(TestQORCommand("C#OPEN", 0, 0), 0u) << "an unclosed copy count is refused";
}

TEST_F(CommandSyntax, AnEmptyElementHasNoCommands) {
    // The element between two ';' of a string such as "D+2;;2": it was read
    // from past its end before.
    EXPECT_EQ(TestQORCommand("", 0, 0), 0u);
    EXPECT_EQ(TestQORCommand("", 1, 0), 0u);
    EXPECT_NE(Log().find("No commands given"), std::string::npos);
}

TEST_F(CommandSyntax, CopyFactorsAndModes) {
    struct Modes {
        const char* command;
        std::int32_t k, r;
        std::uint8_t mode;
        const char* warning;
    };
    // The later of two copy letters decides: "K3;Q2;" ends with factor 2 and mode 1, "R3;K2;" with
    // no page repeat and mode 0. R after Q leaves one pass of the whole stream and three of each
    // page. A negative or zero factor is accepted but counts as 0.
    const Modes cases[] = {
        {"K3;Q2;", 2, 0, 1, ""},
        {"Q2;R3;", 1, 3, 2, "Warning: Q and K Parameter set R Parameter to 0. Delete R Parameter in QOR command"},
        {"R3;K2;", 2, 0, 0, "Warning: K sets Q and R Parameter to 0. Delete Q and R Parameter in QOR command"},
        {"C1A1;", 0, 0, 0, ""},
        {"K-3;", 0, 0, 0, ""},
        {"Q0;", 0, 0, 0, ""},
    };
    for (const Modes& c : cases) {
        // The mode of the row before must not show through. The two repeat fields are deliberately
        // not reset: "R3;K2;" leaves 2 in the first, and "C1A1;" has to bring it back to 0 by
        // itself.
        IoParse().QOR_Modus = 0;
        const std::size_t before = Log().size();
        ASSERT_EQ(Check(c.command), 1u) << c.command;
        EXPECT_EQ(IoParse().QOR_RepeatFullDataStream, c.k) << c.command;
        EXPECT_EQ(IoParse().QOR_RepeatEachPage, c.r) << c.command;
        EXPECT_EQ(IoParse().QOR_Modus, c.mode) << c.command;
        if (*c.warning != '\0') {
            EXPECT_NE(Log().find(c.warning, before), std::string::npos) << c.command;
        }
    }
    Check("K4;");
    EXPECT_EQ(GetIntVariable("#QORCOPYFACTOR_K#"), 4);
}

TEST_F(CommandSyntax, AFailedCheckPutsTheSevenFieldsBack) {
    ASSERT_EQ(Check("K4;F9;ETJ;EI5H1;S;"), 1u);
    EXPECT_EQ(TriggersCommands().QOR_SavePageMacro, 1);
    // Cleared by hand because S in the next string sets it to 1 again. Only a restore can then
    // make it 0 at the end.
    TriggersCommands().QOR_SavePageMacro = 0;
    // The faulty I99 stands last, so the elements in front of it have been read with values of
    // their own (R2, F3, EI2) before the check fails. The expected 4, 9 and 5 are those of the
    // first string.
    EXPECT_EQ(Check("R2;F3;ET;EI2H1;S;C1I99;"), 0u);
    EXPECT_EQ(IoParse().QOR_RepeatFullDataStream, 4);
    EXPECT_EQ(IoParse().QOR_RepeatEachPage, 0);
    EXPECT_EQ(IoParse().QOR_Modus, 0);
    EXPECT_EQ(PclParse().QOR_FormNumber, 9);
    EXPECT_EQ(IoParse().QOR_ET_Mode, 2);
    EXPECT_EQ(TriggersParse().QOR_EI_Number, 5u);
    EXPECT_EQ(TriggersCommands().QOR_SavePageMacro, 0);
}

TEST_F(CommandSyntax, ASnapshotThatCannotBeMadeFailsTheCheckAndChangesNothing) {
    IoParse().QOR_RepeatFullDataStream = 7;
    // The failure is switched on just for this check and off again right after it. The 7 set
    // before differs from the 2 that K2 would store.
    test::FailAllocation(1);
    EXPECT_EQ(Check("K2;"), 0u);
    test::FailAllocation(0);
    EXPECT_EQ(IoParse().QOR_RepeatFullDataStream, 7);
    EXPECT_NE(Log().find("Malloc Error CheckSyntax"), std::string::npos);
}

TEST_F(CommandSyntax, ElementsSetTheJobState) {
    // EI3 and EJ2 share one number and the smaller, 2, stays. F-12 stores 12, without its sign.
    ASSERT_EQ(Check("EI3H1;EJ2H1;F-12;ETJ;"), 1u);
    EXPECT_EQ(TriggersParse().QOR_EI_Number, 2u) << "the smallest copy number";
    EXPECT_EQ(PclParse().QOR_FormNumber, 12);
    EXPECT_EQ(IoParse().QOR_ET_Mode, 2);
    ASSERT_EQ(Check("T2:17;"), 1u);
    EXPECT_EQ(PclParse().QOR_FormNumber, 0) << "T clears the form number";
    // The form number is already 0 from the T element, so this shows that F4 is accepted without
    // storing its 4.
    AddChangeVariable(0, "!DIMM_EMULATION!", "1", 5, 0);
    ASSERT_EQ(Check("F4;"), 1u);
    EXPECT_EQ(PclParse().QOR_FormNumber, 0) << "no form number under the module emulation";
}

TEST_F(CommandSyntax, AcceptedPageLettersSetTheirBits) {
    TriggersParse().PageCommandMask = 0;
    // The string holds thirteen page commands (S, H, M, J, PL, PS, B, D, A, C, Y, T and PM), and
    // 0x1FFF is thirteen bits, one for each.
    ASSERT_EQ(Check("C1S1H2M3JPL2PS3B1D1A2C1YT5PM1;"), 1u);
    EXPECT_EQ(TriggersParse().PageCommandMask, 0x1FFFu);
    TriggersParse().PageCommandMask = 0;
    ASSERT_EQ(Check("C1A-2H#TRAY#C0I-3;"), 1u);
    EXPECT_EQ(TriggersParse().PageCommandMask, 0u) << "negative, variable and colour 0 set no bit";
    ASSERT_EQ(Check("C1PX;"), 1u);
    // PX sets two bits at once, 0x10 and 0x20.
    EXPECT_EQ(TriggersParse().PageCommandMask, 0x30u);
}

TEST_F(CommandSyntax, RefusalsArePrintedOnlyOnceSOrXMadeTheCheckVerbose) {
    const auto printed = [&](const char* command) {
        ::testing::internal::CaptureStdout();
        Check(command);
        // Output still in the C buffer has to reach the captured stream before it is read.
        std::fflush(stdout);
        return ::testing::internal::GetCapturedStdout();
    };
    EXPECT_EQ(printed("C1I33;"), "");
    EXPECT_EQ(printed("X;C1I33;"), "Input Tray not between 1 and 32 C1I33\n");
    EXPECT_EQ(printed("S;C1S3;"), "For simplex/Duplex command the option is 0, 1 or 2: C1S3\n");
    EXPECT_EQ(printed("C1I33;X;"), "") << "X acts only from where it stands";
}

TEST_F(CommandSyntax, ChangeQORCopyFactorReplacesTheCopyElement) {
    // The letter in use is kept but written in upper case, and its element moves to the end:
    // "r5;C1A1;" becomes "C1A1;R3;". Without a copy element K is added, and several of them shrink
    // to one.
    const struct {
        const char* before;
        const char* after;
    } cases[] = {
        {"C1A1;q2;", "C1A1;Q3;"},
        {"C1A1;", "C1A1;K3;"},
        {"r5;C1A1;", "C1A1;R3;"},
        {"K7;C1A1;K8;", "C1A1;K3;"},
    };
    for (const auto& c : cases) {
        TriggersCommands().Qor_Command = c.before;
        IoParse().QOR_JobCommand.clear();
        ChangeQORCopyFactor(3);
        EXPECT_EQ(std::string(TriggersCommands().Qor_Command.c_str()), c.after) << c.before;
        EXPECT_TRUE(IoParse().QOR_JobCommand.empty()) << "an empty job command stays empty";
    }
    TriggersCommands().Qor_Command = "C1A1;";
    // A factor of 0 changes nothing; no "K0;" is added.
    ChangeQORCopyFactor(0);
    EXPECT_EQ(std::string(TriggersCommands().Qor_Command.c_str()), "C1A1;");

    TriggersCommands().Qor_Command = "C1Z;";
    ChangeQORCopyFactor(2);
    EXPECT_TRUE(TriggersCommands().Qor_Command.empty()) << "a string that fails is dropped";
    TriggersCommands().Qor_Command = "C1Z#V#;";
    // Z would be refused as in the string before, but the variable's text is not known yet, so the
    // string is kept and still gets its copy element.
    ChangeQORCopyFactor(2);
    EXPECT_EQ(std::string(TriggersCommands().Qor_Command.c_str()), "C1Z#V#;K2;") << "one with a variable waits";

    // 2,045 characters and "K2;" would pass the room: emptied, not cut.
    std::string longCommand;
    // 409 times 5 characters are 2,045, and the three of "K2;" make 2,048.
    for (int i = 0; i < 409; ++i) longCommand += "C1A1;";
    TriggersCommands().Qor_Command = longCommand;
    ChangeQORCopyFactor(2);
    EXPECT_TRUE(TriggersCommands().Qor_Command.empty());
    EXPECT_NE(Log().find("Commands->Qor_Command too big"), std::string::npos);

    TriggersCommands().Qor_Command = "C1A1;";
    // With a job command present the result goes there: the configured string with the new factor
    // takes the place of "K9;", and the source changes to the configuration.
    IoParse().QOR_JobCommand = "K9;";
    ChangeQORCopyFactor(4);
    EXPECT_EQ(std::string(IoParse().QOR_JobCommand.c_str()), "C1A1;K4;");
    EXPECT_EQ(IoParse().QOR_RepeatFullDataStream, 4);
    EXPECT_EQ(JobCommandSource(), kCommandFromConfiguration);
}

TEST_F(CommandSyntax, StringServices) {
    // An array, since the text is rewritten in place. Both Q elements go, the lower-case one and
    // the last one without a ';', and what remains is in upper case.
    char text[] = "c1a1;q2;k3;Q4";
    EXPECT_EQ(Erase_OneQOR_Command('Q', text), 'Q');
    EXPECT_STREQ(text, "C1A1;K3;");
    const char* command = "C1EA2;EA3;";
    // The EA at offset 2 lies inside the C1 element and is passed over. Only one at the start of
    // the string or behind a ';' counts, here at offset 6.
    EXPECT_EQ(GetNextECommand(command, "EA"), command + 6);
    const char* atStart = "EA1;";
    EXPECT_EQ(GetNextECommand(atStart, "EA"), atStart);
    EXPECT_EQ(GetNextECommand("C1EB;", "EA"), nullptr);
}

}  // namespace
}  // namespace qor
