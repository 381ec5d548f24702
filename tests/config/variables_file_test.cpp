#include <sys/stat.h>

#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "base/file_lock.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "config/variables.h"
#include "support/key_test_support.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

std::string Get(const char* name) {
    char out[255];
    return GetVariable(name, out, sizeof out);
}

// The value by its length, zero bytes included.
std::string Bytes(const char* name) {
    for (const SearchEntity* e = ConfigCommands().SearchList; e != nullptr; e = e->Next)
        if (e->SearchItem == name && e->Kind == kKindVariable) return std::string(e->StoredWord, e->ValueLen);
    return "<undefined>";
}

void SetBytes(const char* name, const std::string& value) {
    ASSERT_NE(AddChangeVariable(0, name, value.data(), kKindVariable, static_cast<std::uint32_t>(value.size())), nullptr);
}

void EraseAll() { EraseTriggersSearches(1, -1, nullptr); }

}  // namespace

TEST(VariablesFile, ReadsLinesOfEveryEndAndSkipsComments) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    test::WriteFile(dir.file("vars.txt"),
                    "#A#=1\r\n"
                    "#B#=x\\x0Ay=z\r\n"
                    "@#AT#=no\r\n"
                    ";#SEMI#=no\n"
                    "no equals sign\n"
                    "  \t#C#=  three\t#D#=4\r"
                    "#E#=\n"
                    "#low#=\\x0a\\x41\n"
                    "#LAST#=end");
    ReadVariablesOfVariableFile(dir.file("vars.txt").c_str(), "UTF-8");
    EXPECT_EQ(Get("#A#"), "1");
    EXPECT_EQ(Bytes("#B#"), "x\ny=z");
    EXPECT_EQ(Get("#AT#"), "");
    EXPECT_EQ(Get("#SEMI#"), "");
    EXPECT_EQ(Get("#C#"), "  three");  // a tab ends the line
    EXPECT_EQ(Get("#D#"), "4");
    EXPECT_EQ(Bytes("#E#"), "");
    EXPECT_EQ(Bytes("#low#"), "\\x0aA");  // lower-case digits are no escape
    EXPECT_EQ(Get("#LAST#"), "end");
    ASSERT_NE(ConfigCommands().SearchList, nullptr);
    EXPECT_EQ(ConfigCommands().SearchList->WrapValue, 1);
}

TEST(VariablesFile, MissingFileIsLogged) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    AddChangeVariable(0, "#D#", dir.path().c_str(), kKindVariable, 0);
    ReadVariablesOfVariableFile("#D#/none.txt", nullptr);
    EXPECT_NE(records.Log().find(dir.file("none.txt") + " ERROR 2 Opening the file"), std::string::npos);
}

TEST(VariablesFile, RoundTripKeepsEveryByte) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    const std::string values[] = {
        std::string("C:\\x41\\temp"),           // a backslash before text that looks like an escape
        std::string("zero\0inside", 11),        // zero bytes
        std::string("\0", 1),
        std::string("line\r\nend\ttab\x1f"),    // line ends and control bytes
        std::string("\\\\x5C"),
        std::string("a=b;c"),
        std::string(254, '\\'),                 // escaping makes the line long
    };
    int i = 0;
    for (const std::string& v : values) {
        const std::string name = "#V" + std::to_string(i++) + "#";
        SetBytes(name.c_str(), v);
    }
    ConfigCommands().VARIABLES_STORE = "store.txt";
    StoreVariablesToFile(0);

    const std::string file = test::ReadFile(dir.file("store.txt"));
    EXPECT_NE(file.find("#V0#=C:\\x5Cx41\\x5Ctemp\n"), std::string::npos) << file;
    EXPECT_NE(file.find("#V1#=zero\\x00inside\n"), std::string::npos) << file;
    EXPECT_NE(file.find("#V3#=line\\x0D\\x0Aend\\x09tab\\x1F\n"), std::string::npos) << file;
    struct stat st{};
    ASSERT_EQ(::stat(dir.file("store.txt").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    EraseAll();
    ReadVariablesOfVariableFile(dir.file("store.txt").c_str(), "");
    i = 0;
    for (const std::string& v : values) {
        const std::string name = "#V" + std::to_string(i++) + "#";
        EXPECT_EQ(Bytes(name.c_str()), v) << name;
    }
}

TEST(VariablesFile, ListedNamesOnlyAndReplacedWhole) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    test::WriteFile(dir.file("keep.txt"), "old content that is longer than the new one\n");
    AddChangeVariable(0, "#A#", "1", kKindVariable, 0);
    AddChangeVariable(0, "#B#", "2", kKindVariable, 0);
    AddChangeVariable(0, "#EMPTY#", "", kKindVariable, 0);
    AddChangeVariable(0, "#NAME#", "keep", kKindVariable, 0);
    ConfigCommands().VARIABLES_STORE = (dir.path() + "/#NAME#.txt;#b#;#EMPTY#;#UNDEF#;#A#").c_str();
    StoreVariablesToFile(0);
    // Names as listed, in list order; empty and undefined ones left out.
    EXPECT_EQ(test::ReadFile(dir.file("keep.txt")), "#b#=2\n#A#=1\n");
    // No temporary file is left beside it; the lock between jobs stays.
    for (const std::string& entry : test::ListDir(dir.path()))
        EXPECT_TRUE(entry == "keep.txt" || entry == "keep.txt.lock" || entry == "log_file.txt") << entry;

    // A directory that does not exist: nothing written, the old file kept.
    ConfigCommands().VARIABLES_STORE = "nodir/x.txt";
    StoreVariablesToFile(0);
    EXPECT_FALSE(test::FileExists(dir.file("nodir")));
}

