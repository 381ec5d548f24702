#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "page_font_feed.h"
#include "pcl/page_format.h"
#include "pcl/pcl_fields.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::E;
using test::SequenceFeed;
using test::StateRecords;

namespace {

// The tray and bin maps of a configuration file; "\x1B" is written as the
// hex escape a configuration file uses.
class TrayMaps : public ::testing::Test {
protected:
    void SetUp() override {
        const std::string ini = dir.file("maps.ini");
        test::WriteFile(ini,
                        "[TRAYS]\n"
                        "TRAY1=4\n"
                        "TRAY2=\\x1B&l7H\n"
                        "TRAY3=\\x1B&l#JOBTRAY#H\n"
                        "TRAY5= 12 \n"
                        "TRAY6=4 upper\n"
                        "[BINS]\n"
                        "OUTTRAY1=3\n"
                        "OUTTRAY5=\\x1B&l#JOBBIN#G\n");
        PclCommands().TRAYMAP = (ini + ";TRAYS").c_str();
        PclCommands().OUTTRAYMAP = (ini + ";BINS").c_str();
    }
    void TearDown() override {
        SequenceFeed::ClearReFeed();
        ExitIniHandler();
    }
    std::string Out(const std::string& seq) {
        feed = std::make_unique<SequenceFeed>();
        end = feed->Feed(seq, HandlePageFormatSequence);
        return feed->Output();
    }

    StateRecords records;
    test::TempDir dir;
    std::unique_ptr<SequenceFeed> feed;
    EscEnd end = EscEnd::Tail;
};

}  // namespace

TEST_F(TrayMaps, ANumberReplacesTheJobsNumber) {
    EXPECT_EQ(Out(E + "&l1h0O"), E + "&l4h0O");
    EXPECT_EQ(PclParse().TrayNumber, 4);
    EXPECT_EQ(Out(E + "&l5H"), E + "&l12H");
    EXPECT_EQ(PclParse().TrayNumber, 12);
    // A number followed by more text is text.
    Out(E + "&l6H");
    EXPECT_EQ(SequenceFeed::ReFeed(), "4 upper");
    SequenceFeed::ClearReFeed();
    // No key for the number, and the page's output bin without one: unchanged.
    EXPECT_EQ(Out(E + "&l8H"), E + "&l8H");
    EXPECT_EQ(PclParse().TrayNumber, 8);
    EXPECT_EQ(Out(E + "&l2G"), E + "&l2G");
    EXPECT_EQ(Out(E + "&l1G"), E + "&l3G");
    EXPECT_EQ(SequenceFeed::ReFeed(), "");
}

TEST_F(TrayMaps, ATextTakesThePlaceOfTheParameter) {
    // The text is fed back in front of the rest of the sequence, which
    // continues as a new ESC & l sequence.
    EXPECT_EQ(Out(E + "&l2h"), "");
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l7H" + E + "&l");
    EXPECT_EQ(SequenceFeed::ReFeedKind(), kKindMapReplacement);
    EXPECT_EQ(PclParse().TrayNumber, 0);
    EXPECT_EQ(PclParse().EscActive, 0);
    SequenceFeed::ClearReFeed();

    // Parameters before it are written as a complete sequence first.
    EXPECT_EQ(Out(E + "&l1o2H"), E + "&l1O");
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l7H");
    SequenceFeed::ClearReFeed();
    EXPECT_EQ(Out(E + "&l1o26a2h"), E + "&l1o26A");
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l7H" + E + "&l");
    SequenceFeed::ClearReFeed();
    EXPECT_EQ(Out(E + "&l2H"), "");
    EXPECT_EQ(end, EscEnd::Done);
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l7H");
    SequenceFeed::ClearReFeed();

    AddChangeVariable(0, "#JOBBIN#", "9", kKindVariable, 0);
    EXPECT_EQ(Out(E + "&l5G"), "");
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l9G");
}

TEST_F(TrayMaps, ValuesFromTheJobLoseTheirEscapes) {
    AddChangeVariableMarked(0, "#JOBTRAY#", "9\x1B*p0X~*p0Y", kKindVariable, 0, true);
    IoCommands().FREE_ESCAPE = 1;
    IoParse().FreeEscapeChar = '~';
    Out(E + "&l3H");
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l9*p0X*p0YH");
    SequenceFeed::ClearReFeed();
    // A hex escape spelt out by the job stays text.
    AddChangeVariableMarked(0, "#JOBTRAY#", "\\x1B*p0X", kKindVariable, 0, true);
    Out(E + "&l3H");
    EXPECT_EQ(SequenceFeed::ReFeed(), E + "&l\\x1B*p0XH");
}

TEST_F(TrayMaps, AReplacementIsNotMappedAgain) {
    // The bytes of a replacement text come from a buffer of their own kind:
    // a map onto the same tray cannot feed itself without end.
    IoParse().AnalyseChain->Kind = kKindMapReplacement;
    EXPECT_EQ(Out(E + "&l2H"), E + "&l2H");
    EXPECT_EQ(Out(E + "&l1G"), E + "&l1G");
    EXPECT_EQ(SequenceFeed::ReFeed(), "");
}

TEST_F(TrayMaps, AMapWithoutASectionChangesNothing) {
    PclCommands().TRAYMAP = dir.file("maps.ini").c_str();
    EXPECT_EQ(Out(E + "&l1H"), E + "&l1H");
    PclCommands().TRAYMAP = (dir.file("missing.ini") + ";TRAYS").c_str();
    EXPECT_EQ(Out(E + "&l1H"), E + "&l1H");
}

TEST_F(TrayMaps, CommandLanguagePageCommandsKeepTheTrayNumber) {
    PclParse().TrayNumber = 8;
    PclParse().QorPageCommandsFollow = 1;
    EXPECT_EQ(Out(E + "&l1H"), E + "&l4H");
    EXPECT_EQ(PclParse().TrayNumber, 8);
    EXPECT_EQ(PclParse().QorPageCommandsFollow, 0);
    // The text case keeps the flag.
    PclParse().QorPageCommandsFollow = 1;
    Out(E + "&l2H");
    EXPECT_EQ(PclParse().TrayNumber, 8);
    EXPECT_EQ(PclParse().QorPageCommandsFollow, 1);
}

}  // namespace qor
