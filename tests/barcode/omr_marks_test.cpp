// The OMR marks of a page for each inserter type, and the OMR strip.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "barcode/barcode_fields.h"
#include "barcode/barcode_services.h"
#include "barcode/symbologies.h"
#include "barcode_test_support.h"
#include "config/variables.h"
#include "support/bytes_shown.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor {

namespace {

using test::E;

// The page's marks written with one letter a piece: M a mark, S a step of
// 4.23 mm (119.9 decipoints) to the right, B the same step to the left, P and
// O push and pop the cursor, R a mark of the second row at the default
// position. The head sets the default geometry (7.5 by 0.5 mm at 0,0).
std::string Marks(const std::string& letters) {
    std::string body;
    for (char c : letters) {
        switch (c) {
            case 'M': body += E + "*cP"; break;
            case 'S': body += E + "&a+119.9H"; break;
            case 'B': body += E + "&a-119.9H"; break;
            case 'P': body += E + "&fS"; break;
            case 'O': body += E + "&f1S"; break;
            // Only V is set here, so the mark keeps the horizontal place reached so far, and the
            // pop puts the cursor back on row one for the next step.
            case 'R': body += E + "&fS" + E + "&a0.0V" + E + "*cP" + E + "&f1S"; break;
            // A letter outside the list adds nothing, so a typing slip in an expected string shows
            // up only as a mismatch with the output.
            default: break;
        }
    }
    // The marks are recorded as a PCL macro: 0X starts the definition, then 1x ends it, 10x makes
    // it permanent, 3x calls it and 8X deletes it. The outer push and pop leave the cursor where
    // the page had it. The geometry is in decipoints, 720 to the inch: 7.5 mm * 720 / 25.4 = 212.6
    // and 0.5 mm gives 14.2.
    return E + "&f28996y0X" + E + "&fS" + E + "&a0.0h0.0V" + E + "*c212.6v14.2H" + body + E + "&f1S" + E +
           "&f1x10x3x8X";
}

// Members are initialised in the order declared, so the records and the capture exist before the
// reference into BarcodeParse() is bound. Tests set fields through omr between calls of Page().
class OmrPages : public ::testing::Test {
protected:
    test::StateRecords records;
    test::OutputCapture capture;
    OmrValuesRec& omr = BarcodeParse().OmrValues;

    // The marks of one page (the page counter as the filter keeps it).
    std::string Page() {
        // The capture returns all text since it began, so the part beyond the earlier length
        // belongs to this page. An empty result means that the page drew no marks.
        const std::size_t before = written_.size();
        DoOMRBarcode();
        written_ = capture.Text();
        // The counter rises after the drawing: with a start value of 0, page 1 is drawn at 0 and
        // page 2 at 1.
        IncreaseIntVariable("#ACCTOTALPAGES#", 1, true);
        return written_.substr(before);
    }

private:
    std::string written_;
};

// One row of the table. The set function runs once, before the first page, so counters changed by
// one page carry over to the next; the after function looks at the record when the last page is
// done.
struct PageCase {
    const char* what;
    std::function<void(OmrValuesRec&)> set;
    std::vector<const char*> pages;  // the marks of each page in turn
    // An empty function tests as false, so rows without a final check can leave it out.
    std::function<bool(const OmrValuesRec&)> after = nullptr;
};

}  // namespace

