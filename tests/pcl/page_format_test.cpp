#include "pcl/page_format.h"

#include <gtest/gtest.h>

#include <string>

#include "base/data_buffer.h"
#include "base/globals.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "page_font_feed.h"
#include "pcl/macros.h"
#include "pcl/pcl_fields.h"
#include "support/run_process.h"
#include "support/state_fixture.h"
#include "triggers/triggers_fields.h"

namespace qor {

using test::E;
using test::SequenceFeed;
using test::StateRecords;

namespace {

const std::string FF = "\f";

class PageFormat : public ::testing::Test {
public:
    void TearDown() override {
        SequenceFeed::ClearReFeed();
        ExitIniHandler();
    }
    // The job output of one sequence fed to the page-format entry.
    std::string Out(const std::string& seq) {
        feed_ = std::make_unique<SequenceFeed>();
        feed_->Feed(seq, HandlePageFormatSequence);
        return feed_->Output();
    }
    EscEnd Feed(const std::string& seq) {
        feed_ = std::make_unique<SequenceFeed>();
        return feed_->Feed(seq, HandlePageFormatSequence);
    }
    std::string Output() { return feed_->Output(); }
    static std::string Var(const char* name) {
        char v[255];
        return GetVariable(name, v, sizeof v);
    }
    // The current byte comes from a buffer of this kind.
    void CurrentBufferKind(std::uint8_t kind) { IoParse().AnalyseChain->Kind = kind; }

