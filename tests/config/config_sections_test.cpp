/*
 * Checks which sections of a configuration are read and in what order, from INI files and from
 * configuration blocks at the start of the job's data. Most tests write a file, name it in
 * Command_FileName, read a section and compare the recorded pauses, whose numbers trace the path
 * through the sections. Blocks go through ReadIniFiletoMemory, which returns how many bytes are
 * left in the buffer. The file name, data mode, handles and restart flag are global state, so
 * loops over several cases set what they depend on before each read.
 */
#include "config/config_sections.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/ini_handler.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "io/config_block_stage.h"
#include "support/state_fixture.h"
#include "support/failing_allocation.h"

namespace qor {

namespace {

// Nine bytes, ESC and "%-12345X", that open a configuration block and also close it.
const std::string kUel = "\x1B%-12345X";

// Each section of the test files carries "Sleep=<n>"; the pauses, recorded in
// order instead of slept, show which sections were read to their end.
class ConfigSectionsTest : public ::testing::Test {
protected:
    void SetUp() override {
        records_.UseWorkingDirectory();
        SetSleeper([this](unsigned s) { slept_.push_back(s); });
    }
    // The sleeper holds a pointer to this fixture and must be replaced before the fixture is gone.
    // The handles and the file name are globals that would otherwise reach the next test.
    void TearDown() override {
        SetSleeper({});
        BaseParse().OutputHandle = kNoHandle;
        BaseParse().InputHandle = kNoHandle;
        Command_FileName.clear();
    }

    // The handler keeps a file it holds, so a file rewritten under the same
    // name is read anew only after the handler ends.
    std::string Write(const std::string& name, const std::string& bytes) {
        ExitIniHandler();
        std::string path = files_.file(name);
        test::WriteFile(path, bytes);
        return path;
    }
    void Use(const std::string& path) { Command_FileName = path; }
    // Setting a name again replaces its value, which the loops over cases rely on.
    static void SetVariable(const char* name, const char* value) {
        AddChangeVariable(0, name, value, kKindVariable, 0);
    }

