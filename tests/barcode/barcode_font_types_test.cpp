// TestBarcodeType's ranges and ConvertBarcode's request from the filter's
// font selection and collected text.
#include "barcode/barcode_font_types.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_request.h"
#include "barcode/barcode_services.h"
#include "barcode/barcode_test_support.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/language_detection.h"
#include "job/state_records.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

// A typeface that is not taken for a barcode is expected to give the empty range {}. The symbol
// set can decide this: 28690 counts with "(24Y" but not with "(9Y". So can a switch: 28680 with
// "(9Y" counts only while hpus is set.
TEST(BarcodeFontTypes, RangesOfTheTypefaces) {
    struct Row {
        std::uint32_t typeface;
        const char* symbolSet;
        bool wuk;
        bool hpus;
        BarcodeTextRange range;
    };
    const Row rows[] = {
        {24600, "", true, true, {'0', '9', 0, 1}},
        {24645, "", true, true, {'0', '9', 0, 0}},
        {24670, "", true, true, {' ', 'z', 0, 0}},
        {24672, "", true, true, {' ', 'z', 1, 0}},
        {24681, "", true, true, {' ', 127, 1, 0}},
        {24704, "", true, true, {' ', 135, 0, 0}},
        {24720, "", true, true, {' ', 135, 1, 0}},
        {24790, "", true, true, {'(', 'z', 0, 0}},
        {24800, "", true, true, {4, 128, 1, 0}},
        {24803, "", true, true, {'0', '9', 0, 1}},
        {24820, "", true, true, {0, 255, 1, 0}},
        {24861, "", true, true, {0, 255, 1, 0}},
        {24605, "", true, true, {}},
        // The ends of the module command set, and text fonts just beyond them.
        {24599, "", true, true, {}},
        {50003, "", true, true, {'$', 'd', 0, 0}},
        {50004, "", true, true, {}},
        {16602, "", true, true, {}},
        {50001, "", true, true, {1, 174, 0, 0}},
        {32774, "", true, true, {'$', '_', 0, 0}},
        // The maker's fonts count only with their symbol set and their switch.
        {10000, "\x1b(10Q", true, true, {'$', 'Z', 0, 0}},
        {9999, "\x1b(10Q", true, true, {}},  // below every barcode typeface, as text fonts are
        {4148, "\x1b(10Q", true, true, {}},
        {10000, "\x1b(0Y", true, true, {}},
        {10000, "\x1b(10Q", false, true, {}},
        {13100, "\x1b)10Q", true, true, {'#', 139, 0, 0}},
        {28680, "\x1b(9Y", true, true, {'$', 'Z', 0, 0}},
        {28680, "\x1b(9Y", true, false, {}},
        {28690, "\x1b(24Y", true, true, {'!', 170, 0, 0}},
        {28690, "\x1b(9Y", true, true, {}},
    };
    for (const Row& r : rows) {
        const BarcodeTextRange got = BarcodeRangeOf(r.typeface, r.symbolSet, r.wuk, r.hpus);
        EXPECT_EQ(got.first, r.range.first) << r.typeface;
        EXPECT_EQ(got.last, r.range.last) << r.typeface;
        EXPECT_EQ(got.lengthMode, r.range.lengthMode) << r.typeface;
        EXPECT_EQ(got.ocrB, r.range.ocrB) << r.typeface;
    }
}

// The tests put a selection and its text straight into the filter's state, run ConvertBarcode, and
// compare the captured output with what the engine returns for the equivalent request. The
// symbol's bytes are therefore not spelled out here.
class ConvertBarcodeTest : public ::testing::Test {
protected:
    // Slot 1 selects Code 39 with bars of 4 dots, 36 points high; the text is collected.
    void Collect(const std::string& text, std::uint32_t typeface = 24670) {
        FontSelection& font = ParseStruct->Fonts[1];
        font.Typeface = typeface;
        font.Spacing = 1;
        font.Height = 36.0f;
        font.StrokeWeight = "4";
        font.Style = "4";
        // No closing zero is written; the length set next says where the text ends.
        std::memcpy(ParseStruct->BarcodeText, text.data(), text.size());
        ParseStruct->BarcodeTextLength = static_cast<std::uint32_t>(text.size());
        // 15 marks the collected text as that of slot 1. A test that wants slot 0 has to clear it
        // first.
        ParseStruct->BarcodeSlotByte = 15;
    }
    // Height and width lists repeat the values Collect puts into the font, and the two must be
    // changed together, or the comparisons fail without any fault in ConvertBarcode.
    std::string Direct(const char* text, std::uint32_t mode = kBarcodePcl) {
        // A local copy, because the request takes a pointer to writable characters; it has to live
        // until the engine has returned.
        std::string data = text;
        BarcodeRequest r;
        r.OutputMode = mode;
        r.TypeCode = 24670;
        r.SymbolOptions = 1;
        r.Height = 36.0f;
        r.BarWidthList = "4";
        r.SpaceWidthList = "4";
        r.Data = data.data();
        return TakeText(DruckeVelmoorBarcode(r));
    }

