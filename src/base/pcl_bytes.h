// The two bytes of PCL that every floor meets: the escape character that
// begins each sequence, and the universal exit of a job (UEL), which ends a
// job and its language. The configuration finds a block in a job by its UEL,
// the input splits jobs at it, the filter and the writers write both.
#pragma once

#include <string_view>

namespace qor {

inline constexpr char kEsc = '\x1b';
inline constexpr std::string_view kUel = "\x1b%-12345X";
// What follows ESC in a UEL.
inline constexpr std::string_view kUelTail = kUel.substr(1);

}  // namespace qor