    test::StateRecords records_;
    // Separate from the working directory of records_: files here are reached by their full path,
    // while a bare name is looked for in the working directory.
    test::TempDir files_;
    std::vector<unsigned> slept_;
};

using Sleeps = std::vector<unsigned>;

}  // namespace

// The sections come in the order GLOBAL, user, printer, driver, port, and names compare without
// regard to case. In the second case printer and driver equal the user "bob" and fall out, but the
// port "bob" is read again, which gives 1, 2, 2.
TEST_F(ConfigSectionsTest, DefaultSectionsInOrderWithTheirComparisons) {
    struct Case {
        const char* user;
        const char* printer;
        const char* driver;
        const char* port;
        Sleeps expected;
        const char* why;
    } cases[] = {
        {"BOB", "laserone", "driverx", "9100", {1, 2, 3, 4, 5}, "each default section once, in order"},
        {"bob", "BOB", "Bob", "bob", {1, 2, 2}, "printer and driver equal to the user are skipped; the port is not compared"},
        {"", "LaserOne", "LASERONE", "", {1, 3}, "a driver equal to the printer is skipped"},
        {"", "", "yxaaaabc", "", {1}, "a missing name compares as yxaaaabc"},
        {"", "YXAAAABC", "", "", {1}, "a printer named yxaaaabc equals a missing user"},
    };
    // [yxaaaabc] has a pause of its own, so that reading a section under the name used for a
    // missing one would show up as a 6.
    Use(Write("default.ini",
              "[GLOBAL]\nSleep=1\n[bob]\nSleep=2\n[LaserOne]\nSleep=3\n[DriverX]\nSleep=4\n[9100]\nSleep=5\n"
              "[yxaaaabc]\nSleep=6\n"));
    for (const auto& c : cases) {
        SetVariable("#USERNAME#", c.user);
        SetVariable("#PRINTERNAME#", c.printer);
        SetVariable("#PRINTERDRIVERNAME#", c.driver);
        SetVariable("#VAR_TCPIP_PORT#", c.port);
        slept_.clear();
        EXPECT_EQ(ReadAllDefaultSectionsFromIniFile(1), 0);
        EXPECT_EQ(slept_, c.expected) << c.why;
    }
}

TEST_F(ConfigSectionsTest, SectionsThatAreNotRead) {
    Use(Write("gates.ini", "[GLOBAL]\nSleep=1\nACTIVATESECTION=B\n[B]\nSleep=2\n"));
    ReadKeysFromINIFile("MISSING", 1);
    ReadKeysFromINIFile("", 1);
    ReadKeysFromINIFile(nullptr, 1);
    EXPECT_EQ(slept_, Sleeps{});
    // From here one condition at a time is taken away, first the normal data mode and then the
    // file name, while the section itself exists.
    ConfigCommands().DataMode = kDataModePassThrough;
    ReadKeysFromINIFile("GLOBAL", 1);
    EXPECT_EQ(slept_, Sleeps{});
    ConfigCommands().DataMode = kDataModeNormal;
    Command_FileName.clear();
    ReadKeysFromINIFile("GLOBAL", 1);
    EXPECT_EQ(slept_, Sleeps{});
    // With the mode and the file name back, the same file gives 1 and 2. The empty results before
    // therefore came from the conditions, not from the file; "global" also finds [GLOBAL].
    Use(files_.file("gates.ini"));
    ReadKeysFromINIFile("global", 1);
    EXPECT_EQ(slept_, (Sleeps{1, 2}));
}

TEST_F(ConfigSectionsTest, ExitEndsTheConfiguration) {
    // The pause comes before EXIT takes effect, so 1 is recorded, while INIFILE and
    // ACTIVATESECTION in the same section no longer count.
    Use(Write("exit.ini", "[GLOBAL]\nSleep=1\nEXIT=on\nINIFILE=other.ini\nACTIVATESECTION=B\n[B]\nSleep=2\n"));
    ReadKeysFromINIFile("GLOBAL", 1);
    EXPECT_EQ(slept_, Sleeps{1});
    EXPECT_EQ(std::string(Command_FileName), WorkingDirectory.str() + "xxxxxxxxx.xxxTS");
    // The file name now points to a file that is not there, so even a direct request for a section
    // of the old file finds nothing.
    ReadKeysFromINIFile("B", 1);
    EXPECT_EQ(slept_, Sleeps{1});
}

TEST_F(ConfigSectionsTest, IniFileSwitchesAtOnceUnlessARestartIsAsked) {
    const std::string second = Write("second.ini", "[GLOBAL]\nSleep=7\n");
    // A bare name is looked for in the working directory.
    test::WriteFile(records_.UseWorkingDirectory().file("bare.ini"), "[GLOBAL]\nSleep=8\n");
    // 5 and 6 are merely numbers that differ from kNoHandle and kStdHandle; nothing is read or
    // written through them. A restart needs both handles to be such files. With "sub/rel.ini" no
    // pause is recorded, yet the name is still taken over.
    struct Case {
        std::string inifile;
        std::int32_t output;
        std::int32_t input;
        Sleeps expected;
        std::string fileAfter;
        std::uint8_t restart;
        const char* why;
    } cases[] = {
        {second, kNoHandle, kNoHandle, {7}, second, 0, "no output file: RESTART is not read"},
        {second, 5, 6, {}, second, 1, "file output and input: the cycle restarts"},
        {second, kStdHandle, 6, {7}, second, 0, "standard output: the switch is immediate"},
        {second, 5, kStdHandle, {7}, second, 0, "standard input: the switch is immediate"},
        {"bare.ini", kNoHandle, kNoHandle, {8}, WorkingDirectory.str() + "bare.ini", 0, "a bare name"},
        {"sub/rel.ini", kNoHandle, kNoHandle, {}, "sub/rel.ini", 0, "a name with a '/' is used as written"},
    };
    for (const auto& c : cases) {
        // [B] has a pause of 2 that no case expects: a section that switches the file does not go
        // on to its ACTIVATESECTION.
        Use(Write("first.ini", "[GLOBAL]\nINIFILE=" + c.inifile + "\nRESTART=ON\nACTIVATESECTION=B\n[B]\nSleep=2\n"));
        BaseParse().OutputHandle = c.output;
        BaseParse().InputHandle = c.input;
        // The second case sets this flag, and the cases after it expect 0.
        ConfigParse().RestartRequested = 0;
        slept_.clear();
        ReadKeysFromINIFile("GLOBAL", 1);
        EXPECT_EQ(slept_, c.expected) << c.why;
        EXPECT_EQ(std::string(Command_FileName), c.fileAfter) << c.why;
        EXPECT_EQ(ConfigParse().RestartRequested, c.restart) << c.why;
    }
}

TEST_F(ConfigSectionsTest, ActivateSectionChainsWithCounterAndMode) {
    // GLOBAL activates B and B activates C, which gives 1, 2, 3. If the second ACTIVATESECTION of
    // GLOBAL counted as well, C would be read twice and a further 3 would follow.
    Use(Write("act.ini",
              "[GLOBAL]\nSleep=1\nACTIVATESECTION=B\nACTIVATESECTION=C\n[B]\nSleep=2\nCOUNTER=#HITS#\n"
              "ACTIVATESECTION=C\n[C]\nSleep=3\n"));
    ReadKeysFromINIFile("GLOBAL", 1);
    // Only the first ACTIVATESECTION value counts; each pause comes before the activation.
    EXPECT_EQ(slept_, (Sleeps{1, 2, 3}));
    // COUNTER stands in [B], so its value of 1 says that B was read once.
    EXPECT_EQ(GetIntVariable("#HITS#"), 1);
}

// PASSTHROUGH is looked at before the pause of its section: with "on" the 1 is missing and only
// the 9 of [PASSTHROUGH] is recorded. "OFFLINE" counts as OFF because of its first letters.
// "maybe" changes nothing, so the pause and then INIFILE follow, which gives 1, 7.
TEST_F(ConfigSectionsTest, PassThroughEndsTheSection) {
    struct Case {
        const char* value;
        std::uint8_t mode;
        Sleeps expected;
        const char* why;
    } cases[] = {
        {"on", kDataModePassThrough, {9}, "ON reads [PASSTHROUGH], not the chaining keys"},
        {"OFFLINE", kDataModeConvertNoSearch, {}, "OFF ends the section"},
        {"maybe", kDataModeNormal, {1, 7}, "any other value is ignored"},
    };
    const std::string second = Write("second.ini", "[GLOBAL]\nSleep=7\n");
    for (const auto& c : cases) {
        const std::string first =
            Write("pass.ini", std::string("[GLOBAL]\nSleep=1\nPASSTHROUGH=") + c.value + "\nINIFILE=" + second +
                                  "\n[PASSTHROUGH]\nSleep=9\n");
        Use(first);
        // The case before may have left another data mode, and then no section would be read at
        // all.
        ConfigCommands().DataMode = kDataModeNormal;
        slept_.clear();
        ReadKeysFromINIFile("GLOBAL", 1);
        EXPECT_EQ(slept_, c.expected) << c.why;
        EXPECT_EQ(ConfigCommands().DataMode, c.mode) << c.why;
    }
    // While the data mode is not normal no section is read.
    Use(files_.file("pass.ini"));
    // The file is still the one of the last case, "maybe", which gave 1, 7 in normal mode. Nothing
    // recorded here is therefore due to the mode alone.
    ConfigCommands().DataMode = kDataModePassThrough;
    slept_.clear();
    ReadKeysFromINIFile("GLOBAL", 1);
    EXPECT_EQ(slept_, Sleeps{});
}

// A level records at most one pause, so the number of pauses cannot exceed the nesting limit if
// the chain was cut there. The three cases reach the limit by different keys, which must share one
// count.
TEST_F(ConfigSectionsTest, ChainsThatLoopStopAtTheLimit) {
    struct Case {
        std::string first;
        std::string second;
        const char* why;
    } cases[] = {
        {"[GLOBAL]\nSleep=1\nACTIVATESECTION=B\n[B]\nSleep=2\nACTIVATESECTION=GLOBAL\n", "",
         "sections that activate each other"},
        {"[GLOBAL]\nSleep=1\nINIFILE=" + files_.file("loop2.ini") + "\n",
         "[GLOBAL]\nSleep=2\nINIFILE=" + files_.file("loop1.ini") + "\n", "INIFILE chain"},
        {"[GLOBAL]\nSleep=1\nPASSTHROUGH=ON\n[PASSTHROUGH]\nPASSTHROUGH=ON\nSleep=2\n", "",
         "PASSTHROUGH inside [PASSTHROUGH]"},
    };
    for (const auto& c : cases) {
        Use(Write("loop1.ini", c.first));
        Write("loop2.ini", c.second);
        ConfigCommands().DataMode = kDataModeNormal;
        slept_.clear();
        // The error log grows over all cases; only the part behind this mark belongs to the
        // current one, so an earlier message cannot satisfy the check.
        const std::string errorsBefore = records_.ErrorLog();
        ReadKeysFromINIFile("GLOBAL", 1);
        EXPECT_LE(slept_.size(), kMaxSectionNesting) << c.why;
        const std::string errors = records_.ErrorLog().substr(errorsBefore.size());
        EXPECT_NE(errors.find("nested deeper than 32 levels"), std::string::npos) << c.why;
    }
    // Left by the last case: PASSTHROUGH=ON keeps its mode even though the chain it started was
    // cut off.
    EXPECT_EQ(ConfigCommands().DataMode, kDataModePassThrough);
}

TEST_F(ConfigSectionsTest, SetTriggerMarksTriggerItems) {
    // Each item is put at the head of the list, so it runs from Delta back to Alpha. Only beta
    // starts as found, which lets "Beta:off" show a change from 1 to 0, while the others must be
    // switched on first.
    const char* items[] = {"Alpha", "beta", "g:x", "Delta"};
    for (const char* item : items) {
        SearchEntity* e = GetEmptyTriggerBuffer();
        ASSERT_NE(e, nullptr);
        e->SearchItem = item;
        e->Found = (std::strcmp(item, "beta") == 0) ? 1 : 0;
        e->Next = ConfigCommands().TriggerList;
        ConfigCommands().TriggerList = e;
    }
    Use(Write("trig.ini",
              "[GLOBAL]\nSETTRIGGER=ALPHA\nSETTRIGGER=Beta:off\nSETTRIGGER=g:x\nSETTRIGGER=Delta:On\n"
              "SETTRIGGER=delta:OFF\n"));
    ReadKeysFromINIFile("GLOBAL", 1);
    // Gives -1 for a name that is not in the list, so that a lost item is not taken for one that
    // is not found.
    auto found = [](const char* name) {
        for (SearchEntity* e = ConfigCommands().TriggerList; e != nullptr; e = e->Next)
            if (e->SearchItem == name) return static_cast<int>(e->Found);
        return -1;
    };
    EXPECT_EQ(found("Alpha"), 1);
    EXPECT_EQ(found("beta"), 0);
    EXPECT_EQ(found("g:x"), 1) << "text after the last ':' that is neither ON nor OFF is part of the name";
    EXPECT_EQ(found("Delta"), 0) << "values apply in file order";
}

// The limits are tested on both sides: 0 and 240 give no pause, 1 and 239 do. Variables are
// replaced before the number is taken, and a number ends at the first character that does not
// belong to it, so "12x" gives 12 and "abc" gives none.
TEST_F(ConfigSectionsTest, SleepOnlyFromOneTo239Seconds) {
    SetVariable("#WAIT#", "5");
    struct Case {
        const char* value;
        Sleeps expected;
    } cases[] = {{"0", {}}, {"240", {}}, {"abc", {}}, {"-3", {}}, {"1", {1}},
                 {"239", {239}}, {" +4", {4}}, {"#WAIT#", {5}}, {"12x", {12}}};
    for (const auto& c : cases) {
        const std::string path = Write("sleep.ini", std::string("[S]\nSleep=") + c.value + "\n");
        slept_.clear();
        // Takes the path directly, so this test does not set Command_FileName.
        CheckAndDoSleep(path.c_str(), "S");
        EXPECT_EQ(slept_, c.expected) << c.value;
    }
}

TEST_F(ConfigSectionsTest, OnOffKeysAndStringSettings) {
    SetVariable("#SW#", "on");
    struct Case {
        const char* line;
        std::uint32_t result;
        std::uint8_t after;
    } cases[] = {
        {"K=on", 1, 1},  {"K=ONE", 1, 1},   {"K=offline", 1, 0}, {"K=Off", 1, 0},
        {"K=1", 0, 7},   {"K=", 0, 7},      {"X=on", 0, 7},      {"K=#SW#", 1, 1},
        {"K=\"OFF\"", 1, 0},
    };
    for (const auto& c : cases) {
        Use(Write("onoff.ini", std::string("[S]\n") + c.line + "\n"));
        // 7 is neither on nor off, so it shows whether the call left the switch alone. That is
        // expected whenever the result is 0, for a missing key as well as for a value such as "1".
        std::uint8_t sw = 7;
        EXPECT_EQ(GetKeyOnOff(&sw, "S", "K"), c.result) << c.line;
        EXPECT_EQ(sw, c.after) << c.line;
    }

    const std::string path = Write("str.ini", "[S]\nNAME= \"some value\"\nEMPTY=\nENCRYPT_KEYS=11111 22222 333 44444\n");
    char out[20] = "old";
    ReadIniStringSetting(path.c_str(), "S", "NAME", out, sizeof out);
    EXPECT_STREQ(out, "some value");
    ReadIniStringSetting(path.c_str(), "S", "EMPTY", out, sizeof out);
    EXPECT_STREQ(out, "");
    // "some value" needs 11 bytes with its closing zero. With 5 bytes a shortened value would read
    // "some"; the setting must not take such a part.
    ReadIniStringSetting(path.c_str(), "S", "NAME", out, 5);
    EXPECT_STREQ(out, "") << "a value that does not fit leaves the setting empty";

    // The key's value never reaches the log, at any trace level.
    BaseCommands().LogMode = 102;
    char keyOut[64];
    ReadIniStringSetting(path.c_str(), "S", "ENCRYPT_KEYS", keyOut, sizeof keyOut);
    EXPECT_STREQ(keyOut, "11111 22222 333 44444");
    // An ordinary key is read under the same log mode, so that the log shows values at all and the
    // asterisks belong to the key list alone.
    ReadIniStringSetting(path.c_str(), "S", "NAME", out, sizeof out);
    const std::string log = records_.Log();
    EXPECT_NE(log.find("[S] ENCRYPT_KEYS = ****"), std::string::npos);
    EXPECT_EQ(log.find("22222"), std::string::npos);
    EXPECT_NE(log.find("[S] NAME = some value"), std::string::npos);
}

// In the first case the block and both of its UELs go, and the 7 bytes ESC, "E data" move to the
// front. The literal is written in two parts because E is a hex digit and would be drawn into the
// escape \x1B. In the fourth case the unfinished UEL goes with the block, so nothing is left.
TEST_F(ConfigSectionsTest, ConfigurationBlockAtTheStartOfTheData) {
    struct Case {
        std::string data;
        std::uint8_t mode;
        std::string left;
        Sleeps expected;
        const char* why;
    } cases[] = {
        {kUel + "[GLOBAL]\r\nSleep=3\r\n" + kUel + "\x1B" "E data", 0, "\x1B" "E data", {3},
         "the block is read and the data after it move to the front"},
        {kUel + "[GLOBAL]\nK=\x1B(s0B\nSleep=4\n" + kUel + "PCL", 1, "PCL", {4}, "an ESC inside belongs to the block"},
        {kUel + kUel + "PCL", 1, "PCL", {}, "an empty block holds nothing and keeps the data after it"},
        {kUel + "[GLOBAL]\nSleep=6\n\x1B%-123", 1, "", {6}, "without a closing UEL the block runs to the end"},
        {"PCL" + kUel, 1, "PCL" + kUel, {}, "data that do not begin with the UEL are left alone"},
        {"\x1B%-1234", 1, "\x1B%-1234", {}, "too short for a UEL"},
    };
    // The pause of 1 appears in no case: reading a block does not read the configuration file too,
    // and its name must be in place again afterwards.
    Use(Write("main.ini", "[GLOBAL]\nSleep=1\n"));
    for (const auto& c : cases) {
        std::vector<std::uint8_t> buffer(c.data.begin(), c.data.end());
        // The buffer is larger than the data, so length and size are different arguments here.
        buffer.resize(4096);
        slept_.clear();
        std::uint32_t left = ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(c.data.size()),
                                                 static_cast<std::uint32_t>(buffer.size()), c.mode);
        EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), left), c.left) << c.why;
        EXPECT_EQ(slept_, c.expected) << c.why;
        EXPECT_EQ(std::string(Command_FileName), files_.file("main.ini")) << c.why;
    }
}

