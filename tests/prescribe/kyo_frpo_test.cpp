#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "base/globals.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "pcl/pcl_fields.h"
#include "prescribe/kyo_frpo.h"
#include "prescribe/kyo_internal.h"
#include "prescribe/kyo_support.h"

namespace qor {
namespace {

using test::E;

const std::string kExit = E + "*vT";

// The reader's output of one application of the settings file.
struct Applied {
    std::vector<std::uint8_t> buffer = std::vector<std::uint8_t>(EmulationOutput::kCapacity);
    EmulationOutput out{buffer.data()};
    std::uint8_t data[1] = {0};
    KyoCall call{data, 0, 0, out, true};
    std::string Text() const {
        return std::string(reinterpret_cast<const char*>(out.Bytes().data()), out.Bytes().size());
    }
};

class KyoFrpo : public ::testing::Test {
protected:
    // The settings file with the lines of the section [FRPO].
    void File(const std::string& lines) {
        test::WriteFile(FrpoFileName(), ";New ini file generated\r\n\r\n[FRPO]\r\n" + lines);
    }
    std::string Apply(const std::string& setting = "") {
        Applied a;
        ReadFRPOSettings(&a.call, setting);
        return a.Text();
    }
    test::KyoSession kyo;
};

TEST_F(KyoFrpo, TheFileIsNamedAfterThePrinterAndStaysInTheWorkingDirectory) {
    const std::string dir = WorkingDirectory.c_str();
    EXPECT_EQ(FrpoFileName(), dir + "frpofile.var");
    kyo.Kyo().cQueueDedicatedFrpoFile = 1;
    EXPECT_EQ(FrpoFileName(), dir + "frpofile_NULL.var");
    AddChangeVariable(0, "#PRINTERNAME#", "../../etc/x y", kKindVariable, 0);
    EXPECT_EQ(FrpoFileName(), dir + "frpofile_.._.._etc_x_y.var");
    AddChangeVariable(0, "#PRINTERNAME#", std::string(240, 'p').c_str(), kKindVariable, 0);
    EXPECT_EQ(FrpoFileName(), "") << "no path longer than 255 bytes";
}

TEST_F(KyoFrpo, TheParameters) {
    kyo.Ini("[PRESCRIBE]\nPRE_PSRC2=<tray 2>\nPRE_PSRC99=<tray 99>\n");
    struct Case {
        std::string lines;
        std::string output;
        bool (*check)(const KYO&);
    } cases[] = {
        // The top margin: inches and hundredths, applied once.
        {"A1=1\r\nA2=50\r\n", E + "&l72.0c1e8.0C", [](const KYO& k) { return k.fTopMargin == 1080.0f; }},
        {"a2=25\r\n", E + "&l12.0c1e8.0C", [](const KYO& k) { return k.fTopMargin == 180.0f; }},
        {"A1=0\r\n", E + "&lE", [](const KYO& k) { return k.fTopMargin == 0.0f; }},
        {"A1=1\r\nB8=300\r\nA1=2\r\n", E + "&l48.0c1e8.0C" + E + "*t300R", nullptr},
        {"B8=600\r\nB8=450\r\n", E + "*t600R", nullptr},
        {"C0=3\r\nC0=1\r\n", E + "&l3X", nullptr},
        // The typeface: applied once, whatever the order of its names.
        {"C3=99\r\nC5=0\r\nC2=40\r\n", E + "(s4099T", nullptr},
        {"C5=7\r\n", "", nullptr},
        {"C5=-1\r\nC3=5\r\n", "", nullptr},
        {"D1=1\r\n", "", [](const KYO& k) { return k.fXScalePercent == 98.0f && k.fYScalePercent == 98.0f; }},
        {"D1=1\r\nD1=0\r\n", "", [](const KYO& k) { return k.fXScalePercent == 100.0f; }},
        {"H0=1\r\nH9=1\r\nT0=1\r\nT9=1\r\nXY=1\r\n", "", nullptr},
        {"N4=0\r\nN4=2\r\nN4=3\r\n", E + "&l0S" + E + "&l2S", nullptr},
        {"P1=6\r\nP2=2\r\n", E + "&k2G", nullptr},
        {"P3=1\r\n", E + "&kG", nullptr},
        {"P9=33\r\n", "", [](const KYO& k) { return k.cCommandChar == '!'; }},
        {"P9=100\r\nP9=32\r\n", "", [](const KYO& k) { return k.cCommandChar == 'R'; }},
        {"R0=2\r\nR0=4\r\n", E + "&l2G", nullptr},
        {"R2=8\r\n", E + "&l26A", [](const KYO& k) { return k.iPclPageSize == 26; }},
        {"R7=2\r\n", "", [](const KYO& k) { return k.iPclPageSize == 0; }},
        {"R3=1\r\n", "", [](const KYO& k) { return k.fXScalePercent == 98.0f && k.fYScalePercent == 98.0f; }},
        // R3 = 3 writes the pitch again at the new scale.
        {"U2=10\r\nR3=3\r\n", E + "(s10.00H" + E + "(s9.80H", nullptr},
        {"R3=3\r\nU2=10\r\n", E + "(s9.80H", nullptr},
        {"R4=2\r\nR4=99\r\nR4=7\r\nR4=3\r\n", "<tray 2><tray 99>", nullptr},
        {"U0=8\r\n", E + "&l6.00C", nullptr},
        {"U1=50\r\nU0=0\r\n", E + "&l96.00C", nullptr},
        {"U0=0\r\n", "", nullptr},
        {"U2=10\r\nU3=50\r\nU2=12\r\n", E + "(s10.50H", nullptr},
        {"U8=12\r\nU9=0\r\n", E + "(s12.00H", nullptr},
        // The symbol set: written once at the end; U7 = 6 (Roman-8) wins.
        {"U7=6\r\nC0=2\r\n", E + "&l2X" + E + "(8U", [](const KYO& k) { return k.iActualSymbolSet == 277; }},
        {"U6=41\r\nU7=53\r\n", E + "(10U", [](const KYO& k) { return k.iActualSymbolSet == 341; }},
        {"U7=53\r\nU6=41\r\n", E + "(10U", nullptr},
        {"U6=41\r\nU7=6\r\n", E + "(8U", nullptr},
        {"U6=-5\r\n", "", [](const KYO& k) { return k.iActualSymbolSet == 0; }},
        {"U6=2147483647\r\nU7=2147483647\r\n", "", nullptr},
    };
    for (const Case& c : cases) {
        ::unlink(FrpoFileName().c_str());
        kyo.Run("");
        File(c.lines);
        EXPECT_EQ(Apply(), c.output) << c.lines;
        if (c.check != nullptr) {
            EXPECT_TRUE(c.check(kyo.Kyo())) << c.lines;
        }
    }
}

TEST_F(KyoFrpo, ScalesChangeTheValues) {
    kyo.Kyo().fYScalePercent = 50.0f;
    kyo.Kyo().fXScalePercent = 98.0f;
    File("A1=1\r\nU0=6\r\nU2=10\r\nD1=0\r\n");
    EXPECT_EQ(Apply(), E + "&l24.0c1e8.0C" + E + "&l4.00C" + E + "(s9.80H");
    EXPECT_EQ(kyo.Kyo().fTopMargin, 360.0f);
    EXPECT_EQ(kyo.Kyo().fXScalePercent, 100.0f);
    EXPECT_EQ(kyo.Kyo().fYScalePercent, 50.0f);
}

TEST_F(KyoFrpo, OrientationSetsTheDirectionAndTheSetUp) {
    // The HP-GL/2 set-up, then the margins: no left margin, the top margin
    // of 283 decipoints as a line of 18.9/48 inch.
    File("C1=1\r\n");
    const std::string out = Apply();
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 90u);
    EXPECT_EQ(kyo.Kyo().iPageOrientation, 0);
    EXPECT_NE(out.find("SP1;SC0,1.4111,0,1.4111,2;WU0;"), std::string::npos) << out;
    EXPECT_TRUE(out.ends_with(E + "%1A" + E + "&aL" + E + "&l18.9c1e8.0C")) << out;
    File("C1=0\r\n");
    Apply();
    EXPECT_EQ(kyo.Kyo().iPrintDirection, 0u);
}

TEST_F(KyoFrpo, AnotherEmulationEndsTheApplicationAndEmptiesTheOutput) {
    File("C0=2\r\nU7=6\r\nP1=8\r\nC0=3\r\n");
    PrescribeParse().PRESCRIBE = 1;
    Applied a;
    a.call.Put("<init>");
    ReadFRPOSettings(&a.call, "");
    EXPECT_EQ(a.Text(), "");
    EXPECT_EQ(PrescribeParse().PRESCRIBE, 0);
    EXPECT_NE(kyo.Session().Log().find("KYOCERA NOT IN HP EMULATION"), std::string::npos);
    EXPECT_EQ(kyo.Kyo().iActualSymbolSet, 0);
}

TEST_F(KyoFrpo, OneSettingReadsThePartnersOfItsGroup) {
    File("A1=1\r\nU6=41\r\nC5=0\r\nC2=40\r\nB8=600\r\n");
    EXPECT_EQ(Apply("A2=50"), E + "&l72.0c1e8.0C");
    EXPECT_EQ(Apply("u7=53"), E + "(10U") << "the name upper-cased";
    EXPECT_EQ(Apply("C3=99"), E + "(s4099T");
    EXPECT_EQ(Apply("C0= 2"), E + "&l2X") << "the file's other parameters stay";
    ::unlink(FrpoFileName().c_str());
    EXPECT_EQ(Apply("A2=50"), E + "&l24.0c1e8.0C") << "a missing partner counts 0";
    EXPECT_EQ(Apply(), "") << "no file: nothing";
}

TEST_F(KyoFrpo, AFirstCallAppliesTheFileAfterTheInitText) {
    kyo.Ini("[PRESCRIBE]\nPRE_INIT=<init>\n");
    File("N4=1\r\n");
    EXPECT_EQ(kyo.RunUntil("text", "text"), "<init>" + E + "&l1S" + "text");
    File("P1=0\r\n");
    EXPECT_EQ(kyo.Run("text!R! EXIT;"), "text!R! EXIT;") << "switched off: the job as it stands";
}

class KyoFrpoCommand : public KyoFrpo {
protected:
    KyoFrpoCommand() {
        kyo.Ini("[PRESCRIBE]\nPRE_INIT=<init>\nPRE_SYMBOLSET=277\n");
        PclParse().IniHandlerStarted = 1;
    }
    ~KyoFrpoCommand() override { PclParse().IniHandlerStarted = 0; }
    std::string Saved() { return test::ReadFile(FrpoFileName()); }
};

TEST_F(KyoFrpoCommand, WritesTheParameterAndAppliesItAtOnce) {
    // The same whatever the size of the buffers the job comes in.
    for (const std::uint32_t capacity : {4096u, 16u}) {
        ::unlink(FrpoFileName().c_str());
        EXPECT_EQ(kyo.Run("!R! FRPO A1, 1; FRPO a2,50;\r\nFRPO A1,2; EXIT;", capacity, capacity),
                  "<init>" + E + "(8U" + E + "(8U" + E + "&l48.0c1e8.0C" + E + "(8U" + E + "&l72.0c1e8.0C" + E +
                      "(8U" + E + "&l120.0c1e8.0C" + kExit);
    }
    EXPECT_EQ(Saved(), ";New ini file generated\r\n\r\n[FRPO]\r\nA1=2\r\na2=50\r\n");
    struct stat st {};
    ASSERT_EQ(::stat(FrpoFileName().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    // The next job applies it after its init text.
    EXPECT_EQ(kyo.Run("x"), "<init>" + E + "(8U" + E + "&l120.0c1e8.0C" + "x");
}

TEST_F(KyoFrpoCommand, ASettingTheJobWritesHoldsAtItsNextReset) {
    // The job finds no file at its start and writes one a moment later: its
    // RES applies it all the same.
    ::unlink(FrpoFileName().c_str());
    const std::string reset = "<init>" + E + "(8U" + E + "&l0.0u0.0Z" + E + "(8U" + E + "&l2X" + DoInitHPGL2();
    EXPECT_EQ(kyo.Run("!R! FRPO C0,2; RES; EXIT;"), "<init>" + E + "(8U" + E + "(8U" + E + "&l2X" + reset + kExit);
}

TEST_F(KyoFrpoCommand, TheConfigurationStaysTheFileHeld) {
    // Lookups that name no file read the configuration the job driver holds,
    // also after FRPO has read and written its own file.
    File("C0=2\r\n");
    EXPECT_EQ(kyo.RunUntil("!R! FRPO U2,10; EXIT;x", kExit), "<init>" + E + "(8U" + E + "&l2X" + E + "(8U" + E +
                                                                   "(s10.00H" + kExit);
    char value[64];
    GetIniSetting(0, nullptr, "PRESCRIBE", "PRE_INIT", value, sizeof value);
    EXPECT_STREQ(value, "<init>");
}

TEST_F(KyoFrpoCommand, TheCommandCharacterChangesAtOnce) {
    EXPECT_EQ(kyo.Run("!R! FRPO P9, 33; EXIT;a!R! EXIT;b!!! EXIT;"),
              "<init>" + E + "(8U" + E + "(8U" + kExit + "a!R! EXIT;b" + kExit);
    EXPECT_EQ(kyo.Run("!!! EXIT;"), "<init>" + E + "(8U" + kExit);
}

TEST_F(KyoFrpoCommand, CommandsThatWriteNothing) {
    struct Case {
        const char* what;
        std::string command;
    } cases[] = {
        {"no comma in the first four bytes", "FRPO A1 1;"},
        {"a value longer than 253 bytes", "FRPO A1," + std::string(254, '1') + ";"},
        {"a name that is no key", "FRPO [x],1;"},
        {"an empty name", "FRPO ,1;"},
        {"nothing after the name", "FRPO;"},
    };
    for (const Case& c : cases) {
        ::unlink(FrpoFileName().c_str());
        EXPECT_EQ(kyo.Run("!R! " + c.command + " EXIT;"), "<init>" + E + "(8U" + kExit) << c.what;
        EXPECT_NE(::access(FrpoFileName().c_str(), F_OK), 0) << c.what;
    }
    // A job driver holding no configuration file: the command is dropped.
    PclParse().IniHandlerStarted = 0;
    EXPECT_EQ(kyo.Run("!R! FRPO C0,2; EXIT;"), "<init>" + E + "(8U" + kExit);
    EXPECT_NE(::access(FrpoFileName().c_str(), F_OK), 0);
}

TEST_F(KyoFrpoCommand, ALinkInPlaceOfTheFileIsNotFollowed) {
    const std::string target = kyo.Session().Dir().file("elsewhere");
    test::WriteFile(target, "kept");
    ASSERT_EQ(::symlink(target.c_str(), FrpoFileName().c_str()), 0);
    EXPECT_EQ(kyo.Run("!R! FRPO C0,2; EXIT;"), "<init>" + E + "(8U" + E + "(8U" + E + "&l2X" + kExit)
        << "the setting still holds for the job";
    EXPECT_EQ(test::ReadFile(target), "kept");
    EXPECT_NE(kyo.Session().Log().find("no plain file"), std::string::npos);
}

TEST_F(KyoFrpoCommand, InitRemovesTheFile) {
    File("C0=2\r\n");
    EXPECT_EQ(kyo.Run("!R! FRPO INIT; EXIT;x"), "<init>" + E + "(8U" + E + "&l2X" + kExit + "x");
    EXPECT_NE(::access(FrpoFileName().c_str(), F_OK), 0);
    File("C0=2\r\n");
    // With content on the page the page ends as PAGE ends it, ahead of the
    // rest of the block: a form feed, the print direction and a CR.
    kyo.Start("!R! FRPO init;UOM 600; EXIT;");
    kyo.Kyo().cPageHasContent = 1;
    EXPECT_EQ(kyo.Continue(),
              "<init>" + E + "(8U" + E + "&l2X" + "\f" + E + "&ap0P\r" + E + "&u600D" + E + "&k12.00H" + kExit);
    EXPECT_NE(::access(FrpoFileName().c_str(), F_OK), 0);
}

// A job of many settings: each applies at once, reading the partners of its
// group as the job's own earlier settings left them, while the file is
// written once, at the job's end, into the file as it then stands (a setting
// another job wrote meanwhile stays), as one change after the other would
// have left it: the job's names newest first, each once, then the file's
// other lines.
TEST_F(KyoFrpoCommand, AJobsSettingsGoIntoTheFileOnceAtItsEnd) {
    File("B8=300\r\nN4=1\r\n");
    std::string job = "!R! FRPO A1, 1; FRPO A2, 50; FRPO N4,2;";
    std::string names;
    for (int i = 0; i < 40; ++i) {
        job += " FRPO X" + std::to_string(i) + "," + std::to_string(i) + ";";
        names = "X" + std::to_string(i) + "=" + std::to_string(i) + "\r\n" + names;
    }
    job += " FRPO U6,41; FRPO U7,53; FRPO A1,2; EXIT;";
    const std::uint64_t before = IniFilesWritten();
    const std::string start = "<init>" + E + "(8U" + E + "*t300R" + E + "&l1S";
    EXPECT_EQ(kyo.RunUntil(job, E + "&l2S"), start + E + "(8U" + E + "&l48.0c1e8.0C" + E + "(8U" + E +
                                                 "&l72.0c1e8.0C" + E + "(8U" + E + "&l2S");
    File("B8=300\r\nN4=1\r\nR0=2\r\n");  // another job's setting
    std::string rest;
    for (int i = 0; i < 40; ++i) rest += E + "(8U";
    rest += E + "(8U" + E + "(1I" + E + "(8U" + E + "(10U" + E + "(8U" + E + "&l120.0c1e8.0C" + kExit;
    EXPECT_EQ(kyo.Continue(), rest) << "U6 and U7 read each other, A1 the job's A2";
    EXPECT_EQ(IniFilesWritten() - before, 1u);
    EXPECT_EQ(Saved(), ";New ini file generated\r\n\r\n[FRPO]\r\nA1=2\r\nU7=53\r\nU6=41\r\n" + names +
                           "N4=2\r\nA2=50\r\nB8=300\r\nR0=2\r\n");
    // The next job starts with them.
    EXPECT_EQ(kyo.RunUntil("x", "x"), "<init>" + E + "(8U" + E + "&l120.0c1e8.0C" + E + "&l2S" + E + "*t300R" + E +
                                          "&l2G" + E + "(10U" + "x");
}

// After INIT the job's settings alone make the file, anew.
TEST_F(KyoFrpoCommand, SettingsAfterInitMakeTheFileAnew) {
    File("C0=2\r\nB8=600\r\n");
    EXPECT_EQ(kyo.Run("!R! FRPO N4,1; FRPO INIT; FRPO C0,3; EXIT;"),
              "<init>" + E + "(8U" + E + "&l2X" + E + "*t600R" + E + "(8U" + E + "&l1S" + E + "(8U" + E + "&l3X" +
                  kExit);
    EXPECT_EQ(Saved(), ";New ini file generated\r\n\r\n[FRPO]\r\nC0=3\r\n");
}

}  // namespace
}  // namespace qor