TEST(OmrMarks, EachInserterTypeDrawsItsMarks) {
    const PageCase cases[] = {
        {"type 1, N 8, PC 5: bits 4 and 1, count 4",
         [](OmrValuesRec& o) {
             // Counted in steps from the first mark, the marks stand at 0, 2, 4 and 5. Step 3 is
             // the empty place of bit 2, since 5 = 4 + 1, and step 5 is the closing mark.
             o.OmrType = 1;
             o.OmrSequenceControl = 8;
             o.OmrPC = 5;
         },
         {"MSSMSSMSM"}, [](const OmrValuesRec& o) { return o.OmrPC == 6; }},
        {"type 1 with parity: an even count leaves the parity position empty",
         [](OmrValuesRec& o) {
             // Same input as the row above with one more position: the four marks are already
             // even, so step 5 stays empty and the closing mark moves to step 6.
             o.OmrType = 1;
             o.OmrSequenceControl = 8;
             o.OmrPC = 5;
             o.OmrParity = 1;
         },
         {"MSSMSSMSSM"}},
        {"type 1 collect bar: the second mark stands for a set that goes on",
         [](OmrValuesRec& o) {
             // A maximum of 1 gives sets of two pages: page 1 has the mark at step 1, page 2 ends
             // the set without it, and page 3 opens the next set.
             o.OmrType = 1;
             o.OmrCollectBar = 1;
             o.OmrMaxCollectPages = 1;
         },
         {"MSMSM", "MSSM", "MSMSM"}},
        {"type 2, end of set three pages ahead counts down",
         [](OmrValuesRec& o) {
             // The value 3 means this page and two more, so the longer row of marks falls on the
             // third page and the fourth is plain again.
             o.OmrType = 2;
             o.OmrEndOfSet = 3;
         },
         {"MSM", "MSM", "MSMSMSM", "MSM"}},
        {"type 2 sets of max + 1 pages",
         [](OmrValuesRec& o) {
             o.OmrType = 2;
             o.OmrMaxCollectPages = 2;
         },
         {"MSM", "MSM", "MSMSMSM", "MSM"}},
        {"type 3: page field empty at PC 0, then 3 counts down; steps run backwards",
         [](OmrValuesRec& o) { o.OmrType = 3; }, {"MBBBBB", "MBBMBMBB", "MBBBMBB"},
         [](const OmrValuesRec& o) { return o.OmrPC == 1 && o.OmrGC == 0; }},
        {"type 3 end of set: GC falls from 0 to 3 with the set mark",
         [](OmrValuesRec& o) {
             // The five backward steps hold the set mark, two places for PC and two for GC. PC 1
             // marks step 2 and leaves step 3 empty; GC 3 marks both steps 4 and 5.
             o.OmrType = 3;
             o.OmrEndOfSet = 1;
             o.OmrPC = 1;
         },
         {"MBMBMBBMBM"}, [](const OmrValuesRec& o) { return o.OmrGC == 3 && o.OmrPagesInSet == 1; }},
        {"type 4 without a feeder variable: no feeder positions",
         [](OmrValuesRec& o) { o.OmrType = 4; }, {"MS"}},
        {"type 4 with parity and N 4: sequence low first, even count, no parity mark",
         [](OmrValuesRec& o) {
             // The sequence starts one step beyond the pushed position: PC 1 marks step 3, PC 2
             // marks step 4. The pop returns to step 2, the parity place, which can be settled
             // only after the other marks are counted; two marks are even, so it stays empty.
             o.OmrType = 4;
             o.OmrParity = 1;
             o.OmrSequenceControl = 4;
             o.OmrPC = 1;
         },
         {"MSSPSMSO", "MSSPSSMO"}},
        {"type 5: the set marks by page in set",
         [](OmrValuesRec& o) { o.OmrType = 5; }, {"MSMSMSSPSMO", "MSMSMSMSPSMOM"}},
        {"type 5 reversed: the set marks change places on the first page",
         [](OmrValuesRec& o) {
             // The third mark moves from step 2 to step 3. There are still four marks, so nothing
             // follows the pop, unlike the second page of the row above, where five marks call for
             // a sixth.
             o.OmrType = 5;
             o.OmrPitneyReverse = 1;
         },
         {"MSMSSMSPSMO"}},
        {"type 7: N 0 becomes 8, feeder unset",
         [](OmrValuesRec& o) { o.OmrType = 7; }, {"MSMSMSSPSMSMSSSSMO"},
         [](const OmrValuesRec& o) { return o.OmrSequenceControl == 8 && o.OmrPC == 1; }},
        {"type 12 without options",
         [](OmrValuesRec& o) { o.OmrType = 12; }, {"MSMSMSSPSMO"}},
        {"type 6: page field and closing mark",
         [](OmrValuesRec& o) {
             // The closing mark stands at step 3 on both pages; the second page also has a mark at
             // step 2.
             o.OmrType = 6;
             o.OmrMaxCollectPages = 1;
         },
         {"MSSSM", "MSSMSM"}},
        {"type 8 at the end of a set",
         [](OmrValuesRec& o) {
             o.OmrType = 8;
             o.OmrEndOfSet = 1;
         },
         {"MSM", "MS"}},
        {"type 10: value PC + 1 low first, closing mark",
         [](OmrValuesRec& o) {
             // PC 0 gives the value 1, marked at step 3, and the next page gives 2, marked at step
             // 4. N 16 takes four places, steps 3 to 6, so the closing mark stays at step 7.
             o.OmrType = 10;
             o.OmrSequenceControl = 16;
             o.OmrAddMoveOut = 1;
         },
         {"MSSSMSSSSM", "MSSSSMSSSM"}},
        {"type 10 kern shift moves the closing mark out and turns at the end of a set",
         [](OmrValuesRec& o) {
             // With the shift on, the closing mark is at step 3; the end of the set turns the
             // shift off, and the next page has it at step 2.
             o.OmrType = 10;
             o.OmrKernShift = 1;
             o.OmrEndOfSet = 1;
         },
         {"MSMSSM", "MSSM"}, [](const OmrValuesRec& o) { return o.OmrKernShift == 0; }},
        {"type 11 at the end of a set, then not",
         [](OmrValuesRec& o) {
             o.OmrType = 11;
             o.OmrEndOfSet = 1;
         },
         {"RSM", "MSR"}},
        {"type 11 sequence: a set bit in row one, a clear bit in row two; parity per row",
         [](OmrValuesRec& o) {
             // Row one has marks at steps 0 and 3, row two at steps 1 and 2. Both counts are even,
             // so the parity place at step 4 is empty in both rows.
             o.OmrType = 11;
             o.OmrSequenceControl = 4;
             o.OmrParity = 1;
         },
         {"MSRSRSMS"}},
    };
    for (const PageCase& c : cases) {
        // Each case has its own records and capture, and the reference is taken after they are
        // made.
        test::StateRecords fresh;
        test::OutputCapture out;
        OmrValuesRec& o = BarcodeParse().OmrValues;
        o.OmrEnabled = 1;
        c.set(o);
        std::string written;
        for (std::size_t i = 0; i < c.pages.size(); ++i) {
            DoOMRBarcode();
            const std::string now = out.Text();
            EXPECT_EQ(test::Hex(now.substr(written.size())), test::Hex(Marks(c.pages[i])))
                << c.what << ", page " << i + 1;
            written = now;
            IncreaseIntVariable("#ACCTOTALPAGES#", 1, true);
        }
        if (c.after) {
            EXPECT_TRUE(c.after(o)) << c.what;
        }
    }
}

