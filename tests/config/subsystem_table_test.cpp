#include "config/subsystem_table.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

namespace qor {
namespace {

std::vector<std::string> g_read;

void First(const char* section) { g_read.push_back(std::string("first ") + section); }
void Second(const char* section) { g_read.push_back(std::string("second ") + section); }
void Third(const char* section) { g_read.push_back(std::string("third ") + section); }

constexpr KeyReader kRowOne[] = {
    {KeyPlace::kScaling, &First}, {KeyPlace::kEpson, &Third}, {KeyPlace::kScaling, &Second}};
constexpr KeyReader kRowTwo[] = {{KeyPlace::kScaling, &Third}};

// The readers of a place are those of every row, in table order, and a table
// registered again brings its own readers in place of the last one's.
TEST(KeyReadersAtAPlace, RunInTableOrderAndFollowTheRegisteredTable) {
    const std::span<const SubsystemRow> real = RegisteredSubsystemRows();
    const SubsystemRow rows[] = {
        {"one", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, kRowOne},
        {"two", nullptr, nullptr, ExitMoment::kNone, nullptr, nullptr, nullptr, nullptr, kRowTwo},
    };
    g_read.clear();
    RegisterSubsystemTable(rows);
    ReadKeysAtPlace(KeyPlace::kScaling, "S");
    ReadKeysAtPlace(KeyPlace::kEpson, "E");
    ReadKeysAtPlace(KeyPlace::kPpds, "P");  // nobody's
    EXPECT_EQ(g_read, (std::vector<std::string>{"first S", "second S", "third S", "third E"}));

    g_read.clear();
    RegisterSubsystemTable(std::span<const SubsystemRow>(rows + 1, 1));
    ReadKeysAtPlace(KeyPlace::kScaling, "S");
    ReadKeysAtPlace(KeyPlace::kEpson, "E");
    EXPECT_EQ(g_read, (std::vector<std::string>{"third S"}));
    RegisterSubsystemTable(real);
}

}  // namespace
}  // namespace qor
