// The linear engine: the request taken into the context, the four element
// alphabets drawn, and the module width from a symbol width.
#include "barcode/linear_engine.h"
#include "support/kind_numbers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_test_support.h"

namespace qor::test {

namespace {

LinearRequest Linear(KindNo type, char* data) {
    LinearRequest r;
    r.BarcodeType = type;
    r.Data = data;
    r.BarHeight = 10.0f;
    r.WideRatio = 2.0f;
    return r;
}

TEST(LinearEngine, BlanksAroundTheDataAreWrittenAroundTheSymbol) {
    BarcodeContextTest t;
    char data[] = "  ABC  ";
    const std::string out = TakeText(DruckeTovarinBarcode(BC(), Linear(Kind::kCode128, data)));
    EXPECT_EQ(out.substr(0, 3), "  " + E);
    EXPECT_EQ(out.substr(out.size() - 3), "V  ");
    BC().OutputList = nullptr;
    // The symbol holds the three letters: Start B, A, B, C and the check
    // character (104 + 33 + 2 x 34 + 3 x 35 = 310, mod 103 = 1).
    EXPECT_STREQ(BC().BarcodeData, "\x88" "ABC!");
    EXPECT_EQ(BC().DataLength, 5u);

    BarcodeContextTest code39;
    char blanks[] = "  ABC  ";
    LinearRequest r = Linear(Kind::kCode39, blanks);
    r.TextMode = 0;
    DruckeTovarinBarcode(BC(), r);
    EXPECT_STREQ(BC().BarcodeData, "ABC  ");  // the blank is a Code 39 character
    EXPECT_EQ(code39.Output().substr(0, 2), "  ");
    // Code 39 defaults: 6 per character plus 5 mm.
    EXPECT_EQ(BC().SymbolWidth, 6.0f * 5 + 5);
}

TEST(LinearEngine, RequestValuesAndRefusals) {
    struct Case {
        std::uint8_t textSize;
        float pointSize;
        std::uint8_t size;
    };
    for (const Case c : {Case{25, 2.5f, 5}, Case{7, 0.0f, 0}, Case{0, 0.0f, 3}, Case{2, 0.0f, 2}}) {
        BarcodeContextTest t;
        char data[] = "ABC";
        LinearRequest r = Linear(Kind::kCode128, data);
        r.TextSize = c.textSize;
        DruckeTovarinBarcode(BC(), r);
        EXPECT_EQ(BC().TextPointSize, c.pointSize) << int(c.textSize);
        EXPECT_EQ(BC().TextSize, c.size) << int(c.textSize);
    }
    {
        BarcodeContextTest t;
        char data[] = "ABCDEFGHIJ";
        DruckeTovarinBarcode(BC(), Linear(Kind::kCode39Extended, data));
        EXPECT_EQ(BC().SymbolWidth, 130.0f);  // full ASCII: twice 6 x 10 + 5
    }
    {
        BarcodeContextTest t;
        char data[] = "ABC";
        LinearRequest r = Linear(Kind::kCode39, data);
        r.Direction = 45;
        EXPECT_EQ(DruckeTovarinBarcode(BC(), r), nullptr);
        EXPECT_EQ(BC().ErrorCode, 7);
        EXPECT_EQ(t.Output(), "");
        r.Direction = 0;
        r.BarcodeType = static_cast<Kind>(145);  // past the last kind
        EXPECT_EQ(DruckeTovarinBarcode(BC(), r), nullptr);
        EXPECT_EQ(BC().ErrorCode, 13);
    }
    {
        // The slot font prints the line only below the bars in PCL, when it has a size.
        BarcodeContextTest t;
        char data[] = "ABC";
        LinearRequest r = Linear(Kind::kCode128, data);
        r.TextInSlotFont = 1;
        r.TextMode = 1;
        r.SlotFontSpacing = 0;
        DruckeTovarinBarcode(BC(), r);
        EXPECT_EQ(BC().TextInSlotFont, 0);
        r.SlotFontPitch = 10.0f;
        DruckeTovarinBarcode(BC(), r);
        EXPECT_EQ(BC().TextInSlotFont, 1);
    }
}

// A context ready to draw an element string of a height alphabet without a
// line.
void Prepare(KindNo type, const char* elements, float height, float bar, float space) {
    BCDefStruct& c = BC();
    c.BarcodeType = type;
    c.DrawnType = type;
    c.ElementString = elements;
    c.BarHeight = height;
    c.BarWidths[0] = bar;
    c.SpaceWidths[0] = space;
    c.PresetWidths = 1;
}

TEST(LinearEngine, FourStateBars) {
    // Height 11: q = 4; ascender and descender 7, tracker 3; the lower two
    // start 4 below the top. Bars 1 mm (28.346 dp) every 2 mm.
    BarcodeContextTest t;
    Prepare(Kind::kFcc37, "0123", 11.0f, 1.0f, 1.0f);
    DrawLinearElements(BC());
    const std::string step = E + "&a+56.693H";
    EXPECT_EQ(t.Output(), E + "&a-311.811V" + E + "*c28.346h311.811vP" + step + E + "*c28.346h198.425vP" + step + E +
                              "&a+113.386V" + E + "*c28.346h198.425vP" + step + E + "*c28.346h85.039vP" + step + E +
                              "&a-113.386V" + E + "&a+311.811V");
}

TEST(LinearEngine, AnElementErrorStillReturnsTheCursor) {
    BarcodeContextTest t;
    Prepare(Kind::kFcc37, "02X", 11.0f, 1.0f, 1.0f);
    DrawLinearElements(BC());
    EXPECT_EQ(BC().ErrorCode, 34);
    EXPECT_EQ(t.Output(), E + "&a-311.811V" + E + "*c28.346h311.811vP" + E + "&a+56.693H" + E + "&a+113.386V" + E +
                              "*c28.346h198.425vP" + E + "&a+56.693H" + E + "&a-113.386V" + E + "&a+311.811V");
}

TEST(LinearEngine, PostnetBars) {
    // A frame bar, a short and a long bar, a frame bar. Bars 0.435 mm every
    // 1.15 mm; short bars 1.3 mm high, 1.9 mm below the top.
    BarcodeContextTest t;
    Prepare(Kind::kZip11, "LSLL", 3.2f, 0.435f, 1.15f);
    DrawLinearElements(BC());
    const std::string longBar = E + "*c12.331h90.709vP", pitch = E + "&a+32.598H";
    const std::string shortBar = E + "&a+53.858V" + E + "*c12.331h36.85vP" + E + "&a-53.858V";
    EXPECT_EQ(t.Output(), E + "&a-90.709V" + longBar + pitch + shortBar + pitch + longBar + pitch + longBar + E +
                              "&a+12.331H" + E + "&a+90.709V");
}

TEST(LinearEngine, ModuleWidthFromTheSymbolWidth) {
    BarcodeContextTest t;
    BC().ElementString = "000000000011111";
    BC().SymbolWidth = 30.0f;
    BC().WideRatio = 3.0f;
    SetKind(Kind::kCode39);
    EXPECT_FLOAT_EQ(CalculateStrokeWidthTovarinMode(BC()), 1.2f);  // 10 + 5 x 3 = 25 modules
    SetKind(Kind::kEan13);
    BC().ElementString = "101 0001101 ";
    EXPECT_FLOAT_EQ(CalculateStrokeWidthTovarinMode(BC()), 3.0f);  // 10 modules, blanks not counted
    BC().ElementString.clear();
    EXPECT_EQ(CalculateStrokeWidthTovarinMode(BC()), 0.0f);
}

TEST(LinearEngine, PresetWidthsOffDerivesThemFromTheRatio) {
    // Code 39 "A" at ratio 3: each of the three characters is 6 narrow
    // elements, 3 wide ones of 3 modules and the gap, 16 modules; 48 modules
    // in 48 mm give 1 mm narrow and 3 mm wide.
    BarcodeContextTest t;
    char data[] = "A";
    LinearRequest r = Linear(Kind::kCode39, data);
    r.UsePresetWidths = 0;
    r.SymbolWidth = 48.0f;
    r.WideRatio = 3.0f;
    DruckeTovarinBarcode(BC(), r);
    EXPECT_FLOAT_EQ(BC().BarWidths[0], 1.0f);
    EXPECT_FLOAT_EQ(BC().BarWidths[1], 3.0f);
    EXPECT_FLOAT_EQ(BC().SpaceWidths[3], 7.0f);
}

}  // namespace
}  // namespace qor::test

namespace qor::test {
namespace {

// A font's operation reads its text as data of another symbology: the kind
// drawn becomes that symbology's, the kind asked for stays the font's.
TEST(LinearEngine, AFontKeepsItsKindAndDrawsAnother) {
    BarcodeContextTest t;
    char data[] = "*AB*";
    LinearRequest r = Linear(Kind::kWuk10000, data);
    r.UsePresetWidths = 0;
    DruckeTovarinBarcode(BC(), r);
    EXPECT_EQ(BC().BarcodeType, Kind::kWuk10000);
    EXPECT_EQ(BC().DrawnType, Kind::kCode39);
    EXPECT_EQ(BC().ErrorCode, 0);
    EXPECT_FALSE(t.Output().empty());
}

}  // namespace
}  // namespace qor::test
