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

TEST(PclLexer, ValueRunLengthAgreesWithTheValueCharacters) {
    // Every byte at every place of runs shorter and longer than 16 bytes, and
    // every length of the view.
    for (int b = 0; b < 256; ++b) {
        for (std::uint32_t at = 0; at < 40; ++at) {
            std::uint8_t bytes[40];
            for (std::uint32_t k = 0; k < sizeof bytes; ++k) bytes[k] = static_cast<std::uint8_t>("0123456789 +-.,"[k % 15]);
            bytes[at] = static_cast<std::uint8_t>(b);
            for (std::uint32_t n = 0; n <= sizeof bytes; ++n) {
                std::uint32_t expected = 0;
                while (expected < n && kEscValueChars(bytes[expected])) ++expected;
                ASSERT_EQ(EscValueRunLength(bytes, n), expected) << "byte " << b << " at " << at << " of " << n;
            }
        }
    }
}

}  // namespace
}  // namespace qor