// A block the memory ceiling does not let in is dropped whole, read to its
// closing UEL: left in the data, it would be met again at every look.
TEST_F(ConfigSectionsTest, ABlockThatCannotBeKeptIsDroppedWhole) {
    Use(Write("main.ini", "[GLOBAL]\nSleep=1\n"));
    // The ceiling is a global reached by reference, so the old value is kept and put back before
    // the checks.
    const std::uint32_t ceiling = MaxHeap();
    MaxHeap() = 4;
    // The ESC inside the block checks that dropping goes on to the closing UEL; stopping at the
    // first ESC would leave the rest of the block in front of "PCL".
    const std::string data = kUel + "[GLOBAL]\nK=\x1B(s0B\nSleep=4\n" + kUel + "PCL";
    std::vector<std::uint8_t> buffer(data.begin(), data.end());
    slept_.clear();
    const std::uint32_t left = ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(data.size()),
                                                   static_cast<std::uint32_t>(data.size()), 1);
    MaxHeap() = ceiling;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer.data()), left), "PCL");
    EXPECT_TRUE(slept_.empty()) << "nothing of the dropped block is read";
    EXPECT_NE(records_.ErrorLog().find("no memory for the configuration block (0 bytes kept), block dropped"),
              std::string::npos);
}

TEST_F(ConfigSectionsTest, BlockStaysHeldWhileOtherFilesAreRead) {
    Use(Write("main.ini", "[GLOBAL]\nSleep=1\n"));
    const std::string data = kUel + "[GLOBAL]\nSleep=3\n[BLOCK]\nK=from the job\n" + kUel;
    std::vector<std::uint8_t> buffer(data.begin(), data.end());
    ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(buffer.size()),
                        static_cast<std::uint32_t>(buffer.size()), 1);
    // Makes the handler look into another file while it holds the block. The pauses 3, 1 show that
    // both were read.
    ReadKeysFromINIFile("GLOBAL", 1);  // a lookup in the configuration file
    EXPECT_EQ(slept_, (Sleeps{3, 1}));
    char out[64];
    // The block is found under its own file name, so the lookup in main.ini has not pushed it out.
    GetIniSetting(0, kMemoryIniFileName, "BLOCK", "K", out, sizeof out);
    EXPECT_STREQ(out, "from the job");
}

