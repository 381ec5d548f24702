#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "base/base_fields.h"
#include "base/globals.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "prescribe/kyo_internal.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kBuiltIn = E + "%-12345X@PJL JOB NAME=\"ZIRN - Prescribe\"\n@PJL SET RESOLUTION=600\n@PJL ENTER " +
                             "LANGUAGE=PCL\n" + E + "E" + E + "&aP" + E + "&n6WdPlain" + E + "*t300R" + E + "&l26aO" +
                             E + "(10U" + E + "(sp10hsb4099T" + E + "&ll18.5c1e6D" + E + "&a120vH" + E + "*vT" + E +
                             "&k2G";

TEST(KyoStartup, WithoutPreInitTheBuiltInTextStartsTheJob) {
    test::KyoSession kyo;
    EXPECT_EQ(KyoBuiltInInitText(), kBuiltIn);
    kyo.Ini("[PRESCRIBE]\n");
    EXPECT_EQ(kyo.RunUntil("text", "text"), kBuiltIn + "text");
    EXPECT_EQ(kyo.Kyo().iPclPageSize, 26);
    EXPECT_EQ(kyo.Kyo().iRasterResolution, 600);
    EXPECT_EQ(kyo.Kyo().fTopMargin, 283.0f);
    EXPECT_EQ(kyo.Kyo().fCursorY, 403.0f + 0.0f);
    EXPECT_EQ(kyo.Kyo().cJobState, 2);
    // An output longer than the caller's buffer comes out whole over several calls; the
    // built-in text selects a pitch of 10 (ESC ( s p 10 h ...), which UOM sends again.
    EXPECT_EQ(kyo.Run("text!R!UOM 600;EXIT;", 16, 16), kBuiltIn + "text" + E + "&u600D" + E + "&k10.00H" + E + "*vT");
}

TEST(KyoStartup, WithoutAConfigurationFileThereIsNoInitText) {
    test::KyoSession kyo;
    EXPECT_EQ(kyo.Run("text"), "text");
}

TEST(KyoStartup, TheInitTextGetsItsHexEscapesAndVariables) {
    test::KyoSession kyo;
    AddChangeVariable(0, "#PRINTERNAME#", "LASER4", kKindVariable, 0);
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=\\x1BE#PRINTERNAME#\\x0D\nPRE_XMOVE=12.5\nPRE_YMOVE=-3\n"
            "PRE_INIT_AT_FIRST_!R!=<first\\x21>\n");
    EXPECT_EQ(kyo.RunUntil("a!R! EXIT;b!R! EXIT;c", "c"),
              E + "ELASER4\r" + E + "&l12.5U" + E + "&l-3.0Z" + "a<first!>" + E + "*vTb" + E + "*vTc");
    EXPECT_EQ(kyo.Kyo().fXMoveInit, 12.5f);
    EXPECT_EQ(kyo.Kyo().fXMoveLandscape, 12.5f) << "no landscape offsets: the portrait ones";
    EXPECT_EQ(kyo.Kyo().fYMoveLandscapeInit, -3.0f);
}

TEST(KyoStartup, TheStartUpValues) {
    test::KyoSession kyo;
    struct Case {
        std::string keys;
        std::string output;  // behind the init text "I"
        bool (*check)(const KYO&);
    } cases[] = {
        {"PRE_FTMD=16", "", [](const KYO& k) { return k.iFontModeFlags == 15; }},
        {"PRE_FTMD=0", "", [](const KYO& k) { return k.iFontModeFlags == 0; }},
        {"PRE_HP_OZ_HMI_MODE=off", "", [](const KYO& k) { return k.cHpOzHmiMode == 0; }},
        {"PRE_HP_OZ_HMI_MODE=yes", "", [](const KYO& k) { return k.cHpOzHmiMode == 1; }},
        {"PRE_7BITUPPERSYMBOLSET=\\x1B(0123456789012345", "",
         [](const KYO& k) { return std::string(k.cUpperSymbolSet) == "\x1b(0123456789012345"; }},
        {"PRE_7BITUPPERSYMBOLSET=\\x1B(01234567890123456789", "", [](const KYO& k) { return k.cUpperSymbolSet[0] == 0; }},
        {"PRE_7BITUPPERSYMBOLSET=ab\\xE9", "", [](const KYO& k) { return k.cUpperSymbolSet[0] == 0; }},
        {"PRE_INIT_UNIT=centimetre", "", [](const KYO& k) { return k.cUnitStack[0] == 'C'; }},
        {"PRE_INIT_UNIT=M", "", [](const KYO& k) { return k.cUnitStack[0] == 'I'; }},
        {"PRE_SYMBOLSET=341", E + "(10U", [](const KYO& k) { return k.iActualSymbolSet == 341; }},
        {"PRE_TOPMARGIN=100.5\nPRE_LEFTMARGIN=36", "",
         [](const KYO& k) { return k.fTopMargin == 100.5f && k.fDefaultLeftMargin == 36.0f && k.fLeftMargin == 36.0f; }},
        {"pre_DEFAULTFONTNUMBER=9\nPRE_SWISS=-4\nPRE_DUTCH=77\nPRE_INIT_UOM=600", "",
         [](const KYO& k) {
             return k.iActualFontNumber == 9 && k.iSwissTypeface == 24580 && k.iDutchTypeface == 77 &&
                    k.iDotResolution == 600;
         }},
        {"PRE_XSCALE=98\nPRE_YSCALE=0.5", "",
         [](const KYO& k) { return k.fXScalePercent == 98.0f && k.fXScalePercentInit == 98.0f && k.fYScalePercent == 100.0f; }},
    };
    for (const Case& c : cases) {
        kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\n" + c.keys + "\n");
        EXPECT_EQ(kyo.RunUntil("x", "x"), "I" + c.output + "x") << c.keys;
        EXPECT_TRUE(c.check(kyo.Kyo())) << c.keys;
    }
}

