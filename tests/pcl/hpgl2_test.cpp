// HP-GL/2 inside PCL jobs: what passes unchanged, the rewrites of each
// mnemonic the filter follows, the parameter texts it records, and the way
// out of HP-GL/2.
#include "pcl/hpgl2.h"

#include <gtest/gtest.h>

#include <string>

#include "config/variables.h"
#include "job_run_support.h"
#include "pcl/colour.h"
#include "pcl/pcl_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";
const std::string Enter = E + "%1B";
const std::string Leave = E + "%0A";

TEST(Hpgl2, PlotPassesUnchangedAndIsLeftAtEscPercentA) {
    test::JobRun run;
    const std::string job = E + "E" + Enter + "IN;SP1;PD100,100;PU0,0;\nLBlabel\x03" + Leave + "text";
    EXPECT_EQ(test::Hex(run.Run(job)), test::Hex(job));
    EXPECT_EQ(PclParse().Gl2State, 0);
}

TEST(Hpgl2, EraseGl2ResetWritesInAsPu) {
    test::JobRun run;
    PclParse().ERASEGL2RESET = 1;
    EXPECT_EQ(run.Run(Enter + "IN;SP1;PD100,100;" + Leave), Enter + "PU;SP1;PD100,100;" + Leave);
}

TEST(Hpgl2, ConfiguredTerminatorIsToldBeforeTheFirstLabel) {
    test::JobRun run;
    PclParse().GL2INITDTCHAR = '|';
    const std::string out = run.Run(Enter + "IN;LBfirst|PU;LBsecond|" + Leave);
    EXPECT_EQ(out, Enter + "IN;DT|LBfirst|PU;LBsecond|" + Leave);
}

TEST(Hpgl2, TheJobsOwnTerminator) {
    test::JobRun run;
    PclParse().GL2INITDTCHAR = '|';
    // After DT the next byte is the terminator and the printer knows it.
    const std::string job = Enter + "DT*;LBa|PD*PU;" + Leave;
    EXPECT_EQ(run.Run(job), job);
    EXPECT_EQ(PclParse().Gl2LabelTerminator, '*');
}

TEST(Hpgl2, MnemonicsInsideLabelsQuotesAndPenDataAreText) {
    test::JobRun run;
    PclParse().GL2GLUNKNOWNCMD2LABEL = 1;  // an unknown pair would become a label
    const std::string job = Enter + "CO\"XY;PD\";PE<=XYZ;LBQQ\x03" "SP1;" + Leave;
    EXPECT_EQ(run.Run(job), job);
}

TEST(Hpgl2, UnknownPairs) {
    {
        test::JobRun run;
        run.UseLog();
        const std::string job = Enter + "XX1;" + Leave;
        EXPECT_EQ(run.Run(job), job);
        EXPECT_NE(run.Log().find("GL Error XX  " + std::to_string('X' * 127 + 'X')), std::string::npos);
    }
    {
        test::JobRun run;
        PclParse().GL2GLUNKNOWNCMD2LABEL = 1;
        // The pair and the text up to the terminator print as a label.
        EXPECT_EQ(run.Run(Enter + "XXab\x03PD;" + Leave), Enter + "LBXXab\x03PD;" + Leave);
    }
}

TEST(Hpgl2, EscEOrEscPercentLeavesHpgl2) {
    for (std::uint8_t toLabel : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(toLabel));
        test::JobRun run;
        PclParse().GL2GLUNKNOWNCMD2LABEL = toLabel;
        const std::string job = Enter + "PD;" + E + "Etext" + Enter + "PU;" + E + "%-12345X";
        const std::string out = run.Run(job);
        EXPECT_EQ(out.substr(0, 9), Enter + "PD;" + E + "E");
        EXPECT_EQ(PclParse().Gl2State, 0);
    }
}

TEST(Hpgl2, PlotSizeSetsThePageSize) {
    struct Case {
        const char* params;
        std::int32_t size;
    } cases[] = {
        {"11880,8400", 26}, {"8400,11880", 26}, {"11980,8310", 26}, {"16800,11880", 27},
        {"23700,16900", 28}, {"33640,23760", 29}, {"47560,33640", 30}, {"1000,1000", -1}, {"11880", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.params);
        test::JobRun run;
        AddChangeIntVariable("#VAR_PAGESIZE#", -1);
        run.Run(Enter + "PS" + c.params + ";" + Leave);
        EXPECT_EQ(GetIntVariable("#VAR_PAGESIZE#"), c.size);
    }
}