TEST_F(ConfigSectionsTest, BlockInTheJobNeedsTrustForKeysThatReachBeyondIt) {
    const std::string other = Write("other.ini", "[GLOBAL]\nSleep=8\n");
    const std::string data = kUel + "[GLOBAL]\nSleep=3\nINIFILE=" + other + "\n" + kUel + "PCL";
    struct Case {
        const char* global;
        std::uint8_t mode;
        Sleeps expected;
        bool refused;
        const char* why;
    } cases[] = {
        {"", 1, {3}, true, "a block in the job without trust"},
        {"TRUST_JOB_CONFIGURATION=OFF\n", 1, {3}, true, "trust switched off"},
        {"TRUST_JOB_CONFIGURATION=ON\n", 1, {3, 8}, false, "trusted by the configuration file"},
        {"", 0, {3, 8}, false, "a block from a start-up program is trusted"},
    };
    for (const auto& c : cases) {
        Use(Write("main.ini", std::string("[GLOBAL]\n") + c.global));
        std::vector<std::uint8_t> buffer(data.begin(), data.end());
        slept_.clear();
        const std::string errorsBefore = records_.ErrorLog();
        std::uint32_t left = ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(data.size()),
                                                 static_cast<std::uint32_t>(data.size()), c.mode);
        EXPECT_EQ(left, 3u) << c.why;
        EXPECT_EQ(slept_, c.expected) << c.why;
        const std::string errors = records_.ErrorLog().substr(errorsBefore.size());
        EXPECT_EQ(errors.find("Key INIFILE of the configuration block in the job skipped") != std::string::npos,
                  c.refused)
            << c.why;
        // The mark holds only while a block is being read; left on, it would also refuse keys from
        // the configuration file.
        EXPECT_FALSE(ReadingUntrustedJobConfiguration());
        EXPECT_EQ(std::string(Command_FileName), files_.file("main.ini")) << c.why;
    }
    EXPECT_TRUE(KeyAllowedFromJob("INIFILE")) << "outside a block every key counts";
}

