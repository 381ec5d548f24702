// The request front end: the type-code table, placement and text options,
// widths, the erase pair, the data limit and the moves of a negative height.
#include "barcode/barcode_request.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"
#include "support/state_fixture.h"

namespace qor::test {
namespace {

// Checks the request front end by its results: the type table through direct lookups, the rest
// through whole requests whose output bytes are searched for short pieces. Code39 builds the
// request shared by the drawing tests, which then override single fields and hand it to
// DruckeVelmoorBarcode. TakeText copies and frees the returned list, so a test that uses it must
// not touch that list again. Data points into a writable array of the test, which has to outlive
// the call.
TEST(BarcodeTypeTable, CodesTypesAndTexts) {
    struct Row {
        std::uint32_t code;
        float textOptions;
        const char* bars;
        const char* spaces;
        KindNo type;
        const char* text;
    };
    // One code can stand for several types, so the rows also vary what selects among them. Code
    // 10003 changes type with the bar list "2" but not with "7", 50001 goes by the text option
    // (8.33 or 4.35), 50002 by the bar list and 50003 by the space list. In the other direction
    // 11001 yields kWuk11000, so a type's name need not repeat the code.
    const Row rows[] = {
        {24600, 0, "", "", Kind::kUpcA, "UPC A"},
        {24632, 0, "", "", Kind::kEan13AddOn5, "EAN 13 Addon 5"},
        {24670, 0, "", "", Kind::kCode39, "Code 39"},
        {24673, 0, "", "", Kind::kCode39CheckBlank, "Code 39with check digit and blank mode"},
        {24704, 0, "", "", Kind::kCode128C, "Code 128 Mode C"},
        {24806, 0, "", "", Kind::kRoyalMail, "Royal magesty"},
        {24819, 0, "", "", Kind::kCode11Check, "Code 11 with check digit"},
        {24824, 0, "", "", Kind::kFcc37Rout, "FCC 37 Rout"},
        {24850, 0, "", "", Kind::kNone, "PDF 417"},
        {24861, 0, "", "", Kind::kNone, "QRCode"},
        {24899, 0, "", "", Kind::kNone, "Kandrel OMR Version"},
        {10003, 0, "2", "", Kind::kWuk10003Bars2, "WUK_3OF9_10006"},
        {10003, 0, "7", "", Kind::kWuk10003, "WUK_3OF9_10006"},
        {10100, 0, "3", "", Kind::kWuk10100Bars3, "WUK_EAN_10100_x"},
        {11001, 0, "", "", Kind::kWuk11000, "WUK_128_11000"},
        {13000, 0, "", "", Kind::kWuk13000, "WUK_2OF5_13100"},
        {13020, 0, "1", "", Kind::kWuk13020Bars1, "WUK_2OF5_13020"},
        {28676, 0, "", "", Kind::kHp28676, "HPUS_CODE3of9_28676"},
        {28683, 0, "", "", Kind::kHp28683, "HPUS_CODE3of9_28683"},
        {28697, 0, "", "", Kind::kHp28697, "HPUS_UPCTT_28697"},
        {50001, 8.33f, "", "", Kind::kHpCode128Bitmap, "HPUS_CODE128BITMAP"},
        {50001, 4.35f, "", "", Kind::kHpCode128BitmapWide, "HPUS_CODE128BITMAP_WIDE"},
        {50002, 0, "-3", "", Kind::kCanonCode39Font3, "CANON_CODE39_FONT3"},
        {50002, 0, "0", "", Kind::kCanonCode39Font1, "CANON_CODE39_FONT1"},
        {50003, 0, "", "24", Kind::kCanonCodabarFont2, "CANON_CODABAR_FONT2"},
        {32772, 0, "", "", Kind::kLexmarkCode39Font3, "LEXMARK_CODE39_FONT3"},
    };
    for (const Row& r : rows) {
        const BarcodeTypeInfo info = LookupBarcodeType(r.code, r.textOptions, r.bars, r.spaces);
        // The code is printed on failure, but 10003, 50001 and 50002 stand in two rows each, so
        // there the type or text in the message tells which row failed.
        EXPECT_TRUE(info.known) << r.code;
        EXPECT_EQ(info.type, r.type) << r.code;
        EXPECT_EQ(info.text, r.text) << r.code;
    }
    for (std::uint32_t gap : {24603u, 24674u, 24825u, 24849u, 10008u, 10099u, 10752u, 28675u, 50004u})
        EXPECT_FALSE(LookupBarcodeType(gap, 0, "", "").known) << gap;
    // Every code of the module set is unknown or maps to a type of 1 to 144
    // (0 for the symbols drawn by the front end itself).
    for (std::uint32_t code = 24600; code <= 24899; ++code) {
        const BarcodeTypeInfo info = LookupBarcodeType(code, 0, "", "");
        if (info.known) {
            EXPECT_LE(info.type, kLastKind) << code;
        }
    }
}

TEST(BarcodeRequestFrontEnd, UnknownCodeIsLoggedAndDrawsNothing) {
    StateRecords records;
    records.UseWorkingDirectory();
    char data[] = "123";
    BarcodeRequest r;
    r.TypeCode = 24603;
    r.Data = data;
    // An unknown code leaves no list at all, so the pointer is compared directly and there is
    // nothing to free.
    EXPECT_EQ(DruckeVelmoorBarcode(r), nullptr);
    EXPECT_NE(records.Log().find("ERROR: Unknown type of barcode"), std::string::npos);
}

// The request keeps only the pointer to the caller's array. 36 points are 360 decipoints, the 360v
// in the rectangles expected below.
BarcodeRequest Code39(char* data, const char* bars = "4") {
    BarcodeRequest r;
    r.TypeCode = 24670;
    r.SymbolOptions = 1;
    r.Height = 36.0f;
    r.BarWidthList = bars;
    r.Data = data;
    return r;
}

TEST(BarcodeRequestFrontEnd, WidthListsGrowInSteps) {
    // 6 dots: 0.254 mm, 7.2 dp. Alone: wide 0.508 (14.4 dp). With 18: 0.762 (21.6 dp).
    char a[] = "A";
    // A dot is 1/600 inch, or 1.2 decipoints, so 6 dots give 7.2. With no second entry in the list
    // the wide bar is twice the narrow one, 14.4.
    BarcodeRequest first = Code39(a, "6");
    const std::string one = TakeText(DruckeVelmoorBarcode(first));
    EXPECT_NE(one.find(E + "*c7.2h360vP"), std::string::npos);
    EXPECT_NE(one.find(E + "*c14.4h360vP"), std::string::npos);
    char b[] = "A";
    // A new array is used because the engine may change the data it is given. The second entry now
    // sets the wide bar: 18 dots by 1.2 are 21.6 decipoints.
    BarcodeRequest r = Code39(b, "6,18");
    const std::string two = TakeText(DruckeVelmoorBarcode(r));
    EXPECT_NE(two.find(E + "*c21.6h360vP"), std::string::npos);
    // The height is left out of the search, so a bar of the doubled width fails the test whatever
    // its height.
    EXPECT_EQ(two.find(E + "*c14.4h"), std::string::npos);
}

TEST(BarcodeRequestFrontEnd, ErasePairFramesTheData) {
    char plain[] = "A";
    BarcodeRequest r = Code39(plain);
    const std::string expected = TakeText(DruckeVelmoorBarcode(r));
    char framed[] = "(A)";
    r = Code39(framed);
    // Assigning from Code39 replaces the whole request, so the erase pair and the length have to
    // be set after it. The length of 3 counts both brackets, as they are still part of the data.
    std::strcpy(r.EraseStartStop, "()");
    r.DataLength = 3;
    // The whole output is compared, so the brackets may leave no trace in bars, widths or moves.
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), expected);
    // Another closing character: nothing is erased, and '(' is no Code 39 character.
    char other[] = "(A]";
    r = Code39(other);
    std::strcpy(r.EraseStartStop, "()");
    // Bad data still yield a list: the error is reported as text within the output, not by a null
    // pointer.
    EXPECT_NE(TakeText(DruckeVelmoorBarcode(r)).find("Err: 9"), std::string::npos);
}

