// The barcode-font analysis: products looked up for selections, the records
// of the selections a job makes, and the report lines.
#include <gtest/gtest.h>

#include <string>

#include "barcode/barcode_analyze.h"
#include "barcode/barcode_fields.h"
#include "barcode/barcode_services.h"
#include "pcl/pcl_fields.h"
#include "support/output_capture.h"
#include "barcode/barcode_test_support.h"
#include "support/state_fixture.h"

namespace qor {

namespace {

using test::Font;


std::string Product(const FontSelection& f) {
    const char* p = barcodeanalyze_get_product(f);
    return p == nullptr ? "-" : p;
}

int Count(const BarcodeAnalyzeRecord* r) {
    int n = 0;
    for (; r != nullptr; r = r->Next) ++n;
    return n;
}

}  // namespace

TEST(BarcodeAnalyze, ProductsOfSelections) {
    struct Case {
        FontSelection font;
        const char* product;
    } cases[] = {
        {Font("\x1b(2Y", 0, 4.35f, 12.0f, "", "", 0), "HP US 128 Bitmap Wide"},
        {Font("\x1b(2Y", 0, 8.33f, 12.0f, "", "", 0), "HP US 128 Bitmap"},
        // Row 12 leaves the stroke weight out of its compare mask.
        {Font("\x1b(10Q", 1, 0.0f, 0.0f, "", "3", 10006), "wuk6214 Code-39"},
        {Font("\x1b(10Q", 1, 0.0f, 0.0f, "", "3", 10000), "-"},
        // An empty row text matches the digits of 0.
        {Font("\x1b(0Y", 1, 0.0f, 0.0f, "00", "0", 0), "Canon 39 1"},
        {Font("\x1b(0Y", 1, 0.0f, 0.0f, "0", "-3", 0), "Canon 39 3"},
        {Font("\x1b(0Y", 1, 0.0f, 0.0f, "0", "-0", 0), "-"},
        {Font("\x1b)0Y", 0, 8.1f, 0.0f, "", "", 0), "HP Bar Codes & More Code-39"},
        // The module type codes by their typeface alone.
        {Font("\x1b(10U", 1, 0.0f, 36.0f, "4", "4", 24670), "OXT/QOR 39"},
        {Font("", 0, 0.0f, 0.0f, "", "", 24802), "OXT/QOR US postal FIM code "},
        {Font("", 1, 0.0f, 0.0f, "", "", 23590), "OXT/QOR OCR B scal."},
        {Font("\x1b(10U", 0, 12.0f, 0.0f, "0", "3", 4099), "-"},
    };
    for (const Case& c : cases) EXPECT_EQ(Product(c.font), c.product) << c.font.SymbolSet.c_str() << " " << c.font.Typeface;
    EXPECT_TRUE(barcodeanalyze_is_builtin_font(Font("", 0, 0.0f, 0.0f, "", "", 4099)));
    EXPECT_FALSE(barcodeanalyze_is_known_font(Font("", 0, 10.0f, 0.0f, "", "", 4100)));
}

// Every product the report can name is one a selection reaches: the
// selection a row describes is taken for a barcode font and named.
TEST(BarcodeAnalyze, EveryProductIsReachedByTheSelectionItDescribes) {
    for (const BarcodeProductRow& row : BarcodeProductTable()) {
        const std::string symbolSet = row.symbolSet[0] == '\0' ? "" : std::string("\x1b(") + row.symbolSet;
        const FontSelection f = Font(symbolSet, row.spacing, row.pitch, row.height, row.style, row.weight, row.typeface);
        EXPECT_TRUE(barcodeanalyze_is_barcode_font(f)) << row.product;
        EXPECT_NE(barcodeanalyze_get_product(f), nullptr) << row.product;
    }
}

TEST(BarcodeAnalyze, EachSelectionIsRecordedOncePerSlot) {
    test::StateRecords records;
    BarcodeParse().BARCODEANALYZE = 1;
    PclParseFields& p = PclParse();
    p.Fonts[1] = Font("\x1b(10U", 0, 12.0f, 0.0f, "0", "3", 4099);
    p.BarcodeAnalyzeMask[1] = 61;
    barcodeanalyze_check_and_add_selection_seq(ParseStruct);
    barcodeanalyze_check_and_add_selection_seq(ParseStruct);
    EXPECT_EQ(Count(BarcodeParse().BarcodeAnalyzeList), 1);
    // The same font as the secondary one is a record of its own.
    p.Fonts[0] = p.Fonts[1];
    p.Fonts[0].SymbolSet = "\x1b)10U";
    p.BarcodeAnalyzeMask[0] = 61;
    barcodeanalyze_check_and_add_selection_seq(ParseStruct);
    EXPECT_EQ(Count(BarcodeParse().BarcodeAnalyzeList), 2);
    // A symbol set selected since: its text alone, once.
    p.BarcodeAnalyzeMask[1] = 61 | 64;
    p.Fonts[1].SymbolSet = "\x1b(8U";
    barcodeanalyze_check_and_add_selection_seq(ParseStruct);
    barcodeanalyze_check_and_add_selection_seq(ParseStruct);
    ASSERT_EQ(Count(BarcodeParse().BarcodeAnalyzeList), 3);
    EXPECT_EQ(BarcodeParse().BarcodeAnalyzeList->SymbolSetOnly, 1u);

    test::OutputCapture out;
    for (BarcodeAnalyzeRecord* r = BarcodeParse().BarcodeAnalyzeList; r != nullptr; r = r->Next)
        EXPECT_EQ(barcodeanalyze_renderline(r), 1);
    const std::string pad = "  ";
    EXPECT_EQ(out.Text(), std::string(40, ' ') + "Esc(8U\r\n" +                                       //
                              "Esc)s0p12.00h0s3b4099T" + std::string(18, ' ') + "Esc)10U" + std::string(5, ' ') +
                              "Printer internal font (HP)\r\n" +                                         //
                              "Esc(s0p12.00h0s3b4099T" + std::string(18, ' ') + "Esc(10U" + std::string(5, ' ') +
                              "Printer internal font (HP)\r\n");
}

TEST(BarcodeAnalyze, ModesChooseWhatIsRecorded) {
    struct Case {
        std::uint32_t mode;
        std::uint32_t typeface;
        int records;
    } cases[] = {
        {1, 4099, 1}, {2, 4099, 0}, {3, 4099, 0}, {2, 24670, 0}, {3, 24670, 1}, {2, 4100, 1}, {4, 4100, 0},
    };
    for (const Case& c : cases) {
        test::StateRecords records;
        BarcodeParse().BARCODEANALYZE = c.mode;
        PclParse().Fonts[1] = Font("\x1b(10U", 1, 0.0f, 12.0f, "0", "0", c.typeface);
        PclParse().BarcodeAnalyzeMask[1] = 32 | 2;
        barcodeanalyze_check_and_add_selection_seq(ParseStruct);
        EXPECT_EQ(Count(BarcodeParse().BarcodeAnalyzeList), c.records) << c.mode << " " << c.typeface;
    }
}

TEST(BarcodeAnalyze, LinesWithoutAttributesAndLongSequences) {
    test::StateRecords records;
    test::OutputCapture out;
    BarcodeAnalyzeRecord r;
    r.Primary = 1;
    r.Mask = 64;  // no attribute: no line
    EXPECT_EQ(barcodeanalyze_renderline(&r), 0);
    r.Mask = 1 | 2 | 4 | 8 | 16 | 32;
    r.Font = Font("\x1b(10U", 1, 10.0f, 123.25f, "123456789", "-123456789", 24670);
    EXPECT_EQ(barcodeanalyze_renderline(&r), 1);
    // Past columns 40 and 52 two blanks part the columns.
    EXPECT_EQ(out.Text(), "Esc(s1p10.00h123.25v123456789s-123456789b24670T  Esc(10U  OXT/QOR 39\r\n");
}

}  // namespace qor