TEST_F(OmrPages, VariablesChooseFeedersAndAreConsumed) {
    // With a feeder variable present the page gets extra positions. On the second page the
    // variables exist but are 0, which gives four empty steps, whereas type 4 without the variable
    // draws just one step.
    omr.OmrType = 4;
    AddChangeIntVariable("#OMR_PFE_SELECTFEED#", 2);
    AddChangeIntVariable("#OMR_PFE_DIVERT#", 5);
    EXPECT_EQ(test::Hex(Page()), test::Hex(Marks("MSSSMSSMSSM")));
    EXPECT_EQ(GetIntVariable("#OMR_PFE_SELECTFEED#"), 0);
    EXPECT_EQ(GetIntVariable("#OMR_PFE_DIVERT#"), 0);
    // Feeder 0: the positions are there, without marks.
    EXPECT_EQ(test::Hex(Page()), test::Hex(Marks("MSSSS")));

    omr.OmrType = 9;
    omr.OmrEndOfSet = 1;
    AddChangeIntVariable("#OMR_DONTCLOSE#", 1);
    EXPECT_EQ(test::Hex(Page()), test::Hex(Marks("MSMSMS")));
    EXPECT_EQ(GetIntVariable("#OMR_DONTCLOSE#"), 0);
}

TEST_F(OmrPages, PagesWithoutMarks) {
    AddChangeIntVariable("#ACCTOTALPAGES#", 0);  // as the job set-up leaves it
    omr.OmrType = 2;
    omr.OmrPrintOnPageSide = 1;  // odd pages only
    EXPECT_NE(Page(), "");
    EXPECT_EQ(Page(), "");
    EXPECT_NE(Page(), "");
    omr.OmrPrintOnPageSide = 2;
    EXPECT_NE(Page(), "");  // the 4th
    // Side 0 lifts the odd or even choice, so the empty page that follows is due to the variable
    // alone, which works for one page and is then 0 again.
    omr.OmrPrintOnPageSide = 0;
    AddChangeIntVariable("#OMR_NOOMRONTHISPAGE#", 1);
    EXPECT_EQ(Page(), "");
    EXPECT_EQ(GetIntVariable("#OMR_NOOMRONTHISPAGE#"), 0);
    EXPECT_NE(Page(), "");
}

