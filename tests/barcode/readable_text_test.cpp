// The readable line: its font and width, the label form, the PCL and
// PostScript forms, and the line in the font of selection slot 2.
#include "barcode/readable_text.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "barcode/barcode_test_support.h"

namespace qor::test {
namespace {

void Line(const char* text, std::uint32_t mode = 1) {
    std::strcpy(BC().ReadableText, text);
    BC().TextMode = mode;
}

TEST(ReadableText, CourierWidthAndPitch) {
    BarcodeContextTest t;
    Line("12345678");
    BC().TextHeight = 3.0f;
    BC().TextSize = 3;
    GetTextSpace(BC());
    EXPECT_FLOAT_EQ(BC().TextWidth, 19.68f);  // 8 x 3.0 x 0.82
    EXPECT_EQ(std::string(BC().TextFontCommand), E + ")10U" + E + ")sp4099T" + E + ")s10.325H" + E + ")ss3B");
    // Univers measures each character: a digit is 131 units.
    BC().TextFont = 2;
    GetTextSpace(BC());
    EXPECT_FLOAT_EQ(BC().TextWidth, 8 * 131 * 3.0f * 3.0f * 25.4f / 15000.0f);
    EXPECT_EQ(std::string(BC().TextFontCommand), E + ")10U" + E + ")s1p4148T" + E + ")s9.000V" + E + ")ss3B");
    // The condensed weights.
    BC().TextFont = 3;
    BC().TextSize = 1;
    GetTextSpace(BC());
    EXPECT_TRUE(std::string_view(BC().TextFontCommand).ends_with(E + ")s4sB"));
}

TEST(ReadableText, FontCommandFollowsEveryValueItIsMadeFrom) {
    // Asks one after the other that differ in one value only (height, font,
    // size, an empty line) each get the command they get when asked alone,
    // after enough other asks that nothing made before can answer.
    struct Ask {
        float height;
        std::uint8_t font;
        std::uint8_t size;
        const char* line;
    };
    const Ask base{3.0f, 0, 3, "12345678"};
    std::vector<Ask> asks;
    for (std::uint8_t font = 0; font < 6; ++font) {
        Ask a = base;
        a.font = font;
        asks.push_back(a);
        a.size = 1;
        asks.push_back(a);
        a.height = 2.5f;
        asks.push_back(a);
        a.line = "";
        asks.push_back(a);
    }
    auto command = [](const Ask& a) {
        Line(a.line);
        BC().TextHeight = a.height;
        BC().TextFont = a.font;
        BC().TextSize = a.size;
        GetTextSpace(BC());
        return std::string(BC().TextFontCommand);
    };
    BarcodeContextTest t;
    std::vector<std::string> alone;
    for (const Ask& a : asks) {
        for (int k = 0; k < 16; ++k) command({100.0f + static_cast<float>(k), 2, 1, "1"});
        alone.push_back(command(a));
    }
    for (std::size_t i = 0; i < asks.size(); ++i) EXPECT_EQ(command(asks[i]), alone[i]) << i;
    EXPECT_NE(alone[0], alone[1]);
    EXPECT_NE(alone[1], alone[2]);
}

TEST(ReadableText, LabelMacroAndItsTerminator) {
    struct Case {
        const char* line;
        std::uint8_t jobTerminator;
        std::string label;
    };
    const std::string head = E + "&f31745yX" + E + "%1BDT";
    const std::string tail = ";" + E + "%1A" + E + "&f1x10X";
    const Case cases[] = {
        {"AB", 0, head + "\x03;LBAB\x03" + tail},
        {"A\x03" "B", 0, head + "\x01;LBA\x03" "B\x01" + tail},      // the next free value; no DT back
        {"A\x03" "B", 3, head + "\x01;LBA\x03" "B\x01;DT\x03" + tail},  // the job's terminator again
        {"AB", 5, head + "\x05;LBAB\x05" + tail},
    };
    for (const Case& c : cases) {
        BarcodeContextTest t;
        Line(c.line, 0);  // a label is kept even without a placed line
        BC().LabelText = 1;
        BC().LabelTerminator = c.jobTerminator;
        AusgabeText(BC());
        EXPECT_EQ(t.Output(), c.label) << c.line;
    }
}

TEST(ReadableText, PlacedLines) {
    {
        // Above the bars: a move up; PCL (any direction) without the macro at 90.
        BarcodeContextTest t;
        Line("AB", 2);
        BC().TextOffset = -1.0f;
        BC().Direction = 90;
        BC().TextMacroFlag = 1;
        AusgabeText(BC());
        const std::string out = t.Output();
        EXPECT_EQ(out.find("31745"), std::string::npos);
        EXPECT_NE(out.find(E + "&fS" + E + "&a90P" + E + "&a-28.346V"), std::string::npos) << out;
        EXPECT_TRUE(out.ends_with(E + "&a90P" + E + "&f1S" + "\x0f")) << out;
    }
    {
        // Below the bars but set deep into them: the offset is negative and
        // is written with its own sign only.
        BarcodeContextTest t;
        Line("AB", 21);
        BC().TextOffset = -0.5f;
        AusgabeText(BC());
        EXPECT_NE(t.Output().find(E + "&fS" + E + "&a-14.173V" + E + "&fS"), std::string::npos) << t.Output();
        EXPECT_EQ(t.Output().find("+-"), std::string::npos);
    }
    {
        // No placement: nothing at all.
        BarcodeContextTest t;
        Line("AB", 0);
        AusgabeText(BC());
        EXPECT_EQ(t.Output(), "");
    }
    {
        // PostScript: job data stay a string.
        BarcodeContextTest t(kBarcodePostScript);
        Line("a(b)\\");
        BC().PostScriptScale = 10.0f;
        BC().SymbolWidth = 4.0f;
        BC().TextWidth = 2.0f;
        BC().TextOffset = 1.0f;
        AusgabeText(BC());
        EXPECT_EQ(t.Output(), "currentpoint\r\n(a\\(b\\)\\\\) -30.000 10.000 rmoveto show moveto\r\n");
    }
}

TEST(ReadableText, SlotFontLineTwice) {
    BarcodeContextTest t;
    Line("AB");
    BC().TextInSlotFont = 1;
    BC().SlotFontSpacing = 1;
    BC().SlotFontHeight = 10.0f;  // drop 10 x 0.2 + 2 = 4 mm
    BC().SymbolWidth = 2.0f;
    BC().Direction = 270;         // the back direction is 90
    BC().FontSlot = 1;
    AusgabeText(BC());
    EXPECT_EQ(t.Output(), "\x0e" + E + "&fS" + E + "&ap270p+113.386v-28.346H" + E + "&ap90P" + E + "*von1T" + E +
                              "(s1p5.000V" + E + "&p2XAB" + E + "&ap270P" + E + "*vT" + E + "(s10.000V" + E +
                              "&p2XAB" + E + "&f1S" + "\x0f");
    // A PostScript job never gets the PCL form.
    BarcodeContextTest ps(kBarcodePostScript);
    Line("AB");
    BC().TextInSlotFont = 1;
    BC().SlotFontSpacing = 1;
    BC().SlotFontHeight = 10.0f;
    AusgabeText(BC());
    EXPECT_EQ(ps.Output().find("*von1T"), std::string::npos);
    EXPECT_NE(ps.Output().find("(AB) "), std::string::npos);
}

TEST(ReadableText, TrailDigitAloneStillMovesToTheLeadPlace) {
    BarcodeContextTest t;
    Line("1234");
    BC().TextTrailDigit = "5";
    BC().TextWidth = 10.0f;    // a character 2.5 mm: lead place 3 mm left of the field
    BC().SymbolWidth = 20.0f;
    AusgabeText(BC());
    // Left by 23 mm, then right by the field and 0.7 mm.
    EXPECT_NE(t.Output().find(E + "&a-651.968H" + E + "&a+586.772H5"), std::string::npos) << t.Output();
    EXPECT_TRUE(BC().TextTrailDigit.empty());
}

TEST(ReadableText, SizeAndOffsetFromTheBars) {
    BarcodeContextTest t;
    BCDefStruct& c = BC();
    Line("AB", 1);
    SetKind(Kind::kCode39);
    c.BarHeight = 10.0f;
    c.SymbolWidth = 100.0f;
    c.PresetWidths = 0;
    CalculateTextPosSize(BC());
    EXPECT_FLOAT_EQ(c.TextHeight, 4.0f);          // 2 x 0.2 x 10
    EXPECT_FLOAT_EQ(c.TextOffset, 5.0f - 0.4f);   // 1.25 x 4, less 0.1 x 4 for Courier
    Line("AB", 12);
    CalculateTextPosSize(BC());
    EXPECT_FLOAT_EQ(c.TextHeight, 4.0f);  // still doubled: the mode is below 20
    EXPECT_FLOAT_EQ(c.TextOffset, -(10.0f - 4.0f / 2.1f + 0.8f));
    // Too wide for the room: the height shrinks in proportion.
    Line("ABCDEFGHIJ", 1);
    c.SymbolWidth = 12.0f;  // room (12 - margin 2) x 0.975 = 9.75
    c.ReadableTextMargin = 2.0f;
    CalculateTextPosSize(BC());
    EXPECT_FLOAT_EQ(c.TextWidth, 9.75f);
}

}  // namespace
}  // namespace qor::test