TEST(BarcodeRequestFrontEnd, PlacementAndTextOptions) {
    struct Case {
        std::uint32_t symbolOptions;
        float textOptions;
        std::uint32_t mode;
        std::string expected;  // a piece of the output
    };
    // In PCL this opens a macro definition, enters HP-GL/2, sets byte 3 as the label terminator,
    // writes the label A, returns to PCL, then ends the macro and makes it permanent. The label
    // holds the bare data, without the start and stop asterisks.
    const std::string label = E + "&f31745yX" + E + "%1BDT\x03;LBA\x03;" + E + "%1A" + E + "&f1x10X";
    const Case cases[] = {
        // Text options above 89: the line is a label, whatever the placement said.
        {5, 93.0f, kBarcodePcl, label},
        // 9993: line set into the bars (mode 11) and stored as a label.
        {9993, 0.0f, kBarcodePcl, label},
        // 125: check characters and start/stop shown, the line above (mode 2).
        {125, 0.0f, kBarcodePcl, E + "&a-"},
        {125, 0.0f, kBarcodePcl, E + "&p3X*A*"},
    };
    for (const Case& c : cases) {
        char data[] = "A";
        BarcodeRequest r = Code39(data);
        // These replace the builder's values, above all its symbol option 1, which would draw no
        // readable line.
        r.SymbolOptions = c.symbolOptions;
        r.TextOptions = c.textOptions;
        r.OutputMode = c.mode;
        const std::string out = TakeText(DruckeVelmoorBarcode(r));
        EXPECT_NE(out.find(c.expected), std::string::npos) << c.symbolOptions << " " << out;
    }
}

TEST(BarcodeRequestFrontEnd, NegativeHeightInPostScriptDrawsUpward) {
    char data[] = "A";
    BarcodeRequest r = Code39(data);
    r.Height = -36.0f;
    r.OutputMode = kBarcodePostScript;
    // The minus sign and the neg operator cancel: -38.1 negated is 38.1, and a positive y moves up
    // in PostScript.
    const std::string out = TakeText(DruckeVelmoorBarcode(r));
    // Scale 3: 12.7 mm up is 38.1 units, negated.
    EXPECT_NE(out.find("0.000 -38.100 neg rmoveto"), std::string::npos) << out;
    // No PCL cursor move may slip into PostScript output.
    EXPECT_EQ(out.find("&a"), std::string::npos);
}

TEST(BarcodeRequestFrontEnd, NoDataDrawsNothing) {
    BarcodeRequest r;
    r.TypeCode = 24670;
    EXPECT_EQ(DruckeVelmoorBarcode(r), nullptr);
    char blanks[] = "   ";
    r.TypeCode = 24700;
    r.Data = blanks;
    // Blank data give a list, unlike missing data: the three blanks come back as they are, with no
    // bars around them.
    EXPECT_EQ(TakeText(DruckeVelmoorBarcode(r)), "   ");
}

}  // namespace
}  // namespace qor::test
