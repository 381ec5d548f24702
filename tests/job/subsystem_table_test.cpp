#include "job/subsystem_table.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iterator>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "base/tracked_memory.h"
#include "emulations/emulation_readers.h"
#include "job/state_records.h"
#include "prescribe/kyo.h"
#include "prescribe/kyo_internal.h"
#include "support/state_fixture.h"

namespace qor {

namespace {

std::vector<std::string> g_calls;
bool g_aOn = true;

void InitA() { g_calls.push_back("init A"); }
void InitB() { g_calls.push_back("init B"); }
void ExitA() { g_calls.push_back("exit A"); }
void ExitB() { g_calls.push_back("exit B"); }
void ExitC() { g_calls.push_back("exit C"); }
void ExitD() { g_calls.push_back("exit D"); }
bool AOn() { return g_aOn; }
bool On() { return true; }
bool Off() { return false; }
void KeysA(const char* section) { g_calls.push_back(std::string("keys A ") + section); }
void KeysB(const char* section) { g_calls.push_back(std::string("keys B ") + section); }

// Each reader appends its letter behind the data it is given.
std::uint32_t Append(char letter, std::uint8_t* buffer, std::uint32_t capacity, std::uint32_t length) {
    g_calls.push_back(std::string("read ") + letter + " " + std::to_string(length));
    if (length < capacity) buffer[length++] = static_cast<std::uint8_t>(letter);
    return length;
}
std::uint32_t ReadA(EmulationSource*, std::uint8_t* b, std::uint32_t c, std::uint32_t n) { return Append('a', b, c, n); }
std::uint32_t ReadB(EmulationSource*, std::uint8_t* b, std::uint32_t c, std::uint32_t n) { return Append('b', b, c, n); }
std::uint32_t ReadD(EmulationSource*, std::uint8_t* b, std::uint32_t c, std::uint32_t n) { return Append('d', b, c, n); }
std::size_t StartA(std::span<char, kBlockStartSize> mark) {
    if (!g_aOn) return 0;
    std::memcpy(mark.data(), "<<A>>", 5);
    return 5;
}

constexpr KeyReader kKeysA[] = {{KeyPlace::kEpson, &KeysA}, {KeyPlace::kScaling, &KeysA}};
constexpr KeyReader kKeysB[] = {{KeyPlace::kPhilips, &KeysB}};
constexpr KeyReader kKeysC[] = {{KeyPlace::kScaling, &KeysB}, {KeyPlace::kEpson, &KeysB}};

// The real table comes back for the tests that follow.
class SubsystemWalks : public ::testing::Test {
protected:
    void SetUp() override {
        g_calls.clear();
        g_aOn = true;
        RegisterSubsystemTable(rows_);
    }
    void TearDown() override { RegisterSubsystemTable(Subsystems()); }

