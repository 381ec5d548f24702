#include "pcl/macros.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "pcl/colour.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "pcl/sequence_test_support.h"
#include "support/output_capture.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

constexpr std::uint32_t kMacroControl = 36120;  // ESC & f # X
constexpr std::uint32_t kMacroId = 36121;       // ESC & f # Y
const std::string Guard = E + ")s-999Z";

// State records with a working directory holding macro files.
class MacroTest : public ::testing::Test {
protected:
    void SetUp() override {
        IoCommands().NOPRINTING = 0;
        dir_ = &records_.UseWorkingDirectory();
        MakroDownloadActive = 1;
    }
    void WriteMacro(std::int64_t id, const std::string& bytes) { WriteFile(dir_->file(std::to_string(id) + ".mac"), bytes); }
    // Runs the handler on a complete sequence.
    EscEnd Run(std::uint32_t key, const std::string& seq) {
        Collect(seq);
        return HandleMacroSequence(key, FinalOf(seq));
    }

    StateRecords records_;
    OutputCapture out_;
    const TempDir* dir_ = nullptr;
};

TEST_F(MacroTest, MacroFileLoadedOncePerCycleBelowReloadLimit) {
    WriteMacro(5, "FIVE");
    WriteMacro(30000, "BIG");
    WriteMacro(200000, "HUGE");
    struct Step {
        std::string seq;
        std::string collected;  // the sequence the tail writes
        std::string refeed;     // the file's bytes, interpreted after it
    } steps[] = {
        {E + "&f5Y", Guard + E + "&f5Y", "FIVE"},
        {E + "&f5Y", E + "&f5Y", ""},  // loaded before in this cycle
        // From RELOADMACROSABOVE (25,000) to 119,088 the file is read at every use.
        {E + "&f30000Y", Guard + E + "&f30000Y", "BIG"},
        {E + "&f30000Y", Guard + E + "&f30000Y", "BIG"},
        {E + "&f200000Y", Guard + E + "&f200000Y", "HUGE"},
        {E + "&f200000Y", E + "&f200000Y", ""},
        // No file, no error macro: the sequence passes unchanged.
        {E + "&f9Y", E + "&f9Y", ""},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(Run(kMacroId, s.seq), EscEnd::Tail) << s.seq;
        EXPECT_EQ(Collected(), s.collected) << s.seq;
        EXPECT_EQ(ReFeedText(), s.refeed) << s.seq;
        ClearReFeed();
    }
    EXPECT_EQ(GetIntVariable("#VAR_FORMSLOAD_COUNTER#"), 4);
    EXPECT_EQ(out_.Text(), "");
}

