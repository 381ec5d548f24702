// Fixed local times for tests that print the clock.
#pragma once

#include <ctime>

#include "base/platform.h"

namespace qor::test {

// The given local time (month 1 to 12) and milliseconds.
inline WallTime LocalTime(int year, int month, int day, int hour, int minute, int second, unsigned milliseconds = 0) {
    std::tm tm{};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return WallTime{std::mktime(&tm), milliseconds};
}

// 1 July 2026, 09:05:03.
inline WallTime July1st() { return LocalTime(2026, 7, 1, 9, 5, 3); }

}  // namespace qor::test