TEST(KyoStartup, TheStreamInitialisationWritesTheStartAgain) {
    test::KyoSession kyo;
    // The HP-GL/2 set-up for portrait at print direction 0 ends the stream.
    const std::string kSetUp = E + "&aP" + E + "*c10000x20000Y" + E + "&fS" + E + "&ahv-283.0V" + E + "*c0T" + E +
                               "&f1S" + E + "%1BSP1;SC0,1.4111,0,1.4111,2;WU0;LA1,2;" + E + "%1A";
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=A\\x1B%-12345XINIT\nPRE_XMOVE=12.5\nPRE_STAPLE2=3\n");
    kyo.RunUntil("x", "x");
    KYO& k = kyo.Kyo();
    k.iAmcrValue = 4;
    k.fXMove = 99.0f;
    k.fXScalePercent = 50.0f;
    char text[16384];
    EmulationOutput out(reinterpret_cast<std::uint8_t*>(text));
    KyoCall call{nullptr, 0, 0, out, true};
    DoInitalizeDataStream(call);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size()),
              "A" + E + "%-12345XINIT" + E + "&l12.5u0.0Z" + kSetUp);
    EXPECT_EQ(k.iAmcrValue, 4);
    EXPECT_EQ(k.fXMove, 12.5f);
    EXPECT_EQ(k.fXScalePercent, 100.0f);
    EXPECT_EQ(PrescribeParse().PRESCRIBE, 1);

    // With a staple selection: a UEL, the stapling line of code n + 2 (from
    // the command language's stapling table; none here), then the init text
    // from behind its UEL.
    EmulationOutput out2(reinterpret_cast<std::uint8_t*>(text));
    KyoCall call2{nullptr, 0, 0, out2, true};
    k.iStapleSelection = 2;
    DoInitalizeDataStream(call2);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(out2.Bytes().data()), out2.Bytes().size()),
              E + "%-12345XINIT" + E + "&l12.5u0.0Z" + kSetUp);
}

TEST(KyoStartup, AResetConvertsAChangedInitTextAfresh) {
    test::KyoSession kyo;
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=\\x41B#PRINTERNAME#\n");
    kyo.RunUntil("x", "x");
    auto reset = [] {
        char text[16384];
        EmulationOutput out(reinterpret_cast<std::uint8_t*>(text));
        KyoCall call{nullptr, 0, 0, out, true};
        DoInitalizeDataStream(call);
        return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size()).substr(0, 4);
    };
    AddChangeVariable(0, "#PRINTERNAME#", "P1", kKindVariable, 0);
    EXPECT_EQ(reset(), "ABP1");
    AddChangeVariable(0, "#PRINTERNAME#", "P2", kKindVariable, 0);
    EXPECT_EQ(reset(), "ABP2") << "the variables are replaced at every reset";
    test::WriteFile(kyo.Session().Dir().file("qor.ini"), "[PRESCRIBE]\nPRE_INIT=\\x43D#PRINTERNAME#\n");
    EXPECT_EQ(reset(), "CDP2");
}

TEST(KyoStartup, PageSizeAndResolutionOutOfAnInitText) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    struct Case {
        std::string text;
        std::int32_t pageSize, resolution;
    } cases[] = {
        {"x&l5A" + E + "&l3a2O", 3, -300},
        {E + "&l1o0A" + E + "&l2E", 0, -300},
        {E + "&l0a4A", 4, -300},
        {"@PJL SET RESOLUTION = 300", 0, 300},
        {"@PJL SET RESOLUTION=1200", 0, -300},
        {"@PJL SET RESOLUTION", 0, -300},
    };
    for (const Case& c : cases) {
        k.iPclPageSize = 0;
        k.iRasterResolution = -300;
        TestForPaperSize(c.text);
        TestForPJL_Resolution(c.text);
        EXPECT_EQ(k.iPclPageSize, c.pageSize) << c.text;
        EXPECT_EQ(k.iRasterResolution, c.resolution) << c.text;
    }
}

