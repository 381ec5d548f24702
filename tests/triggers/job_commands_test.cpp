// The job-level elements: the stapling table, the separate PJL job of EI and
// EJ, the pages of EB and EE, the report-lines macro.
#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/globals.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/pcl_fields.h"
#include "support/output_capture.h"
#include "support/run_process.h"
#include "support/state_fixture.h"
#include "triggers/command_language.h"
#include "triggers/command_syntax.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string kUel = E + "%-12345X";

class JobCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir_ = &records_.UseWorkingDirectory();
        BaseCommands().LogMode = 101;
        MakroDownloadActive = 1;
    }
    void TearDown() override {
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
    }
    // Takes everything queued so far and leaves the chain empty, so each call returns only what
    // was queued since the call before, and an empty string means that nothing was.
    static std::string Fed() {
        std::string all;
        for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
            all.append(reinterpret_cast<const char*>(d->Data), d->HeapLen);
        FreeDataBufferChain(BaseParse().ReFeedChain);
        BaseParse().ReFeedChain = nullptr;
        return all;
    }
    static std::string Staple(std::int32_t code) {
        char line[510];
        return GetStaplePJLCommand(line, sizeof line, code);
    }
    test::StateRecords records_;
    const test::TempDir* dir_ = nullptr;
};

TEST_F(JobCommands, TheStaplingLineComesFromTheTableByTheNumberOfT) {
    // Sections are matched by Val and not by their names: T5 finds the one named [1]. The code is
    // the number plus 2, so T-1 gives 1, T0 gives 2 and T5 gives 7, which leaves 0 for no
    // stapling.
    test::WriteFile(dir_->file("stapling.ini"),
                    "[-1]\nVal=-1\nPJL=@PJL SET STAPLE=NONE\n"
                    "[0]\nVal=0\nPJL=@PJL SET STAPLE=\"#WHO#\"\\x41\n"
                    "[1]\nVal=5\n"
                    "[2]\nPJL=@PJL SET STAPLE=NEVER\n");
    // The quote and the byte 0x01 in the value each come out as an underscore, while the quotes
    // written in the table itself stay and its \x41 becomes A.
    AddChangeVariable(0, "#WHO#", "a\"b\x01", 5, 0);
    const struct {
        const char* command;
        std::int32_t code;
        std::string line;
    } cases[] = {
        {"T-1;", 1, "@PJL SET STAPLE=NONE\n"},
        // A value from a variable cannot end the PJL string or the line.
        {"C1A4;t0;", 2, "@PJL SET STAPLE=\"a_b_\"A\n"},
        // A matching section without PJL: the comment line.
        {"T5;", 7, "@PJL COMMENT \"No Stapling\"\n"},
        // The table ends at the first section without Val.
        {"T6;", 8, ""},
        {"T-2;", 0, ""},
        // The largest number the code holds; past it, up to what a long
        // holds and beyond, no stapling.
        {"T2147483645;", 2147483647, ""},
        {"T2147483646;", 0, ""},
        {"T99999999999999999999999999;", 0, ""},
    };
    for (const auto& c : cases) {
        IoParse().QOR_JobCommand = c.command;
        PclParse().QOR_StapleCode = 0;
        QOR_HandleStapleElement();
        EXPECT_EQ(PclParse().QOR_StapleCode, c.code) << c.command;
        EXPECT_EQ(Staple(c.code), c.line) << c.command;
    }
    EXPECT_EQ(Staple(0), "");
}

// Code 2 is that of T0. Without the file the line is empty, not the comment line that a section
// without PJL gives.
TEST_F(JobCommands, AMissingStaplingTableGivesNoLine) { EXPECT_EQ(Staple(2), ""); }

TEST_F(JobCommands, EiQueuesASeparateJobWithTheCopysPages) {
    const std::string frameHead = kUel + "@PJL JOB NAME=\"MYQORJOB\" DISPLAY=\"MY QOR JOB\"\n";
    const std::string frameTail = E + "%0A" + kUel + "@PJL EOJ NAME=\"MYQORJOB\"\n" + kUel;
    IoParse().ADD_PJL_TOVARIN_COMMENT = 0;
    // EI1 is the element of copy 1 and its O5 names the macro: inside the job frame stands &f5y4X,
    // which selects macro id 5 and enables it as an overlay.
    IoParse().QOR_JobCommand = "C1A1;EI1O5;";
    ASSERT_EQ(CheckSyntax(kSyntaxSourceJobStart, 0, 1), 1u);
    IoParse().QOR_ActualCopyNumber = 1;
    TestEICommand("EI");
    const std::string fed = Fed();
    EXPECT_EQ(fed, frameHead + "@PJL ENTER LANGUAGE=PCL\n" + E + "&f5y4X" + frameTail) << fed;
    // The call must leave the command string as it was, because the check for copy 2 reads the
    // same string again.
    EXPECT_EQ(std::string(IoParse().QOR_JobCommand.c_str()), "C1A1;EI1O5;");
    // Copy 2 has none of its own; a D element names copy 1.
    IoParse().QOR_ActualCopyNumber = 2;
    TestEICommand("EI");
    EXPECT_EQ(Fed(), "");
    IoParse().QOR_JobCommand = "D1;EI1O5;";
    TestEICommand("EI");
    EXPECT_EQ(Fed(), frameHead + "@PJL ENTER LANGUAGE=PCL\n" + E + "&f5y4X" + frameTail);
    // EI12 is no element of copy 1.
    IoParse().QOR_JobCommand = "EI12O5;";
    IoParse().QOR_ActualCopyNumber = 1;
    TestEICommand("EI");
    EXPECT_EQ(Fed(), "");
}

