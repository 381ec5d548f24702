// The shared rules of escape sequences: what a set of sequences answers for
// the other reading of a key it holds.
#include "io/pcl_lexer.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

TEST(PclLexer, ASetOfSequencesAnswersByKeyOrByTheReadingItNames) {
    // ESC ) s # W (a font header) and ESC % k # S share a key.
    const std::uint32_t key = EscapeKey(')', 's', 'W');
    ASSERT_EQ(EscapeKey('%', 'k', 'S'), key);
    EXPECT_TRUE(kPclDataSequences.HoldsKey(key));  // the scans compare keys only
    EXPECT_TRUE(kPclDataSequences.Holds(key, 'W'));
    EXPECT_TRUE(kPclDataSequences.Holds(key, 'w'));
    EXPECT_FALSE(kPclDataSequences.Holds(key, 'S'));  // the dispatch reads the letter too
    EXPECT_FALSE(kPclDataSequences.HoldsKey(EscapeKey('*', 'b', 'Y')));
    for (const EscSequence& s : kPclDataSequences.sequences()) {
        EXPECT_TRUE(kPclDataSequences.Holds(s.key(), static_cast<std::uint8_t>(s.final))) << s.group << s.parameter;
    }
}

}  // namespace
}  // namespace qor