TEST_F(OmrPages, ThePlaceAndAngleOfTheMarks) {
    omr.OmrType = 2;
    omr.OmrPosX = 10.0f;
    omr.OmrPosY = 20.0f;
    omr.OmrAngle = 90;
    omr.OmrLineWidth = 5.0f;
    omr.OmrLineHeight = 1.0f;
    const std::string m = E + "*cP";
    const std::string s = E + "&a+119.9H";
    // In decipoints, 10 mm is 283.5, 20 mm is 566.9, 5 mm is 141.7 and 1 mm is 28.3. The place is
    // set before the print direction turns, and the steps stay +H because PCL turns the axes along
    // with the direction. Direction 0 is restored before the pop.
    EXPECT_EQ(test::Hex(Page()), test::Hex(E + "&f28996y0X" + E + "&fS" + E + "&a283.5h566.9V" + E + "*c141.7v28.3H" +
                                           E + "&a90P" + m + s + m + E + "&aP" + E + "&f1S" + E + "&f1x10x3x8X"));
}

TEST_F(OmrPages, TheJobsLastPageEndsTheSet) {
    omr.OmrType = 2;
    // Neither an end of set nor a set size is given, so the longer marks on page 3 come from the
    // page total alone.
    omr.OmrReadPageCounter = 3;
    EXPECT_EQ(test::Hex(Page()), test::Hex(Marks("MSM")));
    EXPECT_EQ(test::Hex(Page()), test::Hex(Marks("MSM")));
    EXPECT_EQ(test::Hex(Page()), test::Hex(Marks("MSMSMSM")));
}

// The strip of type 24899: '1' a narrow mark, '2' a wide one, '0' a gap.
TEST(OmrStrip, MarksAtTheirDistances) {
    test::StateRecords records;
    BarcodeRequest r;
    r.TypeCode = 24899;
    // Defaults: marks 18.9 mm (535.748 dp) long, 0.3386667 and 0.6773334 mm
    // thick (9.6 and 19.2 dp), 3.323167 mm (94.2 dp) apart.
    const std::string down = E + "&a+94.2V";
    const std::string narrow = E + "*c535.748h9.6vP";
    const std::string wide = E + "*c535.748h19.2vP";
    // Four characters move down 4 * 94.2 = 376.8, which is taken back at the end. The cursor then
    // goes right by one distance more than there are characters, 5 * 94.2 = 471.
    EXPECT_EQ(test::Hex(test::DrawRequest(r, "1021")),
              test::Hex(narrow + down + down + wide + down + narrow + down + E + "&a-376.8V" + E + "&a+471H"));

    // Across: the marks stand upright in a row.
    r.SymbolOptions = 1;
    const std::string across = test::DrawRequest(r, "1");
    // Width and height change places, and the cursor first goes up by the mark length so that the
    // mark ends on the start line. One character advances 2 * 94.2 = 188.4.
    EXPECT_EQ(test::Hex(across), test::Hex(E + "&a1P" + E + "&a-535.748V" + E + "*c9.6h535.748vP" + E + "&a+94.2H" +
                                           E + "&a-94.2H" + E + "&a+535.748V" + E + "&aP" + E + "&a+188.4H"));

    // Any other character is an error, drawn as the error mark.
    r.SymbolOptions = 0;
    EXPECT_NE(test::DrawRequest(r, "13").find("Err: 62"), std::string::npos);
}

}  // namespace qor