TEST(VariablesFile, AFileReadAndStoredAgainIsLockedOnlyForTheReadAndTheStore) {
    // A job that waits for its input or output holds no other job up. With
    // no other job in between, the file is what the store writes without a
    // read: the job's variables, in its order.
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    test::WriteFile(dir.file("vars.txt"), "#A#=1\n#B#=2\n");
    test::WriteFile(dir.file("table.txt"), "#T#=x\n");
    ConfigCommands().VARIABLES_STORE = "vars.txt";
    ReadVariablesOfVariableFile(dir.file("table.txt").c_str(), "");
    ReadVariablesOfVariableFile((dir.path() + "/./vars.txt").c_str(), "");
    EXPECT_FALSE(SharedFileLocked(dir.file("vars.txt")));
    EXPECT_TRUE(test::FileExists(dir.file("vars.txt.lock")));
    EXPECT_FALSE(test::FileExists(dir.file("table.txt.lock")));  // a file only read is not locked
    AddChangeIntVariable("#B#", 3);
    AddChangeVariable(0, "#N#", "new", kKindVariable, 0);
    DeleteVariable("#T#");
    StoreVariablesToFile(0);
    EXPECT_FALSE(SharedFileLocked(dir.file("vars.txt")));
    EXPECT_EQ(test::ReadFile(dir.file("vars.txt")), "#N#=new\n#B#=3\n#A#=1\n");
    ConfigCommands().VARIABLES_STORE = "vars.txt;#A#;#N#;#T#";
    StoreVariablesToFile(0);
    EXPECT_EQ(test::ReadFile(dir.file("vars.txt")), "#A#=1\n#N#=new\n");
}

TEST(VariablesFile, TheStoreKeepsWhatAnotherJobChangedSinceTheRead) {
    // Another job changes the file between this job's read and its store:
    // a variable this job did not change takes the other job's value (or
    // stays out when the other job removed it), one this job changed or
    // removed keeps this job's change, one the other job added stays.
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    const std::string vars = dir.file("vars.txt");
    test::WriteFile(vars, "#A#=1\n#B#=2\n#C#=3\n#D#=4\n");
    ConfigCommands().VARIABLES_STORE = "vars.txt";
    ReadVariablesOfVariableFile(vars.c_str(), "");
    AddChangeVariable(0, "#A#", "10", kKindVariable, 0);
    DeleteVariable("#D#");
    test::WriteFile(vars, "#a#=1\n#B#=20\n#D#=40\n#E#=5\n");
    StoreVariablesToFile(0);
    EXPECT_EQ(test::ReadFile(vars), "#B#=20\n#A#=10\n#E#=5\n");
    // A second store goes over the file as it then stands again.
    test::WriteFile(vars, "#B#=21\n#A#=10\n#E#=6\n");
    StoreVariablesToFile(0);
    EXPECT_EQ(test::ReadFile(vars), "#B#=21\n#A#=10\n#E#=6\n");
    EXPECT_EQ(Get("#B#"), "2");  // the job's own values stay its own
}

TEST(VariablesFile, ACounterOfTheStoredFileCountsOnTheFileAtOnce) {
    // Every job's number is its own: the count is read from the file, changed
    // and written back under the lock, and the job goes on with it; the store
    // leaves the counter as the file has it.
    test::KeyReading k;
    const std::string vars = k.Dir().file("vars.txt");
    test::WriteFile(vars, "#C#=5\n#X#=x\n");
    k.Ini("[GLOBAL]\nVARIABLE_FILE=" + vars + "\nVARIABLES_STORE=" + vars +
          ";#X#;#C#\nCOUNTER=#C#\nCOUNTER=#M#\n[HIT]\nCOUNTER=#C#;+10\n");
    k.Read({"GLOBAL"});
    EXPECT_EQ(test::KeyReading::Variable("#C#"), "6");
    EXPECT_EQ(test::KeyReading::Variable("#M#"), "1");
    EXPECT_EQ(test::ReadFile(vars), "#C#=6\n#X#=x\n");  // a counter the store leaves out counts in memory
    test::WriteFile(vars, "#C#=9\n#X#=y\n");             // two jobs more meanwhile
    CheckSectionForCounterAndIncrease("HIT", Command_FileName.c_str());
    EXPECT_EQ(test::KeyReading::Variable("#C#"), "19");
    EXPECT_EQ(test::ReadFile(vars), "#C#=19\n#X#=y\n");
    test::WriteFile(vars, "#C#=30\n#X#=y\n");
    CheckSectionForCounterAndDecrease("HIT", Command_FileName.c_str());
    EXPECT_EQ(test::KeyReading::Variable("#C#"), "20");
    test::WriteFile(vars, "#X#=z\n#C#=21\n");
    StoreVariablesToFile(0);
    EXPECT_EQ(test::ReadFile(vars), "#X#=z\n#C#=21\n");
    EXPECT_EQ(test::KeyReading::Variable("#C#"), "20");
}