TEST_F(ConfigSectionsTest, VariablesOfAnUntrustedBlockAreOutsideInput) {
    const std::string data = kUel + "[GLOBAL]\nVARIABLE=FROMJOB:x/y\n" + kUel;
    // The value "x/y" arrives unchanged in both modes. What differs is the mark: mode 1 makes it a
    // value from outside, mode 0 does not.
    for (std::uint8_t mode : {1, 0}) {
        Use(Write("main.ini", "[GLOBAL]\n"));
        std::vector<std::uint8_t> buffer(data.begin(), data.end());
        ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(data.size()),
                            static_cast<std::uint32_t>(data.size()), mode);
        char value[32];
        EXPECT_STREQ(GetVariable("#FROMJOB#", value, sizeof value), "x/y");
        EXPECT_EQ(VariableIsFromOutside("#FROMJOB#"), mode == 1) << int(mode);
        // Removed so that the second pass cannot find the value or the mark of the first.
        DeleteVariable("#FROMJOB#");
    }
}

TEST_F(ConfigSectionsTest, RestartFromABlockSwitchesAtOnce) {
    // A restarted cycle would read the same block again and restart again.
    const std::string other = Write("other.ini", "[GLOBAL]\nSleep=8\n");
    Use(Write("main.ini", "[GLOBAL]\nTRUST_JOB_CONFIGURATION=ON\n"));
    const std::string data = kUel + "[GLOBAL]\nINIFILE=" + other + "\nRESTART=ON\n" + kUel;
    std::vector<std::uint8_t> buffer(data.begin(), data.end());
    // With these handles the same keys in a configuration file ask for a restart, so the different
    // outcome here comes from their standing in a block.
    BaseParse().OutputHandle = 5;
    BaseParse().InputHandle = 6;
    ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(data.size()), static_cast<std::uint32_t>(data.size()),
                        1);
    EXPECT_EQ(ConfigParse().RestartRequested, 0);
    EXPECT_EQ(slept_, Sleeps{8});
    EXPECT_NE(records_.ErrorLog().find("RESTART in [GLOBAL] of the configuration block in the job ignored"),
              std::string::npos);
}

TEST_F(ConfigSectionsTest, BlockWithoutMemoryIsDropped) {
    Use(Write("main.ini", "[GLOBAL]\n"));
    const std::string data = kUel + "[GLOBAL]\nSleep=3\n" + kUel + "PCL";
    std::vector<std::uint8_t> buffer(data.begin(), data.end());
    // Makes the next tracked allocation fail, so it is set right before the call that has to keep
    // the block. The 0 after the call switches this off again.
    test::FailAllocation(1);
    std::uint32_t left = ReadIniFiletoMemory(buffer.data(), static_cast<std::uint32_t>(data.size()),
                                             static_cast<std::uint32_t>(data.size()), 0);
    test::FailAllocation(0);
    EXPECT_EQ(slept_, Sleeps{});
    // Asks only that data remain, not how many bytes, while the empty list of pauses shows that
    // the block was not read.
    EXPECT_GT(left, 0u);
}

}  // namespace qor
