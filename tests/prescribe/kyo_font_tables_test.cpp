/*
 * Checks the font lookup GetBitMapFontSelectionSeq and the name tables beside it. In text mode the
 * lookup builds a selection and a direction text from the font number and the KYO settings, and
 * with update set it also makes the font current; in measuring mode it only returns a size. Look
 * wraps the text mode for most tests. Because the lookup keeps its last texts and changes the
 * state it reads, the tests take care of what an earlier call left behind. The last tests compare
 * the name tables with the lookup.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "prescribe/kyo_fonts.h"
#include "prescribe/kyo_support.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using test::E;

struct Lookup {
    std::string selection, direction;
    std::uint32_t orientation = 99;
    float result = -1.0f;
};

// The buffers start with text and the orientation with 99, so an empty text or a 0 in the result
// must have been written by the lookup.
Lookup Look(std::uint32_t number, std::uint8_t update) {
    Lookup l;
    char selection[255] = "junk";
    char direction[255] = "junk";
    l.result = GetBitMapFontSelectionSeq(kKyoFontTexts, number, selection, sizeof selection, direction,
                                         sizeof direction, &l.orientation, update);
    l.selection = selection;
    l.direction = direction;
    return l;
}

TEST(KyoFontTables, NumbersWithoutAFontSelectNothing) {
    test::KyoSession kyo;
    // Many of these numbers lie next to fonts that exist: 87 and 89 enclose 88, 109 and 111
    // enclose 110, and 730 and 739 lie just outside the group from 731 to 738.
    for (const std::uint32_t n : {0u, 80u, 87u, 89u, 109u, 111u, 400u, 730u, 739u, 100000u}) {
        const Lookup l = Look(n, 1);
        EXPECT_EQ(l.selection, "") << n;
        EXPECT_EQ(l.direction, "") << n;
        EXPECT_EQ(l.orientation, 0u) << n;
        EXPECT_EQ(l.result, 0.0f) << n;
        EXPECT_EQ(GetBitMapFontSelectionSeq(kKyoFontMeasure, n, nullptr, 0, nullptr, 0, nullptr, 0), 0.0f) << n;
        EXPECT_EQ(kyo.Kyo().iActualFontNumber, 6) << "nothing made current: " << n;
    }
}

// Each row: the selection written at 100 % with font mode 15 (the line spacing
// of the row becomes the VMI, ESC & l <spacing * 48 / 720> C), the pitch
// returned and the orientation.
TEST(KyoFontTables, SelectionsOfTheFontNumbers) {
    test::KyoSession kyo;
    // The pitch returned need not be the one in the text: font 731 writes sp10h and returns 9.38,
    // font 110 writes sp8h and returns 10. A proportional font returns 0. Orientation 3 is
    // landscape, 0 portrait.
    struct Case {
        std::uint32_t number;
        std::string selection;
        float pitch;
        std::uint32_t orientation;
    } cases[] = {
        {1, E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l8.00C", 10.0f, 0},
        {68, E + "(sp10.00h1s3b4099T" + E + "&k12.00H" + E + "&l8.00C", 10.0f, 3},
        {6, E + "(sp12.00hsb8T" + E + "&k10.00H" + E + "&l6.53C", 12.0f, 0},  // 98 / 15
        {7, E + "(sp16.67hsb8T" + E + "&k7.20H" + E + "&l8.00C", 16.67f, 0},
        {47, E + "(sp16.67h1sb8T" + E + "&k7.20H" + E + "&l8.00C", 16.67f, 0},
        {15, E + "(sp16.67h8.6vsb4102T" + E + "&k7.20H" + E + "&l6.00C", 16.67f, 0},
        {35, E + "(sp16.6h1sb4102T" + E + "&k7.20H" + E + "&l6.00C", 16.67f, 0},
        {16, E + "(sp21.40hsb4102T" + E + "&k5.71H" + E + "&l5.33C", 21.4f, 0},
        {64, E + "(sp21.43h1sb4102T" + E + "&k5.60H" + E + "&l5.33C", 21.43f, 0},
        {731, E + "(0O" + E + "(sp10hsb104T" + E + "&k12.00H" + E + "&l8.00C", 9.38f, 3},
        {734, E + "(0O" + E + "(sp10hsb104T" + E + "&k12.00H" + E + "&l8.00C", 10.0f, 0},
        {736, E + "(1O" + E + "(sp10hsb110T" + E + "&k12.00H" + E + "&l8.00C", 10.0f, 3},
        {738, E + "(1O" + E + "(sp10hsb110T" + E + "&k12.00H" + E + "&l8.00C", 10.0f, 0},
        {110, E + "(0Q" + E + "(sp8h8.4vsbT" + E + "&l8.00C", 10.0f, 0},
        {2, E + "(s1p10.00vsb25093T" + E + "&l6.67C", 0.0f, 0},
        {43, E + "(s1p7.50v1s3b25093T" + E + "&l5.33C", 0.0f, 0},
        {29, E + "(s1p14.50vs3b24580T" + E + "&l9.33C", 0.0f, 3},
        // Font mode 1: the font writes its own HMI.
        {11, E + "(s1p12.00vs3b24580T" + E + "&k6.00H" + E + "&l8.00C", 0.0f, 0},
        {30, E + "(s1p12.00vs3b24580T" + E + "&k6.00H" + E + "&l8.00C", 0.0f, 3},
        {53, E + "(s1p12.00v1s3b24580T" + E + "&l8.00C", 0.0f, 0},
        {60, E + "(s1p6.00v1s3b24580T" + E + "&l4.00C", 0.0f, 0},
    };
    for (const Case& c : cases) {
        // The rows share a session, and a landscape row leaves the direction at 90; the reset
        // starts each row from an unturned page.
        kyo.Kyo().iPrintDirection = 0;
        const Lookup l = Look(c.number, 1);
        EXPECT_EQ(l.selection, c.selection) << c.number;
        EXPECT_FLOAT_EQ(l.result, c.pitch) << c.number;
        EXPECT_EQ(l.orientation, c.orientation) << c.number;
        EXPECT_EQ(kyo.Kyo().iActualFontNumber, static_cast<std::int32_t>(c.number));
        EXPECT_FLOAT_EQ(kyo.Kyo().fActualFontPitch, c.pitch) << c.number;
        // Font mode 8: the direction text of the font's orientation, recorded.
        EXPECT_EQ(l.direction.rfind(E + "&aP", 0), 0u) << c.number;
        EXPECT_EQ(l.direction.find(E + "&a90P") != std::string::npos, c.orientation == 3) << c.number;
        EXPECT_EQ(kyo.Kyo().iPrintDirection, c.orientation == 3 ? 90u : 0u) << c.number;
    }
}

// At 50 % across, the pitch of font 1 doubles to 20 and its HMI halves to 6, while the height of
// font 2 halves to 5; the line spacing stays. At 50 % down, the spacing of 120 becomes 60, and 60
// * 48 / 720 = 4.00.
TEST(KyoFontTables, ScaleSymbolSetAndTypefacesFromTheSettings) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    k.fXScalePercent = 50.0f;
    EXPECT_EQ(Look(1, 1).selection, E + "(sp20.00hsb4099T" + E + "&k6.00H" + E + "&l8.00C");
    EXPECT_FLOAT_EQ(k.fActualFontPitch, 20.0f);
    EXPECT_EQ(Look(2, 1).selection, E + "(s1p5.00vsb25093T" + E + "&l6.67C");
    EXPECT_EQ(Look(11, 1).selection, E + "(s1p6.00vs3b24580T" + E + "&k3.00H" + E + "&l8.00C");
    k.fXScalePercent = 100.0f;
    k.fYScalePercent = 50.0f;  // the line spacing scales vertically
    EXPECT_EQ(Look(1, 1).selection, E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l4.00C");
    EXPECT_FLOAT_EQ(k.fLineSpacing, 60.0f);
    k.fYScalePercent = 100.0f;
    // The code 341 puts ESC (10U in front of the selection. The typeface settings replace the
    // number before the T, 4148 for font 12 and 4101 for font 3.
    k.iActualSymbolSet = 341;
    k.iSwissTypeface = 4148;
    k.iDutchTypeface = 4101;
    EXPECT_EQ(Look(12, 1).selection, E + "(10U" + E + "(s1p10.00vs3b4148T" + E + "&l6.67C");
    EXPECT_EQ(Look(3, 1).selection, E + "(10U" + E + "(s1p10.00v1sb4101T" + E + "&l6.67C");
}

TEST(KyoFontTables, FontModeDecidesWhatTheLookupChanges) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    // Update 0 builds the text with the line spacing in force and changes nothing.
    k.fLineSpacing = 100.0f;
    k.iPrintDirection = 0;
    // Font 17 would bring a line spacing of 120, but without update the 100 in force is used, and
    // 100 * 48 / 720 = 6.67. The orientation is reported all the same.
    Lookup l = Look(17, 0);
    EXPECT_EQ(l.selection, E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l6.67C");
    EXPECT_EQ(l.direction, "");
    EXPECT_EQ(l.orientation, 3u);
    EXPECT_EQ(k.iActualFontNumber, 6);
    EXPECT_EQ(k.iPrintDirection, 0u);
    EXPECT_EQ(k.fLineSpacing, 100.0f);
    // Font mode 0: the line spacing stays, no direction text, the fixed HMI and
    // VMI follow the selection.
    k.iFontModeFlags = 0;
    k.fFixedHMI = 11.5f;
    k.fFixedVMI = 7.0f;
    l = Look(11, 1);
    // With bit 1 of the mode off, font 11 does not write its own HMI of 6.00. The fixed HMI has
    // four decimals, the fixed VMI two.
    EXPECT_EQ(l.selection, E + "(s1p12.00vs3b24580T" + E + "&l6.67C" + E + "&k11.5000H" + E + "&l7.00C");
    EXPECT_EQ(l.direction, "");
    EXPECT_EQ(k.fLineSpacing, 100.0f);
    EXPECT_EQ(k.iActualFontNumber, 11);
}

// The lookup keeps its last texts: one asked for again after any value it is
// made from changed must be the text of the new value. Each case follows a
// lookup of its font with the defaults (font mode 15, 100 %, line spacing 120).
TEST(KyoFontTables, AKeptSelectionFollowsEveryValueItIsMadeFrom) {
    const std::string one = E + "(sp10.00hsb4099T" + E + "&k12.00H";
    struct Case {
        const char* what;
        std::uint32_t number;
        std::uint8_t update;
        // A plain function pointer will do because the changes capture nothing; a change that
        // needs a local variable would not convert to it.
        void (*change)(KYO&);
        std::string selection;
    } cases[] = {
        {"the defaults", 1, 1, [](KYO&) {}, one + E + "&l8.00C"},
        {"the symbol set", 1, 1, [](KYO& k) { k.iActualSymbolSet = 341; }, E + "(10U" + one + E + "&l8.00C"},
        {"the scale", 1, 1, [](KYO& k) { k.fXScalePercent = 50.0f; },
         E + "(sp20.00hsb4099T" + E + "&k6.00H" + E + "&l8.00C"},
        {"the line spacing in force", 1, 1,
         [](KYO& k) {
             // Mode 13 is 15 without bit 2, so the font no longer sets its own 120 and the 90 in
             // force counts: 90 * 48 / 720 = 6.00.
             k.iFontModeFlags = 13;
             k.fLineSpacing = 90.0f;
         },
         one + E + "&l6.00C"},
        {"a line spacing of -0", 1, 1,
         [](KYO& k) {
             // -0.0f compares equal to 0.0f but prints with its sign, so a comparison of values
             // alone cannot tell the two texts apart.
             k.iFontModeFlags = 13;
             k.fLineSpacing = -0.0f;
         },
         one + E + "&l-0.00C"},
        {"the stored HMI", 1, 1,
         [](KYO& k) {
             k.iFontModeFlags = 0;
             std::strcpy(k.cStoredHMI_String, "<hmi>");
         },
         one + E + "&l8.00C<hmi>"},
        {"the stored HMI without update", 1, 0,
         [](KYO& k) {
             k.iFontModeFlags = 0;
             std::strcpy(k.cStoredHMI_String, "<hmi>");
         },
         one + E + "&l8.00C"},
        {"the fixed HMI and VMI", 1, 1,
         [](KYO& k) {
             k.iFontModeFlags = 0;
             k.fFixedHMI = 10.0f;
             k.fFixedVMI = 6.0f;
         },
         one + E + "&l8.00C" + E + "&k10.0000H" + E + "&l6.00C"},
        {"the Dutch typeface", 2, 1, [](KYO& k) { k.iDutchTypeface = 4101; }, E + "(s1p10.00vsb4101T" + E + "&l6.67C"},
        {"the Swiss typeface", 11, 1, [](KYO& k) { k.iSwissTypeface = 4148; },
         E + "(s1p12.00vs3b4148T" + E + "&k6.00H" + E + "&l8.00C"},
        {"font mode 1 for font 11", 11, 1, [](KYO& k) { k.iFontModeFlags = 14; },
         E + "(s1p12.00vs3b24580T" + E + "&l8.00C"},
    };
    for (const Case& c : cases) {
        // A new session for each row brings back the defaults, so no change reaches the next row.
        test::KyoSession kyo;
        // This first lookup leaves the text for the default settings behind; its result is not
        // needed. The same call after the change must not return it.
        Look(c.number, c.update);
        c.change(kyo.Kyo());
        EXPECT_EQ(Look(c.number, c.update).selection, c.selection) << c.what;
    }
}

// Callers that drop the direction text (the label font of the text commands)
// still make the font's direction current, and a text that would have been
// cut is still logged as cut.
TEST(KyoFontTables, AnUnreadDirectionTextIsRecordedAndItsCutLogged) {
    test::StateRecords records;
    records.UseWorkingDirectory();
    ASSERT_TRUE(KyoStateMade());
    KYO& k = Kyo();
    char selection[300], direction[300];
    std::uint32_t orientation = 0;
    auto look = [&](std::uint32_t number) {
        return GetBitMapFontSelectionSeq(kKyoFontTexts, number, selection, sizeof selection, direction,
                                         sizeof direction, &orientation, 1, KyoDirectionRead::Never);
    };
    // No KyoSession sets the defaults in this test, so the page is put in portrait by hand before
    // the landscape font turns it.
    k.iPrintDirection = 0;
    k.iPageOrientation = 0;
    look(17);
    EXPECT_EQ(k.iPrintDirection, 90u);
    EXPECT_EQ(k.iPageOrientation, 90);
    look(1);
    EXPECT_EQ(k.iPrintDirection, 0u);
    EXPECT_EQ(k.iPageOrientation, 0);
    // Checked before the long text is made, so that the message found later must come from the
    // last lookup.
    EXPECT_EQ(records.Log().find("cut"), std::string::npos);
    // Numbers of 30 digits make the text longer than the buffer (font mode 8
    // alone: the fixed HMI and VMI are written too).
    k.iFontModeFlags = 8;
    k.fXMove = k.fYMove = k.fLeftMargin = k.fTopMargin = k.fCursorX = k.fCursorY = 1e30f;
    k.fLineSpacing = k.fFixedHMI = k.fFixedVMI = 1e30f;
    look(1);
    EXPECT_NE(records.Log().find("Kyo font selection cut to 299 bytes"), std::string::npos) << records.Log();
    // The buffer holds 300 bytes, so the cut text has 299 characters and the terminator. It is
    // filled even though the caller said it would not read it.
    EXPECT_EQ(std::strlen(direction), 299u);
}

// The sign tells the two kinds of font apart: a fixed font gives minus its pitch, -10 for font 1,
// and a proportional one its height, 10 for font 2. Update is 1 here and still changes neither the
// current font nor the line spacing.
TEST(KyoFontTables, MeasuringGivesMinusThePitchOrTheHeight) {
    test::KyoSession kyo;
    struct Case {
        std::uint32_t number;
        float result;
    } cases[] = {{1, -10.0f}, {2, 10.0f}, {731, -9.38f}, {110, -10.0f}, {10, 14.5f}, {16, -21.4f}};
    for (const Case& c : cases)
        EXPECT_FLOAT_EQ(GetBitMapFontSelectionSeq(kKyoFontMeasure, c.number, nullptr, 0, nullptr, 0, nullptr, 1), c.result)
            << c.number;
    EXPECT_EQ(kyo.Kyo().iActualFontNumber, 6) << "measuring makes no font current";
    EXPECT_EQ(kyo.Kyo().fLineSpacing, 120.0f);
}

TEST(KyoFontTables, NamesMatchExactly) {
    // The list ends at an entry with an empty name. The counts here and below are exact, so a row
    // added or removed has to change them too.
    int scaled = 0;
    while (stKyoScaledFontList[scaled].name[0] != '\0') ++scaled;
    EXPECT_EQ(scaled, 222);
    int bitmap = 0;
    while (stKyoBitMappedFontList[bitmap].name[0] != '\0') ++bitmap;
    EXPECT_EQ(bitmap, 47);

    const KyoScaledFontEntry* courier = KyoFindScaledFont("Courier");
    ASSERT_NE(courier, nullptr);
    EXPECT_EQ(courier->spacing, 0);
    EXPECT_EQ(courier->typeface, 4099u);
    EXPECT_EQ(KyoFindScaledFont("courier"), nullptr);
    EXPECT_EQ(KyoFindScaledFont("Courier "), nullptr);
    // Rows as the printer's list has them.
    const KyoScaledFontEntry* odd = KyoFindScaledFont("Swiss721BM8-BoldItalic=");
    ASSERT_NE(odd, nullptr);
    EXPECT_EQ(odd->typeface, 4148u);
    EXPECT_EQ(odd->style, 1);
    EXPECT_EQ(odd->weight, 3);
    EXPECT_NE(KyoFindScaledFont("Univers-MdIt=Univers"), nullptr);
    EXPECT_EQ(KyoFindScaledFont("Swiss721BM8-BoldItalic"), nullptr);
    const KyoScaledFontEntry* bookman = KyoFindScaledFont("ITCBookman-Lt");
    ASSERT_NE(bookman, nullptr);
    EXPECT_EQ(bookman->weight, -3);
    // Number and letter of the symbol set are spelled out by the usual formula: 579L is 579 * 32 +
    // 12 = 18540.
    EXPECT_EQ(KyoFindScaledFont("Wingdings")->symbolSet, 579 * 32 + 'L' - 64);
    EXPECT_EQ(KyoFindScaledFont("Wingdings")->spacing, 0);
    EXPECT_EQ(KyoFindScaledFont("SymbolPS")->symbolSet, 19 * 32 + 'M' - 64);
    EXPECT_EQ(KyoFindScaledFont("ITCZapfDingbats")->symbolSet, 10 * 32 + 'L' - 64);
    EXPECT_EQ(KyoFindScaledFont("ITCZapfChancery-MdIt")->typeface, 45099u);
    int avantGarde = 0;
    for (int i = 0; i < scaled; ++i)
        if (std::string(stKyoScaledFontList[i].name) == "ITCAvantGardeGothic-Bk") ++avantGarde;
    // The same name stands in the list twice, so names cannot serve as unique keys.
    EXPECT_EQ(avantGarde, 2);

    const KyoBitmapFontEntry* lp = KyoFindBitmapFont("LinePrinterBM8.5-Roman");
    ASSERT_NE(lp, nullptr);
    // An entry can carry two font numbers, as CourierBM12-Roman does with 17 and 1; a second of 0
    // means that there is only one.
    EXPECT_EQ(lp->first, 88);
    EXPECT_EQ(lp->second, 0);
    EXPECT_EQ(KyoFindBitmapFont("CourierBM12-Roman")->first, 17);
    EXPECT_EQ(KyoFindBitmapFont("CourierBM12-Roman")->second, 1);
    EXPECT_EQ(KyoFindBitmapFont("courierBM12-Roman"), nullptr);
}

// Ties the name table to the lookup: measuring a number without a font returns 0, so any other
// result shows that the number exists.
TEST(KyoFontTables, EveryBitmapFontNumberNamesAFont) {
    test::KyoSession kyo;
    auto measure = [](std::int32_t n) {
        return GetBitMapFontSelectionSeq(kKyoFontMeasure, static_cast<std::uint32_t>(n), nullptr, 0, nullptr, 0,
                                         nullptr, 0);
    };
    for (const KyoBitmapFontEntry* e = stKyoBitMappedFontList; e->name[0] != '\0'; ++e) {
        EXPECT_NE(measure(e->first), 0.0f) << e->name;
        // 0 stands for no second number, and measuring it would return 0 and fail the check.
        if (e->second != 0) {
            EXPECT_NE(measure(e->second), 0.0f) << e->name;
        }
    }
}

}  // namespace
}  // namespace qor