TEST_F(MacroTest, ErrorMacroReplacesAFileThatCannotBeRead) {
    WriteMacro(7, "ERROR-MACRO");
    PclParse().ONLOADERRORMACROID = 7;
    EXPECT_EQ(Run(kMacroId, E + "&f9Y"), EscEnd::Tail);
    EXPECT_EQ(Collected(), Guard + E + "&f9Y");
    EXPECT_EQ(ReFeedText(), "ERROR-MACRO");
    EXPECT_EQ(PclParse().MacroFromFileSign, 7);
    ClearReFeed();
    // The error macro itself is loaded once too.
    EXPECT_EQ(Run(kMacroId, E + "&f11Y"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f11Y");
    EXPECT_EQ(ReFeedText(), "");
}

TEST_F(MacroTest, FastLoadingWritesTheFileUninterpreted) {
    WriteMacro(5, E + "&f5y0X" + "macro body" + E + "&f1X");
    PclParse().FASTMACROLOADING = 1;
    EXPECT_EQ(Run(kMacroId, E + "&f5Y"), EscEnd::Tail);
    EXPECT_EQ(ReFeedText(), "");
    EXPECT_EQ(Collected(), Guard + E + "&f5Y");
    EXPECT_EQ(out_.Text(), E + "&f5Y" + E + "&f5y0Xmacro body" + E + "&f1X");
}

TEST_F(MacroTest, DownloadsSwitchedOffByPrivateCommandLoadNothing) {
    WriteMacro(5, "FIVE");
    // ESC ) s -999 Z switches macro downloads off and is itself kept.
    EXPECT_EQ(Run(20624, E + ")s-999Z"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + ")s-999Z");
    EXPECT_EQ(MakroDownloadActive, 0);
    EXPECT_EQ(Run(kMacroId, E + "&f5Y"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f5Y");
    EXPECT_EQ(ReFeedText(), "");
    // Macro control passes unchanged as well.
    EXPECT_EQ(Run(kMacroControl, E + "&f0X"), EscEnd::Tail);
    EXPECT_EQ(PclCommands().MacroDepth, 0);
}

TEST_F(MacroTest, ManyLoadedIdsAreAllRemembered) {
    // Far more than 253 characters of ",id," entries: each id is still loaded
    // only once.
    for (int id = 1000; id < 1100; ++id) WriteMacro(id, "M");
    for (int round = 0; round < 2; ++round) {
        for (int id = 1000; id < 1100; ++id) {
            Run(kMacroId, E + "&f" + std::to_string(id) + "Y");
            EXPECT_EQ(ReFeedText(), round == 0 ? "M" : "") << id;
            ClearReFeed();
        }
    }
    EXPECT_EQ(PclParse().LoadedMacroIds.view().size(), 600u);
}

TEST_F(MacroTest, CombinedSequenceContinuesAfterTheFile) {
    WriteMacro(5, "FIVE");
    // ESC & f 5 y 2 X: the id ends its own sequence; its remaining
    // parameters follow the file's contents as ESC & f 2 X.
    Collect(E + "&f5y");
    EXPECT_EQ(HandleMacroId('y'), EscEnd::Tail);
    EXPECT_EQ(Collected(), Guard + E + "&f5Y");
    EXPECT_EQ(PclParse().EscActive, 0);
    EXPECT_EQ(ReFeedText(), "FIVE" + E + "&f");
    EXPECT_EQ(PclParse().CurrentMacroId, -5);
}

TEST_F(MacroTest, GuardThatDoesNotFitIsWrittenFirst) {
    WriteMacro(5, "FIVE");
    const std::string seq = E + "&f" + std::string(248, '0') + "5Y";  // 253 bytes
    EXPECT_EQ(Run(kMacroId, seq), EscEnd::Tail);
    EXPECT_EQ(Collected(), seq);
    EXPECT_EQ(out_.Text(), Guard);
}

TEST_F(MacroTest, OwnMacroIdsAreNotGuardedOrLoaded) {
    WriteMacro(25997, "A");
    WriteMacro(28309, "B");
    EXPECT_EQ(Run(kMacroId, E + "&f25997Y"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f25997Y");
    EXPECT_EQ(ReFeedText(), "A");
    ClearReFeed();
    EXPECT_EQ(Run(kMacroId, E + "&f28309Y"), EscEnd::Tail);
    EXPECT_EQ(ReFeedText(), "");
    EXPECT_EQ(TestAreWeInAMacro(), 1);  // the page macro counts as a macro
}

TEST_F(MacroTest, DefinitionSavesAndRestoresThePageState) {
    PclParse().TextParsingMethod = 21;
    PclParse().PrimaryFontActive = 0;
    PclParse().SelectedFontId = 12;
    PclParse().Fonts[1].Typeface = 4099;
    PclCommands().PCL_X_SCALING = 90.0;
    PclCommands().PCL_Y_SCALING = 80.0;
    PclCommands().PCL_SCALINGMACROS = 0;  // macros are not to be scaled
    Run(kMacroId, E + "&f7Y");
    EXPECT_EQ(Run(kMacroControl, E + "&f0X"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f0X");
    EXPECT_EQ(PclCommands().MacroDepth, 1);
    EXPECT_EQ(TestAreWeInAMacro(), 1);
    EXPECT_EQ(PclParse().TextParsingMethod, 0);
    EXPECT_EQ(PclParse().MacroTextParsingMethod, -1);
    EXPECT_EQ(PclParse().PrimaryFontActive, 1);
    EXPECT_EQ(PclParse().Fonts[1].Typeface, 0);  // cleared inside the definition
    EXPECT_EQ(PclCommands().PCL_X_SCALING, 100.0);
    EXPECT_EQ(ReFeedText(), "");

    // Inside: a font of the macro's own.
    PclParse().Fonts[0].Typeface = 16602;
    PclParse().Fonts[0].SymbolSet = E + "(19U";
    PclParse().PrimaryFontActive = 0;
    PclParse().SelectedFontId = -999999;
    EXPECT_EQ(Run(kMacroControl, E + "&f1X"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f1X" + E + "&t21P");  // the job's method follows the definition
    EXPECT_EQ(PclCommands().MacroDepth, 0);
    EXPECT_EQ(PclParse().TextParsingMethod, 21);
    EXPECT_EQ(PclParse().SelectedFontId, 12);
    EXPECT_EQ(PclParse().Fonts[1].Typeface, 4099);
    EXPECT_EQ(PclParse().Fonts[0].Typeface, 0);
    EXPECT_EQ(PclCommands().PCL_X_SCALING, 90.0);
    EXPECT_EQ(PclCommands().PCL_Y_SCALING, 80.0);

    // Executing the macro puts its font and slot in force.
    PclParse().PrimaryFontActive = 1;
    EXPECT_EQ(Run(kMacroControl, E + "&f2X"), EscEnd::Tail);
    EXPECT_EQ(PclParse().PrimaryFontActive, 0);
    EXPECT_EQ(PclParse().Fonts[0].Typeface, 16602);
    EXPECT_EQ(PclParse().SelectedFontId, -999999);
    EXPECT_EQ(PclParse().PageHasContent, 1);
}

TEST_F(MacroTest, DefinitionStartWithRasterSizeResetsClipping) {
    PclParse().RasterSrcWidth = 2400;
    AddChangeIntVariable("#VAR_PAGESIZE#", 26);
    AddChangeIntVariable("#VAR_ORIENTATION#", 0);
    // With a lower-case letter the definition start ends its sequence and the
    // rest continues behind the clipping reset.
    Collect(E + "&f0x");
    EXPECT_EQ(HandleMacroControl('x'), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f0X");
    EXPECT_EQ(PclParse().EscActive, 0);
    EXPECT_EQ(ReFeedText(), E + "&fS" + E + "&ahV" + E + "*r5000s7200T" + E + "&f1S" + E + "&f");
}

TEST_F(MacroTest, DefinitionEndThatDoesNotFitWritesSequenceFirst) {
    Run(kMacroControl, E + "&f0X");
    const std::string seq = E + "&f" + std::string(248, '0') + "1X";
    EXPECT_EQ(Run(kMacroControl, seq), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(PclParse().EscActive, 0);
    EXPECT_EQ(out_.Text(), seq + E + "&t0P");
}

TEST_F(MacroTest, CallOfAFileMacroReestablishesMarginsAndMethod) {
    WriteMacro(5, "FIVE");
    Run(kMacroId, E + "&f5Y");
    ClearReFeed();
    PclParse().RightMargin = 500;
    PclParse().LeftMargin = 10;
    PclParse().TextParsingMethod = 83;
    PclParse().SAP_UNICODE = 1;
    PclParse().SourceTransparency = 1;
    EXPECT_EQ(Run(kMacroControl, E + "&f3X"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(out_.Text(), E + "&psci6cS" + E + "*v1S" + E + "&a10000M" + E + "&aL" + E + "&f3X" + E + "&a500M" + E +
                               "&a10L" + E + "*v1n0O" + E + "&t0P");
}

TEST_F(MacroTest, CallKeepsThePalettesInForce) {
    WriteMacro(5, "FIVE");
    Run(kMacroId, E + "&f5Y");
    ClearReFeed();
    PclParse().CurrentPalette = GenerateColorPalette(3, nullptr);
    SetAddColorIndex(0, 1, 255, 0, 0);
    PclParse().CurrentPalette->Foreground = 1;
    EXPECT_EQ(Run(kMacroControl, E + "&f3X"), EscEnd::Done);
    // Pushed before the call, popped after it, then the colours again.
    EXPECT_EQ(out_.Text(), E + "&p3S" + E + "*pP" + E + "&psci6cS" + E + "*v1S" + E + "&f3X" + E + "&psC" + E +
                               "&p3i6c3S" + E + "*p1P" + E + "&p3S" + E + "*v255a0b0c1I" + E + "*v1S" + E + "*v0n0O" +
                               E + "&t0P");
    ASSERT_NE(PclParse().CurrentPalette, nullptr);
    EXPECT_EQ(PclParse().CurrentPalette->Id, 3);
    EXPECT_EQ(PclParse().CurrentPalette->Next, nullptr);
    EXPECT_EQ(PclParse().PaletteStack, nullptr);
    EXPECT_EQ(PclParse().PaletteCounter, 1);  // a call makes no new palettes
    char text[64] = "X";
    Add2ByteStuffAroundMacroCall(text, sizeof text, 2);
    EXPECT_EQ(std::string(text), "X" + E + "&t0P" + E + "&p3S" + E + "*v1S");
}

TEST_F(MacroTest, CallOfAMacroDefinedInTheJobPassesUnchanged) {
    Run(kMacroId, E + "&f8Y");  // no file: defined in the job
    Run(kMacroControl, E + "&f0X");
    Run(kMacroControl, E + "&f1X");
    PclParse().RightMargin = 500;
    EXPECT_EQ(Run(kMacroControl, E + "&f3X"), EscEnd::Tail);
    EXPECT_EQ(Collected(), E + "&f3X");
    EXPECT_EQ(out_.Text(), "");
}

TEST_F(MacroTest, SkipMacroIdDropsMacroControlUntilExecuteOrCall) {
    Run(kMacroControl, E + "&f0X");
    EXPECT_EQ(Run(kMacroId, E + "&f31746Y"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(PclParse().SkipMacroControl, 1);
    EXPECT_EQ(Run(kMacroControl, E + "&f1X"), EscEnd::Done);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(PclCommands().MacroDepth, 1);  // the stop was dropped
    EXPECT_EQ(Run(kMacroControl, E + "&f2X"), EscEnd::Done);
    EXPECT_EQ(PclParse().SkipMacroControl, 0);
    // A lower-case parameter goes, the rest of the sequence stays.
    Run(kMacroId, E + "&f31746Y");
    Collect(E + "&f1s1x");
    EXPECT_EQ(HandleMacroControl('x'), EscEnd::Done);
    EXPECT_EQ(Collected(), E + "&f1s");
    EXPECT_EQ(PclParse().EscActive, 1);
}

TEST_F(MacroTest, TestAreWeInAMacro) {
    EXPECT_EQ(TestAreWeInAMacro(), 0);
    for (std::int32_t id : {28309, 31745, 31746}) {
        PclParse().CurrentMacroId = id;
        EXPECT_EQ(TestAreWeInAMacro(), 1) << id;
    }
    PclParse().CurrentMacroId = 5;
    EXPECT_EQ(TestAreWeInAMacro(), 0);
    PclCommands().MacroDepth = 2;
    EXPECT_EQ(TestAreWeInAMacro(), 1);
}

TEST_F(MacroTest, ResetPageClipping) {
    struct Case {
        std::int32_t pageSize, orientation, resolution;
        std::string raster;
    } cases[] = {
        {26, 0, 0, "5000s7200T"},    // 12 in / 1.44 x 600 dots by 12 in
        {26, 1, 0, "7200s5000T"},
        {25, 2, 300, "1723s2481T"},  // 8.27 in at 300 dpi
        {-1, 5, 0, "9600s9600T"},    // other sizes 16 in, other orientations square
    };
    for (const Case& c : cases) {
        AddChangeIntVariable("#VAR_PAGESIZE#", c.pageSize);
        AddChangeIntVariable("#VAR_ORIENTATION#", c.orientation);
        PclParse().RasterResolution = c.resolution;
        char text[100];
        ResetPageClipping(text, sizeof text);
        EXPECT_EQ(std::string(text), E + "&fS" + E + "&ahV" + E + "*r" + c.raster + E + "&f1S") << c.pageSize;
    }
}

TEST_F(MacroTest, Add2ByteStuffAroundMacroCall) {
    PclParse().TextParsingMethod = 83;
    char text[64] = "\x1b&f5y3X";
    Add2ByteStuffAroundMacroCall(text, sizeof text, 3);
    EXPECT_EQ(std::string(text), E + "&tP" + E + "&f5y3X" + E + "&t83P");
    PclParse().SAP_UNICODE = 1;  // the filter decodes UTF-8 itself: the printer stays at 0
    char again[64] = "X";
    Add2ByteStuffAroundMacroCall(again, sizeof again, 2);
    EXPECT_EQ(std::string(again), "X" + E + "&t0P");
}

}  // namespace
}  // namespace qor::test