TEST(VariablesFile, AFileNotMadeYetIsCountedOnOnceMade) {
    // The first jobs of a new file all find none: each counts on the file
    // the first of them makes, so none takes another's number.
    test::KeyReading k;
    const std::string vars = k.Dir().file("vars.txt");
    k.Ini("[GLOBAL]\nVARIABLE_FILE=" + vars + "\nVARIABLES_STORE=" + vars + "\nCOUNTER=#C#\n[HIT]\nCOUNTER=#C#\n");
    k.Read({"GLOBAL"});
    EXPECT_NE(k.Log().find(vars + " ERROR 2 Opening the file"), std::string::npos);
    EXPECT_EQ(test::ReadFile(vars), "#C#=1\n");
    test::WriteFile(vars, "#C#=4\n");
    CheckSectionForCounterAndIncrease("HIT", Command_FileName.c_str());
    EXPECT_EQ(test::KeyReading::Variable("#C#"), "5");
    EXPECT_EQ(test::ReadFile(vars), "#C#=5\n");
}

TEST(VariablesFile, AllVariablesInListOrderOfKindFive) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    AddChangeVariable(0, "#A#", "1", kKindVariable, 0);
    AddChangeVariable(0, "#S#", "six", 6, 0);
    AddChangeVariable(0, "#B#", "2", kKindVariable, 0);
    ConfigCommands().VARIABLES_STORE = "all.txt";
    StoreVariablesToFile(0);
    EXPECT_EQ(test::ReadFile(dir.file("all.txt")), "#B#=2\n#A#=1\n");
}

TEST(VariablesFile, EmptyStoreWritesNothing) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    AddChangeVariable(0, "#A#", "1", kKindVariable, 0);
    StoreVariablesToFile(0);
    EXPECT_EQ(test::ListDir(dir.path()), std::vector<std::string>{});
}

TEST(VariablesFile, OutsideValuesCannotLeaveTheDirectory) {
    StateRecords records;
    const auto& dir = records.UseWorkingDirectory();
    AddChangeVariableMarked(0, "#DOC#", "../escaped", kKindVariable, 0, true);
    AddChangeVariable(0, "#A#", "1", kKindVariable, 0);
    ConfigCommands().VARIABLES_STORE = "#DOC#.txt;#A#";
    StoreVariablesToFile(0);
    EXPECT_TRUE(test::FileExists(dir.file("__escaped.txt")));
}

TEST(VariablesFile, ListingsToLogAndRefeed) {
    StateRecords records;
    records.UseWorkingDirectory();
    AddChangeVariable(0, "#A#", "1", kKindVariable, 0);
    AddChangeVariable(0, "#B#", "x\ny", kKindVariable, 0);
    AddChangeVariable(0, "#S#", "six", 6, 0);
    BaseCommands().LogMode = 100;
    StoreVariablesToFile(1);
    const std::string log = records.Log();
    EXPECT_NE(log.find(">>>>>>>>>>>>>>>>>>>"), std::string::npos);
    EXPECT_NE(log.find("#B#=x\\x0Ay  Type:5"), std::string::npos) << log;
    EXPECT_EQ(log.find("six"), std::string::npos);
    EXPECT_NE(log.find("<<<<<<<<<<<<<<<<<<<"), std::string::npos);

    // A line longer than 254 characters is logged as its first 235 and a mark.
    AddChangeVariable(0, "#L#", std::string(250, 'l').c_str(), kKindVariable, 0);
    StoreVariablesToFile(1);
    EXPECT_NE(records.Log().find("#L#=" + std::string(231, 'l') + "...too long"), std::string::npos);
    EXPECT_EQ(records.Log().find("#L#=" + std::string(232, 'l')), std::string::npos);
    DeleteVariable("#L#");

    // A secret's value stays out of the log.
    AddChangeVariable(0, "#MY_PASSWORD#", "hunter2", kKindVariable, 0);
    StoreVariablesToFile(1);
    EXPECT_EQ(records.Log().find("hunter2"), std::string::npos);
    EXPECT_NE(records.Log().find("#MY_PASSWORD#=****  Type:5"), std::string::npos);
    DeleteVariable("#MY_PASSWORD#");

    StoreVariablesToFile(2);
    std::string fed;
    for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next) {
        EXPECT_EQ(d->Kind, 1);
        fed += std::string(reinterpret_cast<const char*>(d->Data), d->HeapLen) + "|";
    }
    EXPECT_EQ(fed, "\r\n#B#=x\ny|\r\n#A#=1|");
}

}  // namespace qor