    // Declared before the capture, so the state records are made first and outlive it.
    StateRecords records;
    OutputCapture out;
};

TEST_F(ConvertBarcodeTest, TheCollectedTextBecomesTheSymbol) {
    // The counter starts from a known 0, so the values 1 and 2 below count this test's conversions
    // alone.
    AddChangeIntVariable("#VAR_BARCODE_COUNTER#", 0);
    Collect("A");
    ConvertBarcode();
    EXPECT_EQ(out.Text(), Direct("A"));
    // The text is used up by the conversion; a length left standing would let the same text be
    // converted again.
    EXPECT_EQ(ParseStruct->BarcodeTextLength, 0u);
    EXPECT_EQ(ParseStruct->PageHasContent, 1);
    EXPECT_EQ(GetIntVariable("#VAR_BARCODE_COUNTER#"), 1);
    // A type the engine does not know writes nothing, and still counts.
    Collect("A", 24603);
    ConvertBarcode();
    // The capture still holds the first symbol, so equality with a single "A" shows that the
    // second conversion added nothing.
    EXPECT_EQ(out.Text(), Direct("A"));
    EXPECT_EQ(GetIntVariable("#VAR_BARCODE_COUNTER#"), 2);
}

TEST_F(ConvertBarcodeTest, PendingSlotAndPostScriptJobs) {
    Collect("A");
    // Slot 0 takes over the barcode selection and slot 1 gets a text typeface, so a symbol can
    // only come out if the conversion reads slot 0.
    ParseStruct->Fonts[0] = ParseStruct->Fonts[1];
    ParseStruct->Fonts[1].Typeface = 4099;
    // Undoes the 15 that Collect set; the slot now has to be found from BarcodeEndState.
    ParseStruct->BarcodeSlotByte = 0;
    ParseStruct->BarcodeEndState = 14;  // the text of slot 0 waits
    // The job's language chooses the output form: the same text is expected as the engine's
    // PostScript, not its PCL.
    IoParse().JobLanguageCode = kLangPostScript;
    ConvertBarcode();
    EXPECT_EQ(ParseStruct->BarcodeEndState, 2);
    EXPECT_EQ(out.Text(), Direct("A", kBarcodePostScript));
}

TEST_F(ConvertBarcodeTest, BmCode39FontTextLosesItsAsterisksAndCommas) {
    Collect("*A,B*", 50000);
    FontSelection& font = ParseStruct->Fonts[1];
    font.Height = 12.0f;
    font.Style = "8,24";
    font.StrokeWeight = "8,24";
    ConvertBarcode();
    // The asterisks at both ends are dropped and the comma becomes a blank, so "*A,B*" is encoded
    // as "A B".
    std::string data = "A B";
    BarcodeRequest r;
    // The engine is asked for 24670 although the font selected is 50000.
    r.TypeCode = 24670;
    r.SymbolOptions = 1;
    r.Height = 12.0f;
    r.BarWidthList = "8,24";
    r.SpaceWidthList = "8,24";
    r.Data = data.data();
    EXPECT_EQ(out.Text(), TakeText(DruckeVelmoorBarcode(r)));
    // The replacement type must not stay behind in the selection, which later text of the same
    // font still relies on.
    EXPECT_EQ(font.Typeface, 50000u);
}

TEST_F(ConvertBarcodeTest, TestBarcodeTypeSetsTheFiltersRange) {
    FontSelection& font = ParseStruct->Fonts[0];
    font.Typeface = 24820;
    EXPECT_EQ(TestBarcodeType(ParseStruct, 0), 0);
    EXPECT_EQ(ParseStruct->BarcodeFirstChar, 0);
    EXPECT_EQ(ParseStruct->BarcodeLastChar, 255);
    EXPECT_EQ(ParseStruct->BarcodeBinary, 1);
    // A text font after a binary type must clear the range: 255 and the binary flag left from
    // 24820 would otherwise still apply.
    font.Typeface = 4099;
    TestBarcodeType(ParseStruct, 0);
    EXPECT_EQ(ParseStruct->BarcodeLastChar, 0);
    EXPECT_EQ(ParseStruct->BarcodeBinary, 0);
}

}  // namespace
}  // namespace qor::test
