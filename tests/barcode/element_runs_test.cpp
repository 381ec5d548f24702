// Runs of one element in a module string, against a count one byte at a time.
#include "barcode/element_runs.h"

#include <gtest/gtest.h>

#include <string>

namespace qor::test {
namespace {

std::size_t CountedRun(std::string_view s, std::size_t i, char e) {
    std::size_t k = 1;
    while (i + k < s.size() && s[i + k] == e) ++k;
    return k;
}

TEST(ElementRuns, EveryPlaceOfEveryString) {
    // Runs shorter and longer than the eight bytes looked at together, runs
    // ending the string, a run of another element, and other bytes.
    const std::string strings[] = {
        "1", "10", "1110100011", std::string(8, '1'), std::string(9, '1'), std::string(17, '0') + "1",
        "1" + std::string(23, '1') + "0" + std::string(30, '1'), "101 0110 10\x01" "1\xff" "11", "000000001111111100000000",
    };
    for (const std::string& s : strings)
        for (std::size_t i = 0; i < s.size(); ++i)
            for (const char e : {'0', '1'}) EXPECT_EQ(RunFrom(s, i, e), CountedRun(s, i, e)) << s << " at " << i;
}

}  // namespace
}  // namespace qor::test