TEST(KyoStartup, AResetSeesTheConfigurationAsTheHandlerHoldsIt) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    const std::string file = kyo.Session().Dir().file("qor.ini");
    auto margin = [&](const char* value) {
        test::WriteFile(file, std::string("[PRESCRIBE]\nPRE_INIT=I\nPRE_TOPMARGIN=") + value + "\n");
    };
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=I\nPRE_TOPMARGIN=100\n");
    // The job driver holds the configuration open: it is read once and held.
    PclParse().IniHandlerStarted = 1;
    ASSERT_EQ(StartIniHandler(""), 1u);
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 100.0f);
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 100.0f);
    // A key changed through the handler is seen at the next reset.
    ASSERT_EQ(ModifyIniFile(Command_FileName.c_str(), "PRESCRIBE", "PRE_TOPMARGIN", "200", "100"), 1u);
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 200.0f);
    // The file changed on disk while it is held: the held copy answers until
    // the handler reads the file again.
    margin("300");
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 200.0f);
    ASSERT_EQ(StartIniHandler(""), 1u);
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 300.0f);
    // Another file held in between is read again from disk, and so is the
    // configuration after it.
    const std::string other = kyo.Session().Dir().file("other.ini");
    test::WriteFile(other, "[PRESCRIBE]\nPRE_TOPMARGIN=5\n");
    char value[16];
    GetIniSetting(1, other.c_str(), "PRESCRIBE", "PRE_TOPMARGIN", value, sizeof value);
    EXPECT_STREQ(value, "5");
    margin("400");
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 400.0f);
    // Without a configuration held by the job driver every reset reads the file.
    PclParse().IniHandlerStarted = 0;
    ExitIniHandler();
    margin("500");
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 500.0f);
    margin("600");
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 600.0f);
}

std::vector<std::string>& LookedUp() {
    static std::vector<std::string> keys;
    return keys;
}

// A configuration without the section gives no start-up value: once the
// handler knows the file it holds has none, a reset asks for none; the
// section written into the file is read at the next hold.
TEST(KyoStartup, AResetOfAConfigurationWithoutTheSectionAsksOnlyUntilThatIsKnown) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    kyo.Ini("[GLOBAL]\nX=1\n");
    PclParse().IniHandlerStarted = 1;
    ASSERT_EQ(StartIniHandler(""), 1u);
    ObserveKeyLookups([](std::string_view section, std::string_view key) {
        if (section == "PRESCRIBE") LookedUp().emplace_back(key);
    });
    k.fTopMargin = k.fDefaultTopMargin = 50.0f;
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_FALSE(LookedUp().empty()) << "the first reset finds the section missing";
    LookedUp().clear();
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_TRUE(LookedUp().empty());
    EXPECT_EQ(k.fTopMargin, 50.0f);
    EXPECT_EQ(k.iActualFontNumber, 6);
    test::WriteFile(Command_FileName.str(), "[PRESCRIBE]\nPRE_TOPMARGIN=7\n");
    ASSERT_EQ(StartIniHandler(""), 1u);
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(k.fTopMargin, 7.0f);
    ObserveKeyLookups(nullptr);
    PclParse().IniHandlerStarted = 0;
    ExitIniHandler();
}

// Without the job driver's handler a reset reads the file with a handler of
// its own: its first key shows the section missing, and the values stay; a
// file with the section gives them.
TEST(KyoStartup, AResetWithAHandlerOfItsOwnAsksOneKeyOfAConfigurationWithoutTheSection) {
    test::KyoSession kyo;
    KYO& k = kyo.Kyo();
    kyo.Ini("[GLOBAL]\nX=1\n");
    BaseCommands().LogMode = -1;  // a traced reset asks every key
    ObserveKeyLookups([](std::string_view section, std::string_view key) {
        if (section == "PRESCRIBE") LookedUp().emplace_back(key);
    });
    LookedUp().clear();
    k.fTopMargin = k.fDefaultTopMargin = 50.0f;
    k.iActualFontNumber = 3;
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(LookedUp(), std::vector<std::string>{"PRE_INIT_UNIT"});
    EXPECT_EQ(k.fTopMargin, 50.0f);
    EXPECT_EQ(k.iActualFontNumber, 3);
    test::WriteFile(Command_FileName.str(), "[PRESCRIBE]\nPRE_INIT_UNIT=c\nPRE_TOPMARGIN=7\npre_DEFAULTFONTNUMBER=9\n");
    LookedUp().clear();
    ReadInifileStartupValues(nullptr, 0);
    EXPECT_EQ(LookedUp().size(), 10u);
    EXPECT_EQ(k.cUnitStack[0], 'C');
    EXPECT_EQ(k.fTopMargin, 7.0f);
    EXPECT_EQ(k.iActualFontNumber, 9);
    ObserveKeyLookups(nullptr);
}

}  // namespace
}  // namespace qor