TEST_F(JobCommands, EbAndEeSendTheNumberedMacroFile) {
    // There is no 4.mac, so EB4 is checked only up to the selection of its macro id.
    test::WriteFile(dir_->file("5.mac"), "MACRO5");
    IoParse().ADD_PJL_TOVARIN_COMMENT = 0;
    {
        test::OutputCapture out;
        IoParse().QOR_JobCommand = "EB5;EB4;EE5;";
        // Text queued for the filter before stays queued.
        AddStringToReFeed("queued", 0, nullptr, 0, 1);
        QOR_TestBeginEndAddedPages("EB");
        const std::string eb5 = kUel + "@PJL ENTER LANGUAGE=PCL\n" + E + "&tP" + E + "&f5Y" + "MACRO5";
        const std::string eb4 = kUel + "@PJL ENTER LANGUAGE=PCL\n" + E + "&tP" + E + "&f4Y";
        const std::string text = out.Text();
        EXPECT_EQ(text.rfind(eb5, 0), 0u) << text;
        EXPECT_NE(text.find(E + "&f2X", eb5.size()), std::string::npos) << text;
        EXPECT_NE(text.find(eb4), std::string::npos) << text;
        EXPECT_EQ(Fed(), "queued");
    }
    {
        test::OutputCapture out;
        // The EE5 comes from the command string set in the block above. These pages follow inside
        // a running job, so no UEL or ENTER LANGUAGE is expected before them.
        QOR_TestBeginEndAddedPages("EE");
        const std::string text = out.Text();
        EXPECT_EQ(text.rfind(E + "&tP" + E + "&f5YMACRO5" + E + "&f2X", 0), 0u) << text;
        // The tail is 14 bytes long: 5 for the page eject &l0H with its escape and 9 for the UEL.
        EXPECT_EQ(text.substr(text.size() - 14), E + "&l0H" + kUel) << text;
        EXPECT_EQ(PclParse().PjlHeaderText, 1);
    }
    {
        // A file that holds its own job frame is complete in itself.
        test::WriteFile(dir_->file("7.mac"), kUel + "OWN");
        PclParse().ERASEALLPJL = 1;
        test::OutputCapture out;
        IoParse().QOR_JobCommand = "EB7;EB\"x.mac\";";
        QOR_TestBeginEndAddedPages("EB");
        // The whole output is compared: no frame stands before the macro id, no &f2X to execute
        // the macro follows the content, and the element naming x.mac, which was not written here,
        // adds nothing.
        EXPECT_EQ(out.Text(), E + "&tP" + E + "&f7Y" + kUel + "OWN");
    }
}

TEST_F(JobCommands, TheReportLinesMacroDrawsItsBars) {
    test::OutputCapture out;
    // The fourth value is the number of bars, the fifth the shading and the last the offset across
    // the stepping direction: 3 bars, *c10G and 500 decipoints from the left. The zeros for step,
    // thickness and length give 240, 120 and 14400. The step stands only between bars, so there
    // are two steps for three bars.
    AddChangeVariable(0, "#REPORTLINES#", "0,0,0,3,10,0,0,500", 11, 0);
    QOR_WriteFormAndReportMacros();
    EXPECT_EQ(out.Text(), E + "&f17598Y" + E + "&fX" + E + "&fS" + E + "&lE" + E + "*c10G" + E + "&a500.00h0.00V" + E +
                              "*c14400.0h120.0V" + E + "*c2P" + E + "&a+240.0V" + E + "*c2P" + E + "&a+240.0V" + E +
                              "*c2P" + E + "&f1S" + E + "&f1X" + E + "&f10X");
}

TEST_F(JobCommands, TheReportLinesPatternsAndVerticalBars) {
    test::OutputCapture out;
    // The seventh value, 90, turns the bars upright, so the axes change places: start 100 and step
    // 300 are now horizontal, offset 200 is vertical, and a bar is 50 wide and 1000 high. The
    // shading -1 selects the downloaded pattern, filled with *c4P.
    AddChangeVariable(0, "#REPORTLINES#", "100,300,50,2,-1,1000,90,200", 11, 0);
    QOR_WriteFormAndReportMacros();
    // The explicit length keeps the zero bytes, at which a plain C string would end, and equals
    // the 14 announced in *c14W.
    const std::string pattern = E + "*c14W" + std::string("\x14\0\x01\0\0\x02\0\x08\x02\x58\x02\x58\x11\x44", 14);
    const std::string text = out.Text();
    EXPECT_NE(text.find(pattern + E + "&a200.00v100.00H" + E + "*c1000.0v50.0H" + E + "*c4P" + E + "&a+300.0H" + E +
                        "*c4P" + E + "&f1S"),
              std::string::npos);
    // Gives the text after the separator, or an empty string and not null when there is none.
    EXPECT_STREQ(GetNextArgument("1,2", ','), "2");
    EXPECT_STREQ(GetNextArgument("12", ','), "");
}

}  // namespace
}  // namespace qor
