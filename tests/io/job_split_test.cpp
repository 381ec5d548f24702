// The byte mode's look for the end of a plain run: the wide and the narrow
// vectors against the rule taken one byte at a time.
#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "io/input_reader_parts.h"

namespace qor {
namespace {

constexpr std::uint8_t kEsc = 0x1B;

struct RunEnd {
    std::uint32_t at = 0;
    bool passedEscape = false;
};

// The rule itself: the first ESC that may start a UEL, or an echo request
// while escapes do not pass; an ESC too near the end to tell ends the run.
RunEnd ByteByByte(const std::vector<std::uint8_t>& b, bool escapesPass) {
    RunEnd r;
    const auto most = static_cast<std::uint32_t>(b.size());
    for (std::uint32_t i = 0; i < most; ++i) {
        if (b[i] != kEsc) continue;
        const bool uel = i + 1 >= most || b[i + 1] == '%' || b[i + 1] == kEsc;
        const bool echo = !uel && !escapesPass && b[i + 1] == '*' &&
                          (i + 2 >= most || b[i + 2] == 's' || b[i + 2] == kEsc);
        if (uel || echo) {
            r.at = i;
            return r;
        }
        r.passedEscape = true;
    }
    r.at = most;
    return r;
}

RunEnd Look(const std::vector<std::uint8_t>& b, bool escapesPass, bool wide) {
    // The bytes stand alone on the heap: a look past their end is a fault
    // the sanitizer reports.
    RunEnd r;
    r.at = PlainRunEnd(b.data(), static_cast<std::uint32_t>(b.size()), escapesPass, r.passedEscape, wide);
    return r;
}

void ExpectBothLooksFollowTheRule(const std::vector<std::uint8_t>& b, const std::string& what) {
    for (const bool escapesPass : {false, true}) {
        const RunEnd want = ByteByByte(b, escapesPass);
        for (const bool wide : {false, true}) {
            const RunEnd got = Look(b, escapesPass, wide);
            EXPECT_EQ(got.at, want.at) << what << " escapesPass " << escapesPass << " wide " << wide;
            EXPECT_EQ(got.passedEscape, want.passedEscape)
                << what << " escapesPass " << escapesPass << " wide " << wide;
        }
    }
}

// Each ending (and a plain ESC that ends nothing) at every place of runs
// shorter and longer than the widest step, with and without ESCs before it,
// up to the last bytes, where the end cannot be told.
TEST(JobSplit, PlainRunEndsAtEveryPlace) {
    const std::vector<std::string> endings = {"\x1b%", "\x1b\x1b", "\x1b*s", "\x1b*\x1b", "\x1b*b", "\x1b&", "\x1b"};
    for (const std::uint32_t length : {3u, 17u, 33u, 65u, 66u, 67u, 130u, 200u}) {
        for (const std::string& ending : endings) {
            for (std::uint32_t at = 0; at < length; ++at) {
                for (const bool escapeBefore : {false, true}) {
                    std::vector<std::uint8_t> b(length, 'x');
                    if (escapeBefore && at > 2) {
                        b[at / 2] = kEsc;
                        b[at / 2 + 1] = 'E';
                    }
                    for (std::size_t k = 0; k < ending.size() && at + k < length; ++k)
                        b[at + k] = static_cast<std::uint8_t>(ending[k]);
                    ExpectBothLooksFollowTheRule(b, "length " + std::to_string(length) + " at " + std::to_string(at));
                }
            }
        }
    }
}

// Bytes drawn from those that matter, so that ESCs, their followers and the
// steps' edges meet in every way.
TEST(JobSplit, PlainRunEndFollowsTheRuleOnDrawnBytes) {
    std::mt19937 draw(20261215);
    const std::uint8_t alphabet[] = {kEsc, kEsc, '%', '*', 's', 'b', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x', 'x'};
    for (int round = 0; round < 4000; ++round) {
        std::vector<std::uint8_t> b(draw() % 300);
        // Sparse ESCs in most rounds: the wide steps then pass whole.
        const std::uint32_t plain = round % 4 == 0 ? 4 : 14;
        for (std::uint8_t& c : b) c = draw() % 16 < plain ? 'x' : alphabet[draw() % sizeof alphabet];
        ExpectBothLooksFollowTheRule(b, "round " + std::to_string(round));
        if (HasFailure()) return;
    }
}

}  // namespace
}  // namespace qor
