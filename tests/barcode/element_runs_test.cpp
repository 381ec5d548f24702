// Runs of one element in a module string, against a count one byte at a time,
// and the widths of elements by their bytes.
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

TEST(ElementWidths, DigitsZeroToThreeAndNothingForAnyOtherByte) {
    const float widths[4] = {0.25f, 0.5f, -0.75f, 1.5f};
    const ElementWidths look(widths);
    for (int b = 0; b < 256; ++b) {
        const char e = static_cast<char>(b);
        const float expected = b >= '0' && b <= '3' ? widths[b - '0'] : 0.0f;
        EXPECT_EQ(look[e], expected) << "byte " << b;
    }
}

}  // namespace
}  // namespace qor::test
