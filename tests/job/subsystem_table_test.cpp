#include "job/subsystem_table.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace qor {

namespace {

std::vector<std::string> g_calls;

void InitA() { g_calls.push_back("init A"); }
void InitB() { g_calls.push_back("init B"); }
void ExitA() { g_calls.push_back("exit A"); }
void ExitB() { g_calls.push_back("exit B"); }
void ExitC() { g_calls.push_back("exit C"); }
void ExitD() { g_calls.push_back("exit D"); }
bool On() { return true; }
bool Off() { return false; }
void KeysA(const char* section) { g_calls.push_back(std::string("keys A ") + section); }
void KeysB(const char* section) { g_calls.push_back(std::string("keys B ") + section); }

constexpr KeyReader kKeysA[] = {{KeyPlace::kEpson, &KeysA}, {KeyPlace::kScaling, &KeysA}};
constexpr KeyReader kKeysB[] = {{KeyPlace::kPhilips, &KeysB}};

// The real table comes back for the tests that follow.
class SubsystemWalks : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        RegisterSubsystemTable(rows_);
    }
    void TearDown() override { RegisterSubsystemTable(Subsystems()); }

    const SubsystemRow rows_[4] = {
        {"A", &InitA, &ExitA, ExitMoment::kWithCommandLanguage, nullptr, nullptr, kKeysA},
        {"B", &InitB, &ExitB, ExitMoment::kBeforeCommandLanguage, nullptr, nullptr, kKeysB},
        {"C", nullptr, &ExitC, ExitMoment::kEndWhenSwitchedOn, &Off, nullptr, {}},
        {"D", nullptr, &ExitD, ExitMoment::kEndWhenSwitchedOn, &On, nullptr, {}},
    };
};

}  // namespace

TEST_F(SubsystemWalks, EachWalkKeepsItsOwnOrder) {
    RunSubsystemInits();
    RunSubsystemExits(ExitMoment::kBeforeCommandLanguage);
    RunSubsystemExits(ExitMoment::kWithCommandLanguage);
    RunSubsystemExits(ExitMoment::kEndWhenSwitchedOn);  // C is switched off
    ReadKeysAtPlace(KeyPlace::kPhilips, "S");
    ReadKeysAtPlace(KeyPlace::kEpson, "S");
    ReadKeysAtPlace(KeyPlace::kPpds, "S");  // nobody's
    EXPECT_EQ(g_calls, (std::vector<std::string>{"init A", "init B", "exit B", "exit A", "exit D", "keys B S",
                                                 "keys A S"}));
}

// A place read by no subsystem would silently drop its keys; one read twice
// would apply them twice.
TEST(SubsystemTable, EveryPlaceOfASectionIsReadByExactlyOneSubsystem) {
    std::vector<int> readers(static_cast<std::size_t>(KeyPlace::kOverwriteInOutFile) + 1, 0);
    for (const SubsystemRow& row : Subsystems())
        for (const KeyReader& reader : row.keys) ++readers.at(static_cast<std::size_t>(reader.place));
    for (std::size_t place = 0; place < readers.size(); ++place)
        EXPECT_EQ(readers[place], 1) << "place " << place;
}

TEST(SubsystemTable, EveryEmulationHasItsInitExitAndKeys) {
    int emulations = 0;
    for (const SubsystemRow& row : Subsystems()) {
        if (row.Init == nullptr) continue;
        ++emulations;
        EXPECT_NE(row.Exit, nullptr) << row.name;
        EXPECT_NE(row.exitMoment, ExitMoment::kNone) << row.name;
        EXPECT_EQ(row.exitMoment == ExitMoment::kEndWhenSwitchedOn, row.SwitchedOn != nullptr) << row.name;
        EXPECT_EQ(row.keys.size(), 1u) << row.name;
    }
    EXPECT_EQ(emulations, 7);
}

}  // namespace qor