TEST(Hpgl2, ScaleAndInputWindowTexts) {
    test::JobRun run;
    test::JobRun::Feed(Enter + "IR5,5,95,95;SC0,100,0,100;SP1;");
    EXPECT_EQ(PclParse().Gl2ScaleText.str(), "0,100,0,100;");
    EXPECT_EQ(PclParse().Gl2InputWindowText.str(), "5,5,95,95;");
    // While a form of the command language is active IR records nothing.
    PclParse().QOR_FormNumber = 1;
    test::JobRun::Feed("IR10,10,90,90;");
    EXPECT_EQ(PclParse().Gl2InputWindowText.str(), "5,5,95,95;");
    PclParse().QOR_FormNumber = 0;
    // A text of more than 48 bytes is not taken.
    test::JobRun::Feed("SC" + std::string(49, '1') + ";PD;");
    EXPECT_EQ(PclParse().Gl2ScaleText.str(), "");
    test::JobRun::Feed("SC1,2,3,4\nPD;");
    EXPECT_EQ(PclParse().Gl2ScaleText.str(), "1,2,3,4");
}

TEST(Hpgl2, ScaleTextSplitAcrossInputBuffersIsKeptWhole) {
    // The text lands on every position around the analyse buffers' ends.
    for (std::size_t pad = 4080; pad < 4110; ++pad) {
        SCOPED_TRACE(pad);
        test::JobRun run;
        const std::string job = E + "E" + std::string(pad, 'x') + Enter + "SC-10.5,210,0,297;PD;" + Leave;
        EXPECT_EQ(run.Run(job), job);
        EXPECT_EQ(PclParse().Gl2ScaleText.str(), "-10.5,210,0,297;");
    }
}

TEST(Hpgl2, FontNumbersAndPenZeroOnAForm) {
    test::JobRun run;
    PclParse().QOR_FormNumber = 1;
    test::JobRun::Feed(Enter + "FI1234;FN25000;FI0;FI;TR0;SP0;");
    EXPECT_EQ(run.Take(), Enter + "FI5234;FN21000;FI0;FI;TR1;SP0;");
    // More digits than a font number has pass as they came.
    test::JobRun::Feed("FI12345678901;");
    EXPECT_EQ(run.Take(), "FI12345678901;");
    // Without a form they pass unchanged.
    PclParse().QOR_FormNumber = 0;
    test::JobRun::Feed("FI1234;TR0;");
    EXPECT_EQ(run.Take(), "FI1234;TR0;");
}

TEST(Hpgl2, BytesHeldWhenTheDataEndAreWritten) {
    test::JobRun run;
    test::JobRun::Feed(Enter + "SP1;P");
    Gl2WriteHeldBytes();
    EXPECT_EQ(run.Take(), Enter + "SP1;P");
    PclParse().QOR_FormNumber = 1;
    test::JobRun::Feed("FI12");
    Gl2WriteHeldBytes();
    EXPECT_EQ(run.Take(), "FI4012");
}

TEST(Hpgl2, PenColoursAndPages) {
    test::JobRun run;
    AddChangeIntVariable("#PAGECOUNT#", 0);
    test::JobRun::Feed(Enter + "PC1,255,0,0;PC2,0,128;PG;");
    ASSERT_NE(PclParse().CurrentPalette, nullptr);
    const ColorIndex* pen = PclParse().CurrentPalette->Pens;
    ASSERT_NE(pen, nullptr);
    EXPECT_EQ(pen->Index, 2);
    EXPECT_EQ(pen->Components[0], 0);
    EXPECT_EQ(pen->Components[1], 128);
    EXPECT_EQ(pen->Components[2], 0);
    ASSERT_NE(pen->Next, nullptr);
    EXPECT_EQ(pen->Next->Components[0], 255);
    EXPECT_EQ(GetIntVariable("#PAGECOUNT#"), 1);
    // IN clears the pens and the job's terminator.
    test::JobRun::Feed("DT#;IN;");
    EXPECT_EQ(PclParse().CurrentPalette->Pens, nullptr);
    EXPECT_EQ(PclParse().Gl2LabelTerminator, PclParse().GL2INITDTCHAR);
}

}  // namespace
}  // namespace qor
