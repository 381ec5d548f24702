#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "page_font_feed.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "support/state_fixture.h"

namespace qor {

using test::E;
using test::SequenceFeed;
using test::StateRecords;

namespace {

const std::string SO = "\x0E";
const std::string SI = "\x0F";

class FontSelectionTest : public ::testing::Test {
protected:
    std::string Out(const std::string& seq) {
        SequenceFeed feed;
        feed.Feed(seq, HandleFontSequence);
        return feed.Output();
    }
    FontSelection& Secondary() { return PclParse().Fonts[0]; }
    FontSelection& Primary() { return PclParse().Fonts[1]; }
    FontSelection& Copy() { return PclParse().Fonts[2]; }

    StateRecords records;
};

}  // namespace

TEST_F(FontSelectionTest, AttributesFillTheRecordsAndTheCopyOfThePrimary) {
    EXPECT_EQ(Out(E + "(s1p10h12v0s3b3T"), E + "(s1p10h12v0s3b3T");
    EXPECT_EQ(Primary().Spacing, 1u);
    EXPECT_FLOAT_EQ(Primary().Pitch, 10.0f);
    EXPECT_FLOAT_EQ(Primary().Height, 12.0f);
    EXPECT_EQ(Primary().Style.str(), "0");
    EXPECT_EQ(Primary().StrokeWeight.str(), "3");
    EXPECT_EQ(Primary().Typeface, 3u);
    EXPECT_EQ(Copy().Spacing, 1u);
    EXPECT_FLOAT_EQ(Copy().Pitch, 10.0f);
    EXPECT_FLOAT_EQ(Copy().Height, 12.0f);

    Out(E + ")s0p16.67h8.5v1s-3b4099T");
    EXPECT_EQ(Secondary().Spacing, 0u);
    EXPECT_FLOAT_EQ(Secondary().Pitch, 16.67f);
    EXPECT_FLOAT_EQ(Secondary().Height, 8.5f);
    EXPECT_EQ(Secondary().Style.str(), "1");
    EXPECT_EQ(Secondary().StrokeWeight.str(), "-3");
    EXPECT_EQ(Secondary().Typeface, 4099u);
    EXPECT_FLOAT_EQ(Copy().Pitch, 10.0f);  // only the primary is copied

    // A barcode spacing code keeps the copy as it was.
    Out(E + "(s5p20H");
    EXPECT_FLOAT_EQ(Primary().Pitch, 20.0f);
    EXPECT_EQ(Copy().Spacing, 1u);
    EXPECT_FLOAT_EQ(Copy().Pitch, 10.0f);

    // Style and weight keep their text, commas included.
    Out(E + "(s8,24s5,13B");
    EXPECT_EQ(Primary().Style.str(), "8,24");
    EXPECT_EQ(Primary().StrokeWeight.str(), "5,13");
    EXPECT_EQ(PclParse().Hmi, 0.0f);
}

// Pitch is rescaled inversely, height by the same horizontal factor.
TEST_F(FontSelectionTest, PitchAndHeightFollowTheHorizontalFactor) {
    struct Case {
        double x, y;
        std::string in, out;
    } cases[] = {
        {100, 50, E + "(s10H", E + "(s10H"},
        {50, 100, E + "(s10H", E + "(s20.00H"},
        {50, 100, E + "(s12V", E + "(s6.00V"},
        {50, 300, E + ")s12V", E + ")s6.00V"},
        {200, 100, E + ")s10h12V", E + ")s5.00h24.00V"},
    };
    for (const Case& c : cases) {
        PclCommands().PCL_X_SCALING = c.x;
        PclCommands().PCL_Y_SCALING = c.y;
        EXPECT_EQ(Out(c.in), c.out) << c.in.substr(1);
    }
    PclCommands().PCL_X_SCALING = 50;
    Out(E + "(s0p10H");
    EXPECT_FLOAT_EQ(Primary().Pitch, 20.0f);
    EXPECT_FLOAT_EQ(Copy().Pitch, 20.0f);
}

TEST_F(FontSelectionTest, SymbolSetsAndFontNumbers) {
    PclParse().UnicodeSelFile = 5;
    EXPECT_EQ(Out(E + "(10U"), E + "(10U");
    EXPECT_EQ(Primary().SymbolSet.str(), E + "(10U");
    EXPECT_EQ(PclParse().UnicodeLastFontSel.str(), E + "(10U");
    EXPECT_EQ(PclParse().UnicodeSelFile, 0xFFFFFFFFu);
    EXPECT_EQ(PclParse().BarcodeAnalyzeMask[1] & 0x40, 0x40u);
    Out(E + ")8U");
    EXPECT_EQ(Secondary().SymbolSet.str(), E + ")8U");

    // Thirty bytes or more: only a placeholder.
    const std::string longSet = "(" + std::string(27, '1') + "U";
    Out(E + longSet);
    EXPECT_EQ(Primary().SymbolSet.str(), "xx");
    Out(E + ")" + longSet.substr(1));
    EXPECT_EQ(Secondary().SymbolSet.str(), "yy");
    // Twenty-nine bytes are kept whole; a selection the free escape
    // character began is kept as it is written, with ESC.
    const std::string longest = "(" + std::string(26, '1') + "U";
    Out(E + longest);
    EXPECT_EQ(Primary().SymbolSet.str(), E + longest);
    EXPECT_EQ(PclParse().UnicodeLastFontSel.str(), E + longest);
    Out("~)8U");
    EXPECT_EQ(Secondary().SymbolSet.str(), E + ")8U");
    EXPECT_EQ(PclParse().UnicodeLastFontSel.str(), E + ")8U");

    // A font by number; a following typeface selection forgets it.
    PclParse().TextMethodResend = 0;
    PclParse().UnicodeSelFile = 5;
    EXPECT_EQ(Out(E + ")7X"), E + ")7X");
    EXPECT_EQ(PclParse().SelectedFontId, -7);
    EXPECT_EQ(Secondary().SymbolSet.str(), E + ")7X");
    EXPECT_EQ(PclParse().UnicodeSelFile, 5u);  // a font number leaves the Unicode state
    EXPECT_EQ(PclParse().TextMethodResend, 1);
    Out(E + "(12X");
    EXPECT_EQ(PclParse().SelectedFontId, 12);
    Out(E + "(s3T");
    EXPECT_EQ(PclParse().SelectedFontId, -999999);
    Out(E + "*c33D");
    EXPECT_EQ(PclParse().SelectedFontId, 33);
    // The lowest number has no negative to keep for the secondary font.
    Out(E + ")5x-2147483648X");
    EXPECT_EQ(PclParse().SelectedFontId, 2147483647);
}

TEST_F(FontSelectionTest, OnAFormFontNumbersMoveOutOfTheJobsRange) {
    PclParse().QOR_FormNumber = 1;
    EXPECT_EQ(Out(E + "(12X"), E + "(4012X");
    EXPECT_EQ(PclParse().SelectedFontId, 12);
    EXPECT_EQ(Primary().SymbolSet.str(), E + "(4012X");
    EXPECT_EQ(Out(E + "*c25000D"), E + "*c21000D");
    EXPECT_EQ(Out(E + ")5X"), E + ")4005X");
    EXPECT_EQ(PclParse().SelectedFontId, -5);
}

TEST_F(FontSelectionTest, TheUtf8SwitchBecomesSymbolSet18N) {
    PclParse().TextParsingMethod = 38;
    EXPECT_EQ(Out(E + ")599Z"), E + ")18N");
    EXPECT_EQ(PclParse().TextParsingMethod, 83);
    EXPECT_EQ(PclParse().SavedTextParsingMethod, 38);
    EXPECT_EQ(Secondary().SymbolSet.str(), E + ")18N");
    // Another Z selection is only a symbol set.
    EXPECT_EQ(Out(E + "(599Z"), E + "(599Z");
}

TEST_F(FontSelectionTest, DefaultFonts) {
    PclParse().PrimaryFontActive = 0;
    Out(E + "(3@");
    EXPECT_EQ(PclParse().PrimaryFontActive, 1);
    EXPECT_EQ(Primary().Typeface, 4099u);
    EXPECT_FLOAT_EQ(Primary().Pitch, 10.0f);
    EXPECT_EQ(Primary().Style.str(), "0");
    EXPECT_EQ(Primary().SymbolSet.str(), "");  // not a symbol set
    PclParse().BarcodeSlotByte = 14;
    PclParse().BarcodeLastChar = 'z';
    Out(E + ")3@");
    EXPECT_EQ(PclParse().PrimaryFontActive, 0);
    EXPECT_EQ(Secondary().StrokeWeight.str(), "0");
    EXPECT_EQ(PclParse().BarcodeSlotByte, 0);
    EXPECT_EQ(PclParse().BarcodeLastChar, 0);
}

// ESC & k # S is written as pitch selections of both fonts, across SO and SI.
TEST_F(FontSelectionTest, PitchModeBecomesExplicitPitchSelections) {
    const std::string pair = E + "(s16.70H" + SO + E + ")s16.70H" + SI;
    EXPECT_EQ(Out(E + "&k2S"), pair);
    EXPECT_FLOAT_EQ(Primary().Pitch, 16.7f);
    EXPECT_EQ(Out(E + "&k4S"), E + "(s12.00H" + SO + E + ")s12.00H" + SI);
    EXPECT_EQ(Out(E + "&k0S"), E + "(s10.00H" + SO + E + ")s10.00H" + SI);
    // More parameters follow: they continue an ESC & k sequence.
    EXPECT_EQ(Out(E + "&k2s1G"), pair + E + "&k1G");
    // Parameters before it end a sequence of their own, written first.
    EXPECT_EQ(Out(E + "&k1g2S"), E + "&k1G" + pair);
    // Rescaled, and leaving a barcode typeface.
    PclCommands().PCL_X_SCALING = 50;
    PclParse().BarcodeSlotByte = 15;
    EXPECT_EQ(Out(E + "&k2S"), E + "(s4099t33.40H" + SO + E + ")s4099t33.40H" + SI);
    EXPECT_EQ(PclParse().BarcodeSlotByte, 0);
    // HMI of the shared key passes to the page format, not here.
    EXPECT_EQ(Out(E + "*s5W"), E + "*s5W");
}

TEST_F(FontSelectionTest, DownloadsCountTheirData) {
    Out(E + ")s64W");
    EXPECT_EQ(PclParse().DataByteCount, 65u);
    Out(E + "(s0W");
    EXPECT_EQ(PclParse().DataByteCount, 1u);
    Out(E + "(f300W");
    EXPECT_EQ(PclParse().DataByteCount, 301u);
}

TEST_F(FontSelectionTest, TypefacesAndTheBarcodeTest) {
    // With BARCODES off a barcode typeface is followed like any other.
    PclCommands().BARCODES = 0;
    PclParse().TextMethodResend = 0;
    EXPECT_EQ(Out(E + "(s24670T"), E + "(s24670T");
    EXPECT_EQ(Primary().Typeface, 24670u);
    EXPECT_EQ(PclParse().BarcodeSlotByte, 0);
    EXPECT_EQ(PclParse().TextMethodResend, 1);
    EXPECT_EQ(PclParse().BarcodeAnalyzeMask[1] & 0x20, 0x20u);
    EXPECT_EQ(PclParse().BarcodeAnalyzeSelectionMade, 1u);
    // A typeface resend of 5 is kept.
    PclParse().TextMethodResend = 5;
    Out(E + ")s3T");
    EXPECT_EQ(PclParse().TextMethodResend, 5);
    // With BARCODES on, a typeface the barcode engine does not know passes.
    PclCommands().BARCODES = 1;
    EXPECT_EQ(Out(E + "(s3T"), E + "(s3T");
    EXPECT_EQ(PclParse().BarcodeSlotByte, 0);
}

// A selection the barcode engine wrote itself (a rewrite of another maker's
// barcode font) is not a change of the job's for the barcode-font report;
// the job's next selection is.
TEST_F(FontSelectionTest, ASelectionTheEngineRewroteSetsNoReportBit) {
    PclParseFields& p = PclParse();
    p.SelectionRewritten[1] = 1;
    p.BarcodeAnalyzeMask[1] = 0;
    EXPECT_EQ(Out(E + "(s1p12v8,24s8,24b50000T"), E + "(s1p12v8,24s8,24b50000T");
    EXPECT_EQ(Primary().Typeface, 50000u);
    EXPECT_EQ(p.BarcodeAnalyzeMask[1], 0u);
    EXPECT_EQ(p.SelectionRewritten[1], 0u);

    Out(E + "(s0p12V");
    EXPECT_EQ(p.BarcodeAnalyzeMask[1], 0x10u | 0x2u);
    Out(E + "(s3T");
    EXPECT_EQ(p.BarcodeAnalyzeMask[1], 0x10u | 0x2u | 0x20u);

    // The other slot's mark leaves this slot counting.
    p.SelectionRewritten[0] = 1;
    p.BarcodeAnalyzeMask[1] = 0;
    Out(E + "(s4101T");
    EXPECT_EQ(p.BarcodeAnalyzeMask[1], 0x20u);
    EXPECT_EQ(p.SelectionRewritten[0], 1u);
}

}  // namespace qor