    StateRecords records;
    std::unique_ptr<SequenceFeed> feed_;
};

struct Case {
    double x, y;
    std::string in;
    std::string out;
};

void RunTable(PageFormat& t, const std::vector<Case>& cases, std::string (PageFormat::*out)(const std::string&)) {
    for (const Case& c : cases) {
        PclCommands().PCL_X_SCALING = c.x;
        PclCommands().PCL_Y_SCALING = c.y;
        EXPECT_EQ((t.*out)(c.in), c.out) << c.x << "/" << c.y << " " << c.in.substr(1);
    }
}

}  // namespace

// Positions and sizes on each axis: the value times the factor, with two
// decimals; relative values keep their sign; the rectangle minimum.
TEST_F(PageFormat, RescalesPositionsAndSizesOnTheirAxis) {
    AddChangeIntVariable("#VAR_ORIENTATION#", 0);
    const std::vector<Case> cases = {
        {100, 100, E + "*p300X", E + "*p300X"},  // both 100: nothing is touched
        {50, 200, E + "*p300X", E + "*p150.00X"},
        {50, 200, E + "*p+300X", E + "*p+150.00X"},
        {50, 200, E + "*p-300X", E + "*p-150.00X"},
        {50, 200, E + "*p+0X", E + "*p0.00X"},  // 0 loses its sign
        {50, 200, E + "*p 7X", E + "*p3.50X"},
        {50, 200, E + "*p300Y", E + "*p600.00Y"},
        {50, 200, E + "*p100x200Y", E + "*p50.00x400.00Y"},
        {50, 200, E + "&a720H", E + "&a360.00H"},
        {50, 200, E + "&a100V", E + "&a200.00V"},
        {50, 200, E + "&l8C", E + "&l16.00C"},
        {50, 200, E + "&k12H", E + "&k6.00H"},
        {50, 200, E + "*c1A", E + "*c1.00A"},  // 0.5 is below the minimum
        {50, 200, E + "*c300A", E + "*c150.00A"},
        {200, 50, E + "*c1B", E + "*c1.00B"},
        {50, 200, E + "*c300H", E + "*c150.00H"},
        {50, 200, E + "*c1H", E + "*c0.50H"},  // no minimum here
        {50, 200, E + "*c3V", E + "*c6.00V"},
        {50, 200, E + "*c720X", E + "*c360.00X"},
        {50, 200, E + "*c10Y", E + "*c20.00Y"},
        {33, 100, E + "*p100X", E + "*p33.00X"},
        {50, 200, E + "&l10E", E + "&l20.00E"},
        // Offsets in portrait: the left offset follows the vertical factor,
        // the top offset the horizontal one.
        {50, 200, E + "&l100U", E + "&l200.00U"},
        {50, 200, E + "&l100Z", E + "&l50.00Z"},
        // Another reading of a shared key passes.
        {50, 200, E + "*t5K", E + "*t5K"},
        {50, 200, E + "*i5L", E + "*i5L"},
    };
    RunTable(*this, cases, &PageFormat::Out);
    EXPECT_EQ(PclParse().TopMargin, 20);

    AddChangeIntVariable("#VAR_ORIENTATION#", 1);
    RunTable(*this,
             {{50, 200, E + "&l100U", E + "&l50.00U"}, {50, 200, E + "&l100Z", E + "&l200.00Z"}},
             &PageFormat::Out);
}

TEST_F(PageFormat, RecordsTheRescaledSizes) {
    PclCommands().PCL_X_SCALING = 50;
    Out(E + "*c720X");
    EXPECT_EQ(PclParse().PictureFrameWidth, 720);  // before rescaling
    Out(E + "*c300H");
    EXPECT_FLOAT_EQ(PclParse().RectangleWidth, 150.0f);
    EXPECT_EQ(PclParse().RectangleWidthLetter, 'H');
    Out(E + "*c1A");
    EXPECT_FLOAT_EQ(PclParse().RectangleWidth, 1.0f);
    EXPECT_EQ(PclParse().RectangleWidthLetter, 'A');
    Out(E + "*c40b");
    EXPECT_FLOAT_EQ(PclParse().RectangleHeight, 40.0f);
    EXPECT_EQ(PclParse().RectangleHeightLetter, 'B');
    Out(E + "&k12H");
    EXPECT_FLOAT_EQ(PclParse().Hmi, 6.0f);
    Out(E + "*t600R");
    EXPECT_EQ(PclParse().RasterResolution, 600);
}

TEST_F(PageFormat, AVerticalMoveStartsALineWhenOnlyTextIsPrinted) {
    Out(E + "*p300Y");
    EXPECT_EQ(PclCommands().PRINTONLYASCII, 0);
    PclCommands().PRINTONLYASCII = 1;
    Out(E + "*p300Y");
    EXPECT_EQ(PclCommands().PRINTONLYASCII, 3);
    EXPECT_EQ(PclCommands().LastVerticalPosition, 300);
    PclCommands().PRINTONLYASCII = 1;
    Out(E + "*p300Y");  // the same position: no new line
    EXPECT_EQ(PclCommands().PRINTONLYASCII, 1);
}

// Lines per inch become a vertical motion index in 1/48 inch.
TEST_F(PageFormat, LinesPerInchBecomeAVerticalMotionIndex) {
    const std::vector<Case> cases = {
        {100, 100, E + "&l6D", E + "&l6D"},
        {100, 50, E + "&l6D", E + "&l4.00C"},  // 48 / (6 x 100 / 50)
        {100, 200, E + "&l8D", E + "&l12.00C"},
        {100, 50, E + "&l-2D", E + "&l-2D"},
        {100, 50, E + "&l0D", E + "&l0D"},
        {100, 50, E + "&l6d1E", E + "&l4.00c0.50E"},
        {100, 50, E + "&l+6D", E + "&l+4.00C"},  // only digits give way
        {100, 50, E + "*t300H", E + "*t300H"},   // the other reading of the key: raster width
    };
    PclParse().NOGRAPHICWRAPINTOMACRO = 1;  // the raster width passes (not held) here
    RunTable(*this, cases, &PageFormat::Out);
}

// A rewrite that no longer fits the 255 bytes of a sequence writes the
// parameters before it as a sequence of their own.
TEST_F(PageFormat, ALengthenedSequenceIsWrittenInTwoPieces) {
    PclCommands().PCL_X_SCALING = 50;
    std::string params;
    for (int i = 0; i < 124; ++i) params += "0y";
    const std::string seq = E + "*p" + params + "3X";
    ASSERT_EQ(seq.size(), 253u);
    std::string first = E + "*p" + params;
    first.back() = 'Y';
    EXPECT_EQ(Out(seq), first + E + "*p1.50X");

    PclCommands().PCL_X_SCALING = 100;
    PclCommands().PCL_Y_SCALING = 50;
    std::string seps;
    for (int i = 0; i < 124; ++i) seps += "1t";
    std::string firstLpi = E + "&l" + seps;
    firstLpi.back() = 'T';
    EXPECT_EQ(Out(E + "&l" + seps + "6D"), firstLpi + E + "&l4.00C");

    // A value whose rescaled text cannot fit even alone stays as it was.
    PclCommands().PCL_X_SCALING = 1e300;
    EXPECT_EQ(Out(E + "*p5X"), E + "*p5X");
}

TEST_F(PageFormat, CopiesInsideTheRangePassAndOthersAreDropped) {
    EXPECT_EQ(Out(E + "&l5X"), E + "&l5X");
    EXPECT_EQ(PclParse().Copies, 5);
    EXPECT_EQ(Out(E + "&l32767X"), E + "&l32767X");
    for (const char* bad : {"0", "40000", "-3", ""}) {
        PclParse().Copies = 7;
        EXPECT_EQ(Out(E + "&l" + bad + "X"), "") << bad;
        EXPECT_EQ(PclParse().Copies, 1) << bad;
    }
    // The parameters before a dropped one stay as a sequence of their own.
    EXPECT_EQ(Out(E + "&l1o0X"), E + "&l1O");
    EXPECT_EQ(Out(E + "&l0x1O"), E + "&l1O");
    EXPECT_EQ(SequenceFeed::ReFeed(), "");
}

TEST_F(PageFormat, CopiesGiveWayToTheCommandLanguagesCopyFactor) {
    IoParse().QOR_RepeatFullDataStream = 3;
    EXPECT_EQ(Out(E + "&l2X"), "");
    EXPECT_EQ(Var("#QORMAXCOPYFACTOR_K#"), "3");
    // Its own text passes.
    CurrentBufferKind(1);
    EXPECT_EQ(Out(E + "&l2X"), E + "&l2X");
    EXPECT_EQ(PclParse().Copies, 2);
    // Once set, the maximum factor keeps dropping the job's copies.
    CurrentBufferKind(0);
    IoParse().QOR_RepeatFullDataStream = 0;
    EXPECT_EQ(Out(E + "&l2X"), "");
    // A form drops them whatever buffer they come from.
    DeleteVariable("#QORMAXCOPYFACTOR_K#");
    PclParse().QOR_FormNumber = 1;
    CurrentBufferKind(1);
    EXPECT_EQ(Out(E + "&l2X"), "");
}

TEST_F(PageFormat, PageSettingsSetTheJobVariables) {
    EXPECT_EQ(Out(E + "&l1o26a2S"), E + "&l1o26a2S");
    EXPECT_EQ(Var("#VAR_ORIENTATION#"), "1");
    EXPECT_EQ(Var("#VAR_PAGESIZE#"), "26");
    EXPECT_EQ(Var("#VAR_SIMPLEXDUPLEX#"), "2");
    EXPECT_EQ(PclParse().Orientation, 1);
    EXPECT_EQ(PclParse().PageSize, 26);
    EXPECT_EQ(PclParse().DuplexMode, 2);

    // The command language's own page commands follow: orientation and
    // page size keep their variables, the record follows the printer.
    PclParse().QorPageCommandsFollow = 1;
    Out(E + "&l0O");
    EXPECT_EQ(Var("#VAR_ORIENTATION#"), "1");
    EXPECT_EQ(PclParse().Orientation, 0);
    EXPECT_EQ(PclParse().QorPageCommandsFollow, 0);
    PclParse().QorPageCommandsFollow = 1;
    Out(E + "&l1S");  // duplex sets its variable always
    EXPECT_EQ(Var("#VAR_SIMPLEXDUPLEX#"), "1");
    EXPECT_EQ(PclParse().QorPageCommandsFollow, 1);
}

TEST_F(PageFormat, PageSettingsInsideAMacroSetOnlyTheirVariables) {
    PclCommands().MacroDepth = 1;
    Out(E + "&l1O");
    EXPECT_EQ(Var("#VAR_ORIENTATION#"), "1");
    EXPECT_EQ(PclParse().Orientation, -1);
    Out(E + "&a100L");
    EXPECT_EQ(PclParse().LeftMargin, 0);
    PclCommands().MacroDepth = 0;
    Out(E + "&a100l200m1P");
    EXPECT_EQ(PclParse().LeftMargin, 100);
    EXPECT_EQ(PclParse().RightMargin, 200);
    EXPECT_EQ(PclParse().PrintDirection, 1);
}

// The take-over rule: a page setting the command language has taken over is
// dropped from the job, unless the command language's own text carries it.
TEST_F(PageFormat, TheCommandLanguageTakesPageSettingsOver) {
    struct TakeOver {
        std::uint32_t bit;
        std::string seq;
        bool formDrops;
    } settings[] = {
        {0x1, E + "&l1S", true},    {0x2, E + "&l4M", true},     {0x4, E + "&l3G", true},
        {0x8, E + "&l1T", false},   {0x40, E + "&a1G", true},    {0x80, E + "&l1O", true},
        {0x100, E + "&l26A", true}, {0x200, E + "&b1M", true},   {0x400, E + "&l0L", false},
        {0x800, E + "&l3E", false}, {0x10, E + "&l30U", false},  {0x20, E + "&l30Z", false},
        {0x2, E + "&l2H", true},
    };
    TriggersParse().QOR_PerFormQOR_Command = 1;
    for (const TakeOver& s : settings) {
        TriggersParse().PageCommandMask = s.bit;
        PclParse().QOR_FormNumber = 0;
        CurrentBufferKind(0);
        EXPECT_EQ(Out(s.seq), "") << s.seq.substr(1);
        CurrentBufferKind(1);
        EXPECT_EQ(Out(s.seq), s.seq) << "own text " << s.seq.substr(1);
        TriggersParse().PageCommandMask = 0;
        PclParse().QOR_FormNumber = 2;
        EXPECT_EQ(Out(s.seq), s.formDrops ? "" : s.seq) << "form " << s.seq.substr(1);
    }
    // Not performing: the mask does not count.
    CurrentBufferKind(0);
    PclParse().QOR_FormNumber = 0;
    TriggersParse().PageCommandMask = 0x80;
    TriggersParse().QOR_PerFormQOR_Command = 0;
    EXPECT_EQ(Out(E + "&l1O"), E + "&l1O");
    // Dropped, the duplex command still sets its variable.
    TriggersParse().QOR_PerFormQOR_Command = 1;
    TriggersParse().PageCommandMask = 0x1;
    EXPECT_EQ(Out(E + "&l0s1O"), E + "&l1O");
    EXPECT_EQ(Var("#VAR_SIMPLEXDUPLEX#"), "0");
}

TEST_F(PageFormat, OffsetsTakenOverAreAddedWhenTheCommandLanguageAsks) {
    AddChangeIntVariable("#VAR_ORIENTATION#", 0);
    TriggersParse().QOR_PerFormQOR_Command = 1;
    TriggersParse().PageCommandMask = 0x10 | 0x20 | 0x1000;
    PclCommands().QOR_LeftOffsetAddition = 50;
    PclCommands().QOR_TopOffsetAddition = -20;
    EXPECT_EQ(Out(E + "&l100U"), E + "&l150U");
    EXPECT_EQ(Out(E + "&l100Z"), E + "&l80Z");
    PclCommands().PCL_Y_SCALING = 200;
    EXPECT_EQ(Out(E + "&l100U"), E + "&l300.00U");  // added, then rescaled
    PclCommands().QOR_LeftOffsetAddition = 0;
    EXPECT_EQ(Out(E + "&l100U"), E + "&l200.00U");
}

TEST_F(PageFormat, PageSideCountsPagesOrBecomesTheCommandLanguagesFormFeed) {
    AddChangeIntVariable("#PAGECOUNT#", 1);
    AddChangeIntVariable("#PAGEPERCOPYCOUNT#", 1);
    EXPECT_EQ(Out(E + "&a1G"), E + "&a1G");
    EXPECT_EQ(Var("#PAGECOUNT#"), "2");
    EXPECT_EQ(Var("#PAGEPERCOPYCOUNT#"), "2");

    struct Side {
        std::uint8_t mode;
        std::string value;
        std::string out;
        bool formFeed;
    } sides[] = {
        {1, "0", "", true},  {2, "0", "", true},  {1, "1", "", false},         {2, "1", "", true},
        {1, "2", "", true},  {2, "2", "", false}, {1, "3", "", false},         {1, "9", E + "&a2G", false},
        {2, "9", E + "&a2G", false},
    };
    for (const Side& s : sides) {
        PclCommands().QOR_PageSideMode = s.mode;
        EXPECT_EQ(Out(E + "&a" + s.value + "G"), s.out) << int(s.mode) << " " << s.value;
        EXPECT_EQ(SequenceFeed::ReFeed(), s.formFeed ? FF : "") << int(s.mode) << " " << s.value;
        SequenceFeed::ClearReFeed();
    }
    EXPECT_EQ(Var("#PAGECOUNT#"), "4");  // the two rewritten ones counted
}

TEST_F(PageFormat, MediaNameIsRecordedWithItsData) {
    PclParse().TrayNumber = 3;
    EXPECT_EQ(Feed(E + "&n6W"), EscEnd::Tail);
    EXPECT_EQ(PclParse().DataByteCount, 7u);
    EXPECT_EQ(PclParse().TrayNumber, 0);
    EXPECT_EQ(PclParse().MediaNameSequence.str(), E + "&n6");
    EXPECT_EQ(PclParse().MediaNameCount, 7);  // the letter and the six data bytes follow

    // Too long to record: the earlier selection stays.
    PclParse().MediaNameCount = 0;
    Feed(E + "&n24W");
    EXPECT_EQ(PclParse().MediaNameSequence.str(), E + "&n6");
    EXPECT_EQ(PclParse().DataByteCount, 25u);

    // A paper source selected later forgets it.
    Out(E + "&l2H");
    EXPECT_EQ(PclParse().TrayNumber, 2);
    EXPECT_EQ(PclParse().MediaNameSequence.str(), "");
}

TEST_F(PageFormat, ADroppedMediaNameDropsItsDataBytes) {
    PclParse().QOR_FormNumber = 1;
    EXPECT_EQ(Out(E + "&n6W"), "");
    EXPECT_EQ(PclParse().DataByteCount, 7u);
    // The plain-byte path sees the six data bytes, not the letter.
    EXPECT_EQ(PclParse().QOR_SkipPageCounter, 6);
    PclParse().QOR_FormNumber = 0;
    Feed(E + "&n-4W");  // no data bytes
    EXPECT_EQ(PclParse().DataByteCount, 1u);
}

TEST_F(PageFormat, FormsDropTheirOwnSequences) {
    EXPECT_EQ(Out(E + "&b1F"), E + "&b1F");
    EXPECT_EQ(Out(E + "&a10W"), E + "&a10W");
    PclParse().QOR_FormNumber = 1;
    EXPECT_EQ(Out(E + "&b1F"), "");
    EXPECT_EQ(Out(E + "&a9W"), E + "&a9W");
    EXPECT_EQ(Out(E + "&a10W"), "");
    EXPECT_EQ(PclParse().QOR_SkipPageCounter, 10);
}

TEST_F(PageFormat, APrintDirectionOfTheCommandLanguageWins) {
    PclParse().QOR_PrintDirectionOverride = 2;
    EXPECT_EQ(Out(E + "&a90P"), "");
    EXPECT_EQ(PclParse().PrintDirection, 0);
    PclParse().QOR_PrintDirectionOverride = 1;
    EXPECT_EQ(Out(E + "&a90P"), E + "&a90P");
    EXPECT_EQ(PclParse().PrintDirection, 90);
}

}  // namespace qor