    const SubsystemRow rows_[4] = {
        {"A", &InitA, &ExitA, ExitMoment::kWithCommandLanguage, &AOn, nullptr, &ReadA, &StartA, kKeysA},
        {"B", &InitB, &ExitB, ExitMoment::kBeforeCommandLanguage, &On, nullptr, &ReadB, nullptr, kKeysB},
        {"C", nullptr, &ExitC, ExitMoment::kEndWhenSwitchedOn, &Off, nullptr, &ReadA, nullptr, {}},
        {"D", nullptr, &ExitD, ExitMoment::kEndWhenSwitchedOn, &On, nullptr, &ReadD, nullptr, {}},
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

// The readers of a place run in the table's order, whatever the order of the
// places within a row, and a table registered again is read as it is now.
TEST_F(SubsystemWalks, KeyReadersRunInTableOrderAndFollowARegistration) {
    const SubsystemRow rows[2] = {
        {"A", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, kKeysA},
        {"C", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, kKeysC},
    };
    RegisterSubsystemTable(rows);
    ReadKeysAtPlace(KeyPlace::kScaling, "S");
    ReadKeysAtPlace(KeyPlace::kEpson, "T");
    RegisterSubsystemTable(std::span<const SubsystemRow>(rows + 1, 1));
    ReadKeysAtPlace(KeyPlace::kEpson, "U");
    ReadKeysAtPlace(KeyPlace::kPhilips, "V");  // nobody's now
    EXPECT_EQ(g_calls, (std::vector<std::string>{"keys A S", "keys B S", "keys A T", "keys B T", "keys B U"}));
}

// A table of more readers than the sorted ones have room for is walked row by
// row, its readers still in their order.
TEST_F(SubsystemWalks, ATableOfVeryManyKeyReadersIsWalked) {
    std::vector<KeyReader> many(130, KeyReader{KeyPlace::kVgl, &KeysA});
    many[64] = {KeyPlace::kPgl, &KeysB};
    const SubsystemRow rows[1] = {
        {"many", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, many},
    };
    RegisterSubsystemTable(rows);
    ReadKeysAtPlace(KeyPlace::kPgl, "P");
    ReadKeysAtPlace(KeyPlace::kVgl, "V");
    std::vector<std::string> expected{"keys B P"};
    expected.insert(expected.end(), 129, "keys A V");
    EXPECT_EQ(g_calls, expected);
}

// Each reader that is on gets what the one before it left; the first gets an
// empty buffer.
TEST_F(SubsystemWalks, TheReadersThatAreOnChainInTableOrder) {
    std::uint8_t buffer[8] = {};
    std::uint32_t length = 99;
    EXPECT_TRUE(RunEmulationReaders(buffer, sizeof buffer, length));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buffer), length), "abd");  // C is off
    EXPECT_EQ(g_calls, (std::vector<std::string>{"read a 0", "read b 1", "read d 2"}));
}

TEST_F(SubsystemWalks, WithNoReaderOnTheRawReaderIsLeftToFillTheBuffer) {
    const SubsystemRow off[] = {
        {"C", nullptr, nullptr, ExitMoment::kNone, &Off, nullptr, &ReadA, nullptr, {}},
        {"keys only", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, kKeysB},
    };
    RegisterSubsystemTable(off);
    std::uint8_t buffer[8] = {};
    std::uint32_t length = 99;
    EXPECT_FALSE(RunEmulationReaders(buffer, sizeof buffer, length));
    EXPECT_EQ(length, 0u);
    EXPECT_TRUE(g_calls.empty());
}

TEST_F(SubsystemWalks, ABlockStartCountsWhileItsEmulationIsOn) {
    EXPECT_TRUE(HoldsEmulationBlockStart("text <<A>> text"));
    EXPECT_FALSE(HoldsEmulationBlockStart("text <<A> text"));
    EXPECT_FALSE(HoldsEmulationBlockStart(""));
    g_aOn = false;
    EXPECT_FALSE(HoldsEmulationBlockStart("text <<A>> text"));
}

// "Exactly one reader on" holds for every number of rows and every place of
// the readers that are on, past the rows that are asked one by one too.
bool g_switch[12] = {};
template <int I>
bool SwitchOf() {
    return g_switch[I];
}
std::uint32_t ReadNothing(EmulationSource*, std::uint8_t*, std::uint32_t, std::uint32_t) { return 0; }

TEST(SubsystemTable, SingleReaderOnCountsEveryRow) {
    const SubsystemRow rows[12] = {
        {"0", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<0>, nullptr, &ReadNothing, nullptr, {}},
        {"1", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<1>, nullptr, &ReadNothing, nullptr, {}},
        {"2", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<2>, nullptr, &ReadNothing, nullptr, {}},
        {"3", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<3>, nullptr, &ReadNothing, nullptr, {}},
        {"4", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<4>, nullptr, &ReadNothing, nullptr, {}},
        {"5", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<5>, nullptr, &ReadNothing, nullptr, {}},
        {"6", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<6>, nullptr, &ReadNothing, nullptr, {}},
        {"7", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<7>, nullptr, &ReadNothing, nullptr, {}},
        {"8", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<8>, nullptr, &ReadNothing, nullptr, {}},
        {"9", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<9>, nullptr, &ReadNothing, nullptr, {}},
        {"keys only", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, kKeysB},
        {"11", nullptr, nullptr, ExitMoment::kNone, &SwitchOf<11>, nullptr, &ReadNothing, nullptr, {}},
    };
    for (std::size_t count = 0; count <= std::size(rows); ++count) {
        RegisterSubsystemTable(std::span<const SubsystemRow>(rows, count));
        // Every pair of places, a place twice meaning one reader on; none on.
        for (std::size_t a = 0; a <= std::size(rows); ++a) {
            for (std::size_t b = a; b <= std::size(rows); ++b) {
                std::fill(std::begin(g_switch), std::end(g_switch), false);
                if (a < std::size(rows)) g_switch[a] = true;
                if (b < std::size(rows)) g_switch[b] = true;
                int on = 0;
                for (std::size_t i = 0; i < count; ++i)
                    if (rows[i].SwitchedOn != nullptr && rows[i].SwitchedOn()) ++on;
                EXPECT_EQ(SingleEmulationReaderOn(), on == 1) << count << " rows, on: " << a << " and " << b;
            }
        }
    }
    RegisterSubsystemTable(Subsystems());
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

namespace {

// The emulations with the switch each one has in the parse record.
struct EmulationSwitch {
    const char* name;
    std::uint8_t ParseStructRec::*field;
};
const EmulationSwitch kSwitches[] = {
    {"Epson ESC/P", &ParseStructRec::EPSONEMULATION},
    {"Philips", &ParseStructRec::PHILIPSEMULATION},
    {"Printronix VGL", &ParseStructRec::PRINTRONIXEMULATION_VGL},
    {"Printronix PGL", &ParseStructRec::PRINTRONIXEMULATION_PGL},
    {"IBM PPDS", &ParseStructRec::PPDS_ENABLE},
    {"PRESCRIBE", &ParseStructRec::PRESCRIBE},
    {"COBRA box", &ParseStructRec::COBRABOX_EMULATION},
};

bool IsEmulation(const SubsystemRow& row) { return row.GetNext != nullptr; }

std::vector<std::string> Names(const std::vector<const SubsystemRow*>& rows) {
    std::vector<std::string> names;
    for (const SubsystemRow* row : rows) names.emplace_back(row->name);
    return names;
}

// The rows a walk in table order visits.
template <typename Pred>
std::vector<std::string> InTableOrder(Pred pred) {
    std::vector<const SubsystemRow*> rows;
    for (const SubsystemRow& row : Subsystems())
        if (pred(row)) rows.push_back(&row);
    return Names(rows);
}

}  // namespace

TEST(SubsystemTable, EveryEmulationHasEveryColumn) {
    int emulations = 0;
    for (const SubsystemRow& row : Subsystems()) {
        const bool emulation = IsEmulation(row);
        emulations += emulation ? 1 : 0;
        EXPECT_EQ(row.Init != nullptr, emulation) << row.name;
        EXPECT_EQ(row.Exit != nullptr, emulation) << row.name;
        EXPECT_EQ(row.exitMoment != ExitMoment::kNone, emulation) << row.name;
        EXPECT_EQ(row.SwitchedOn != nullptr, emulation) << row.name;
        EXPECT_EQ(row.SwitchOff != nullptr, emulation) << row.name;
        if (emulation) {
            EXPECT_EQ(row.keys.size(), 1u) << row.name;
            // Its rest is the emulation stage's slot of its reader's place.
            ASSERT_NE(row.member, nullptr) << row.name;
            EXPECT_EQ(row.member->slot, emulations - 1) << row.name;
        }
        // Only PRESCRIBE has blocks of its own inside PCL data.
        EXPECT_EQ(row.BlockStart != nullptr, std::string_view(row.name) == "PRESCRIBE") << row.name;
    }
    EXPECT_EQ(emulations, 7);
    EXPECT_EQ(kEmulationSlots, 7u);
}

// The orders of the walks over the emulations, each as the program has to
// keep it: the Init chain and the chain of data readers alike, the keys with
// Philips ahead of Epson, the Exit operations by their moment.
TEST(SubsystemTable, TheWalksVisitTheEmulationsInTheirOwnOrders) {
    const std::vector<std::string> chain = {"Epson ESC/P", "Philips", "Printronix VGL", "Printronix PGL",
                                            "IBM PPDS",    "PRESCRIBE", "COBRA box"};
    EXPECT_EQ(InTableOrder([](const SubsystemRow& r) { return r.Init != nullptr; }), chain);
    EXPECT_EQ(InTableOrder([](const SubsystemRow& r) { return r.GetNext != nullptr; }), chain);

    std::vector<const SubsystemRow*> byKey;
    for (const SubsystemRow& row : Subsystems())
        if (IsEmulation(row)) byKey.push_back(&row);
    std::stable_sort(byKey.begin(), byKey.end(),
                     [](const SubsystemRow* a, const SubsystemRow* b) { return a->keys[0].place < b->keys[0].place; });
    EXPECT_EQ(Names(byKey), (std::vector<std::string>{"Philips", "Epson ESC/P", "Printronix VGL", "Printronix PGL",
                                                       "IBM PPDS", "PRESCRIBE", "COBRA box"}));

    const auto atMoment = [](ExitMoment m) {
        return InTableOrder([m](const SubsystemRow& r) { return r.Exit != nullptr && r.exitMoment == m; });
    };
    EXPECT_EQ(atMoment(ExitMoment::kBeforeCommandLanguage), std::vector<std::string>{"PRESCRIBE"});
    EXPECT_EQ(atMoment(ExitMoment::kWithCommandLanguage),
              (std::vector<std::string>{"Epson ESC/P", "Philips", "Printronix VGL", "Printronix PGL"}));
    EXPECT_EQ(atMoment(ExitMoment::kEndWhenSwitchedOn), (std::vector<std::string>{"IBM PPDS", "COBRA box"}));
}

// Each row's switch is its own emulation's field: read by the chain and the
// tear-down, cleared by its switch-off and by TurnOffAllEmulations.
TEST(SubsystemTable, EachEmulationReadsAndClearsItsOwnSwitch) {
    test::StateRecords records;
    for (const EmulationSwitch& s : kSwitches) {
        const auto row = std::find_if(Subsystems().begin(), Subsystems().end(),
                                      [&](const SubsystemRow& r) { return std::string_view(r.name) == s.name; });
        ASSERT_NE(row, Subsystems().end()) << s.name;
        for (const EmulationSwitch& other : kSwitches) ParseStruct->*other.field = 0;
        EXPECT_FALSE(row->SwitchedOn()) << s.name;
        ParseStruct->*s.field = 1;
        EXPECT_TRUE(row->SwitchedOn()) << s.name;
        for (const SubsystemRow& r : Subsystems()) {
            if (&r != &*row && IsEmulation(r)) {
                EXPECT_FALSE(r.SwitchedOn()) << r.name << " with " << s.name;
            }
        }
        row->SwitchOff();
        EXPECT_EQ(ParseStruct->*s.field, 0) << s.name;
    }
    for (const EmulationSwitch& s : kSwitches) ParseStruct->*s.field = 1;
    TurnOffAllEmulations();
    for (const EmulationSwitch& s : kSwitches) EXPECT_EQ(ParseStruct->*s.field, 0) << s.name;
}

// PRESCRIBE's blocks start with its command character between two '!', and
// only while it is on.
TEST(SubsystemTable, PrescribeBlocksStartWithItsCommandCharacter) {
    test::StateRecords records;
    ASSERT_TRUE(KyoStateMade());
    Kyo().cCommandChar = 'Q';
    EXPECT_FALSE(HoldsEmulationBlockStart("PCL !Q! block"));
    ParseStruct->PRESCRIBE = 1;
    EXPECT_TRUE(HoldsEmulationBlockStart("PCL !Q! block"));
    EXPECT_FALSE(HoldsEmulationBlockStart("PCL !R! block"));
}

// PRESCRIBE's state lives for one conversion: the release after the last Exit
// frees it and what it holds, and it stops weighing on the heap; the next Init
// makes it again on its defaults. Until then the emulation is absent.
TEST(SubsystemTable, TheReleaseFreesPrescribesStateForTheConversion) {
    test::StateRecords records;
    ASSERT_TRUE(KyoStateMade());
    ParseStruct->PRESCRIBE = 1;
    Kyo().cCommandChar = 'Q';
    KyoUnread("unread");
    const std::uint64_t heap = TotalNeededHeap;
    const std::uint64_t rest = MemberUnread(kPrescribeSlot).Counted();
    ASSERT_GT(rest, 0u);
    RunSubsystemReleases();
    EXPECT_FALSE(KyoStateMade());
    EXPECT_EQ(MemberUnread(kPrescribeSlot).Data(), nullptr);
    EXPECT_EQ(TotalNeededHeap, heap - rest - sizeof(KYO)) << "the rest buffer and the state are given back";
    EXPECT_FALSE(HoldsEmulationBlockStart("PCL !R! block"));
    RunSubsystemInits();
    ASSERT_TRUE(KyoStateMade());
    EXPECT_EQ(Kyo().cCommandChar, 'R');
    EXPECT_TRUE(HoldsEmulationBlockStart("PCL !R! block"));
}

}  // namespace qor
