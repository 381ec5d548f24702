/*
 * Pins the clock to a fixed local time, has AddVariableDates derive the date variables from it,
 * and reads them back by name through Get. The clock has to be set before AddVariableDates runs,
 * and the variables added before they are looked up. Expected names are single-byte text, so
 * letters beyond ASCII appear as hex escapes.
 */
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "base/platform.h"
#include "config/variables.h"
#include "support/fixed_clock.h"
#include "support/state_fixture.h"

namespace qor {

using test::LocalTime;
using test::StateRecords;

namespace {

// The result is copied into a std::string before the local buffer goes out of scope, so callers
// can keep and compare it.
std::string Get(const char* name) {
    char out[255];
    return GetVariable(name, out, sizeof out);
}

}  // namespace

TEST(DateVariables, AllVariablesOfAWednesdayInJuly) {
    StateRecords records;
    // Day, month, hour, minute and second are all below 10, which exposes zero padding: #DATENUM#
    // gives 1.7.2026, but #DATEDDMMYYYY# gives 01072026.
    SetClock([] { return LocalTime(2026, 7, 1, 9, 5, 3); });
    AddVariableDates();
    struct Case { const char* name; const char* value; } cases[] = {
        {"#WEEKDAY#", "Wednesday"},
        {"#WEEKDAY_D#", "Mittwoch"},
        {"#WEEKDAY_SP#", "Mi\xE9rcoles"},
        {"#WEEKDAY_IT#", "Mercoledi"},
        {"#WEEKDAY_PL#", "\xA6roda"},  // ISO 8859-2 capital S acute
        {"#MONTH#", "July"},
        {"#MONTH_D#", "Juli"},
        {"#MONTH_SP#", "Julio"},
        {"#MONTH_IT#", "Luglio"},
        {"#MONTH_PL#", "Lipca"},
        {"#DATENUM#", "1.7.2026"},
        {"#DATENUM_US#", "07/01/2026"},
        {"#DATEDDMMYYYY#", "01072026"},
        {"#DATEMMDDYYYY#", "07012026"},
        {"#YEARNUM#", "2026"},
        {"#MONTHNUM#", "07"},
        {"#DATESERIAL#", "20260701090503"},
        {"#DATETEXT#", "1 July 2026"},
        {"#DATETEXT_PL#", "1 Lipca 2026"},
        {"#DATETEXT_SP#", "1 Julio 2026"},
        {"#DATETEXT_IT#", "1 Luglio 2026"},
        {"#DATETEXT_D#", "1 Juli 2026"},
        {"#ACTTIME#", "09:05:03"},
        {"#TODAYNUM#", "01"},
    };
    for (const auto& c : cases) EXPECT_EQ(Get(c.name), c.value) << c.name;
}

TEST(DateVariables, NamesWithLettersBeyondAscii) {
    // Some literals are split because a hex escape takes in every hex digit that follows: unsplit,
    // \xE1 would swallow the "bad" of "bado".
    struct Case { int month, day; const char* name; const char* value; const char* why; } cases[] = {
        {10, 3, "#WEEKDAY_SP#", "S\xE1" "bado", "Saturday, ISO 8859-1"},
        {10, 3, "#WEEKDAY_PL#", "Sobota", ""},
        {10, 3, "#MONTH_PL#", "Pa\xBC" "dziernika", "ISO 8859-2 small z acute"},
        {9, 5, "#MONTH_PL#", "Wrze\xB6nia", "ISO 8859-2 small s acute"},
        {3, 7, "#MONTH_D#", "M\xE4rz", "ISO 8859-1 a umlaut"},
        {10, 2, "#WEEKDAY_PL#", "Pi\xB1tek", "Friday, ISO 8859-2 a ogonek"},
    };
    for (const auto& c : cases) {
        StateRecords records;
        SetClock([&] { return LocalTime(2026, c.month, c.day, 12, 0, 0); });
        AddVariableDates();
        EXPECT_EQ(Get(c.name), c.value) << c.name << " " << c.why;
    }
}

TEST(DateVariables, NothingUnderModuleEmulation) {
    StateRecords records;
    SetClock([] { return LocalTime(2026, 7, 1, 9, 5, 3); });
    // With "0" here AddVariableDates leaves #WEEKDAY# empty; with "-1" it fills it. The "0" half
    // comes first, as a weekday added earlier could still be found.
    AddChangeVariable(0, "!DIMM_EMULATION!", "0", 5, 0);
    AddVariableDates();
    EXPECT_EQ(Get("#WEEKDAY#"), "");
    AddChangeVariable(0, "!DIMM_EMULATION!", "-1", 5, 0);
    AddVariableDates();
    EXPECT_EQ(Get("#WEEKDAY#"), "Wednesday");
}

}  // namespace qor
