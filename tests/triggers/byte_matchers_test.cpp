/*
 * Checks the matchers that look for trigger items in a job byte by byte, and the stores that
 * collect the word after a hit. The escape skipper is driven directly with a state the caller
 * keeps. Whole items run through SearchTrigger over a list built from a configuration, with
 * progress held in the entities between buffers. The last tests set entity lengths by hand and
 * compare two ways of finding the longest partial match. An InputSession is opened before the
 * lists and settings are touched.
 */
#include "triggers/byte_matchers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/tracked_memory.h"
#include "config/config_fields.h"
#include "config/search_entity.h"
#include "support/input_session.h"
#include "triggers/search_lists.h"
#include "triggers/triggers_fields.h"

namespace qor {
namespace {

const std::string E = "\x1b";

// Feeds the bytes through the escape skipper from state 27; the results in order.
std::string Skip(const std::string& bytes, std::int32_t& state, SearchEntity* record = nullptr) {
    // One digit per byte fed, so a result string lines up with its sequence.
    std::string results;
    for (char c : bytes) results += std::to_string(TestNextESCMoveByteInTrigger(static_cast<std::uint8_t>(c), &state, 1, record));
    return results;
}

TEST(EscapeSkipper, FollowsTheSequencesOfTextPositioningAndFontSelection) {
    test::InputSession session;
    struct Row {
        const char* sequence;  // after the ESC
        const char* results;
        std::int32_t endState;
    };
    // A 1 means the byte is skipped as part of the sequence and a 0 that it breaks the match. The
    // final byte can decide: "(10X" and "(10U" agree up to the last digit. Entering HP-GL/2 ends
    // in 3 and leaving it in 4.
    const Row rows[] = {
        {"&a12.5h-3V", "1111111111", 0},  // cursor position, ends at V
        {"*p100x200Y", "1111111111", 0},
        {"&d0D", "1111", 0},       // underline
        {"&d@", "111", 0},
        {"&t83P", "11111", 0},     // text parsing method
        {"(10X", "1111", 0},       // font by number
        {"(10U", "1110", 0},       // a symbol set is no positioning
        {"*c65E", "11111", 0},
        {"%1B", "113", 0},         // into HP-GL/2
        {"%0A", "114", 0},
        {"&l1O", "1000", 0},       // a page setting breaks, and so do the bytes after it
        {"E", "0", 0},
    };
    for (const Row& r : rows) {
        // 27 is the ESC byte itself, so the rows begin with the byte after it.
        std::int32_t state = 27;
        EXPECT_EQ(Skip(r.sequence, state), r.results) << r.sequence;
        EXPECT_EQ(state, r.endState) << r.sequence;
    }
    std::int32_t state = 27;
    // Skip passes 1 as the third argument; with 0 the percent sign is refused at once.
    EXPECT_EQ(TestNextESCMoveByteInTrigger('%', &state, 0, nullptr), 0) << "percent not allowed";
}

TEST(EscapeSkipper, VerticalMovesBreakInTheYPositionMode) {
    test::InputSession session;
    TriggersParse().TRIGGERWINDOWSYPOSMODE = 1;
    std::int32_t state = 27;
    // The digits before it still give 1; only the final V turns the result to 0, while H further
    // down stays a skipped move.
    EXPECT_EQ(Skip("&a5V", state), "1110");
    state = 27;
    EXPECT_EQ(Skip("*p5y", state), "1110");
    state = 27;
    EXPECT_EQ(Skip("&a5H", state), "1111");
}

TEST(EscapeSkipper, CountsTheDataOfADownload) {
    test::InputSession session;
    SearchEntity e;
    std::int32_t state = 27;
    EXPECT_EQ(Skip("(s123W", state, &e), "111111");
    EXPECT_EQ(e.DataSkipCount, 123);
    state = 27;
    Skip("(s99999999999W", state, &e);
    // The number is beyond 32 bits. Only a positive count is asked for, not an exact limit.
    EXPECT_GT(e.DataSkipCount, 0) << "a count too large saturates";
}

// The trigger items of a configuration run over the job cut into buffers.
class Triggers {
public:
    explicit Triggers(const std::string& ini) {
        // The configuration has to be in place before GetSearchEntities builds the list from it.
        session_.Ini(ini);
        GetSearchEntities();
    }
    // The items found after the job was fed in buffers cut at the positions.
    std::string Found(const std::string& job, std::vector<std::size_t> cuts = {}) {
        // Hits and half-finished matches of the previous job are cleared, so one object can serve
        // many jobs; an item still marked as found would be passed over.
        for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next) {
            e->Found = 0;
            ResetMatchState(e);
        }
        // The end of the job is the last cut, so the tail is fed too. Cuts must ascend and stay
        // within the job: for 10 bytes, {4} feeds 0 to 4 and then 4 to 10. Equal cuts feed an
        // empty buffer.
        cuts.push_back(job.size());
        std::size_t from = 0;
        for (std::size_t to : cuts) {
            // Each part is its own copy and is gone before the next one, so a match across a cut
            // cannot look back into the earlier buffer.
            std::vector<std::uint8_t> part(job.begin() + static_cast<long>(from), job.begin() + static_cast<long>(to));
            SearchTrigger(part.data(), static_cast<std::uint32_t>(part.size()));
            from = to;
        }
        // Each hit is put in front, so the names come out in reverse list order, each followed by
        // a blank.
        std::string found;
        for (SearchEntity* e = TriggerList(); e != nullptr; e = e->Next)
            if (e->Found) found = std::string(e->SearchItem.c_str(), e->SearchItemLen) + " " + found;
        return found;
    }

private:
    test::InputSession session_;
};

TEST(TriggerMatcher, KindsDecideCaseAndEscapeSkipping) {
    // TEXT items are reported in capitals (abc as ABC, n1 as N1), the others as written. Xyz
    // stands under two keys, yet its rows expect the name once.
    Triggers t(
        "[T]\nTRIGGER_TEXT=abc\nTRIGGER_WINDOWS=Xyz\nTRIGGER_BINARY=Qrs\nTRIGGER_TEXT_NEW=n1\n"
        "TRIGGER_WINDOWS_NEW=Xyz\n");
    struct Row {
        std::string job;
        const char* found;
    };
    // In the WINDOWS row the X after the 5 ends the sequence and is skipped with it; the item is
    // made of the X before the ESC and the yz after it.
    const Row rows[] = {
        {"..a" + E + "&a100h200Vbc..", "ABC "},    // TEXT: positioning between letters
        {"..ABC..", "ABC "},
        {"..X" + E + "*p5Xyz..", "Xyz "},            // WINDOWS skips too
        {"..xyz..", ""},                             // but keeps the case
        {"..Q" + E + "&a1Hrs..", ""},                // BINARY does not skip
        {"..Qrs..", "Qrs "},
        {"..a" + E + "&l1Obc..", ""},                // a page setting breaks
        {"..N1..", "N1 "},                           // TEXT_NEW compared byte for byte
        {"..aabc..", "ABC "},                        // a broken start tries the next byte
        {"..a" + E + "%1BIN;LBb\x03" + E + "%0Ac", "ABC "},  // on through an HP-GL/2 label
    };
    for (const Row& r : rows) EXPECT_EQ(t.Found(r.job), r.found) << r.job;
}

TEST(TriggerMatcher, YPositionModeBreaksAtAVerticalMove) {
    Triggers t("[T]\nTRIGGER_TEXT=abc\n");
    const std::string job = "a" + E + "&a1h2Vbc";
    EXPECT_EQ(t.Found(job), "ABC ");
    // The h move still passes, but the 2V that ends the same sequence now breaks the item.
    TriggersParse().TRIGGERWINDOWSYPOSMODE = 1;
    EXPECT_EQ(t.Found(job), "");
}

// Wherever the buffers are cut, an item is found; also where its start
// repeats across the cut ("A" | "AAB").
TEST(TriggerMatcher, AnItemIsFoundWhereverTheBufferBorderFalls) {
    Triggers t("[T]\nTRIGGER_BINARY=AAB\nTRIGGER_TEXT=abab\nTRIGGER_WINDOWS=xyx\n");
    // AAAAB holds AAB only after two failed starts, so a matcher has to fall back by less than it
    // had matched.
    const std::string job = "..AAAAB..aBaBaB" + E + "&a1Hab..xyx" + E + "*p1Xyxz..";
    for (std::size_t cut = 0; cut <= job.size(); ++cut) {
        EXPECT_EQ(t.Found(job, {cut}), "AAB xyx ABAB ") << "cut at " << cut;
        // Starting at cut makes the middle buffer empty once for each cut.
        for (std::size_t second = cut; second <= job.size(); ++second)
            ASSERT_EQ(t.Found(job, {cut, second}), "AAB xyx ABAB ") << cut << " " << second;
    }
    std::vector<std::size_t> everyByte;
    for (std::size_t i = 1; i < job.size(); ++i) everyByte.push_back(i);
    EXPECT_EQ(t.Found(job, everyByte), "AAB xyx ABAB ");
}

TEST(TriggerMatcher, AFoundItemIsNotSearchedAgainAndNothingRunsInPassThrough) {
    Triggers t("[T]\nTRIGGER_BINARY=ab\n");
    std::vector<std::uint8_t> job = {'a', 'b'};
    SearchTrigger(job.data(), 2);
    ASSERT_EQ(TriggerList()->Found, 1);
    // A lone 'a' would raise MatchedLen to 1 if the item were still searched.
    job = {'a'};
    SearchTrigger(job.data(), 1);
    EXPECT_EQ(TriggerList()->MatchedLen, 0u) << "a found item is passed over";
    // Cleared by hand so that only the pass-through mode can keep the next search from finding it.
    TriggerList()->Found = 0;
    DataMode() = kDataModePassThrough;
    job = {'a', 'b'};
    SearchTrigger(job.data(), 2);
    EXPECT_EQ(TriggerList()->Found, 0);
    // Back to normal, so the last search finds nothing because of its zero length alone.
    DataMode() = kDataModeNormal;
    SearchTrigger(job.data(), 0);
    EXPECT_EQ(TriggerList()->Found, 0);
}

// A pending word store collecting the word after a hit.
struct Store {
    SearchEntity* e = GetEmptyTriggerBuffer();
    std::uint32_t active = 1;
    explicit Store(std::uint8_t kind, std::uint32_t blankLimit = 0, std::uint32_t maxLen = 255) {
        e->Kind = kind;
        e->SearchItem = "#W#";
        e->SearchItemLen = 3;
        e->BlankLimit = blankLimit;
        e->MaxWordLen = maxLen;
        e->ParentKind = kKindText;
    }
    ~Store() {
        // The string is released through the entity, so this must come before the entity is
        // destroyed.
        free_totalparsedstr(e);
        ts_destroy(e);
    }
    std::string Feed(const std::string& bytes) {
        for (char c : bytes) {
            // The store turns into a variable once its word is complete; later bytes are not
            // offered to it.
            if (e->Kind == kKindVariable) break;
            // While a sequence is open its bytes go to the skipper, so they do not end up in the
            // word.
            if (e->EscState > 0) WindowsSkipBytesMode(e, &active, static_cast<std::uint8_t>(c));
            else SearchAWord(e, &active, static_cast<std::uint8_t>(c), 0);
        }
        return e->Kind == kKindVariable ? std::string(e->StoredWord, e->ValueLen) : "(open)";
    }
};

TEST(WordStore, TheWordEndsAtABlankAControlByteOrItsLength) {
    test::InputSession session;
    struct Row {
        std::uint8_t kind;
        std::uint32_t blankLimit, maxLen;
        std::string bytes;
        const char* word;
    };
    // Blanks before a word do not end it. With a blank limit of 3, the blank after two characters
    // is kept and the one after five ends the word.
    const Row rows[] = {
        {kKindNextWordInt, 0, 255, " 0042 ", "42"},
        {kKindNextWordInt, 0, 255, "-17x ", "-17"},  // written signed
        {kKindNextWordText, 3, 255, "ab cd ef", "ab cd"},
        {kKindNextWordText, 0, 4, "abcdefg", "abcd"},
        {kKindNextWordText, 0, 255, "  word\r", "word"},
        {kKindNextWordText, 0, 255, "ab" + E + "&a5Hcd ", "abcd"},  // a sequence inside is skipped
        {kKindNextWordText, 0, 255, "ab", "(open)"},
    };
    for (const Row& r : rows) {
        Store s(r.kind, r.blankLimit, r.maxLen);
        EXPECT_EQ(s.Feed(r.bytes), r.word) << r.bytes;
        if (s.e->Kind == kKindVariable) {
            EXPECT_EQ(s.active, 0u);
            EXPECT_EQ(s.e->FromOutside, 1) << "a word of the job is outside input";
        }
    }
}

TEST(WordStore, AnEscapeEndsTheWordOfABinaryItem) {
    test::InputSession session;
    Store s(kKindNextWordText);
    // The same bytes give "abcd" under a text parent in the rows above.
    s.e->ParentKind = kKindBinary;
    EXPECT_EQ(s.Feed("ab" + E + "&a5Hcd "), "ab");
}

TEST(LongestPartialMatch, IsTheLargestSearchLenRaisedOnATieAnd9999WithAPendingStore) {
    test::InputSession session;
    EraseTriggersSearches(1, -1, nullptr);
    SearchEntity* a = GetEmptyTriggerBuffer();
    SearchEntity* b = GetEmptyTriggerBuffer();
    a->SearchLen = 3;
    a->MatchedLen = 2;
    b->SearchLen = 3;
    b->MatchedLen = 3;
    a->Next = b;
    SearchList() = a;
    std::uint32_t largest = 0;
    // Both lengths are 3, so the tie gives 4, which neither item has. With b at 1, the 3 of a
    // stands alone.
    EXPECT_EQ(GetActMaxFoundLen(&largest), 4u);
    EXPECT_EQ(largest, 3u);
    b->SearchLen = 1;
    EXPECT_EQ(GetActMaxFoundLen(&largest), 3u);
    b->Kind = kKindNextWordText;
    EXPECT_EQ(GetActMaxFoundLen(&largest), 9999u);
}

// The early way out gives the answer of the full walk, ties and order
// included, over lists of every small shape.
TEST(LongestPartialMatch, TheShortCutAgreesWithTheFullWalk) {
    test::InputSession session;
    EraseTriggersSearches(1, -1, nullptr);
    SearchEntity* r[4];
    for (auto& e : r) e = GetEmptyTriggerBuffer();
    for (int i = 0; i < 3; ++i) r[i]->Next = r[i + 1];
    SearchList() = r[0];
    // Four base-4 digits, one per entity, and a last bit for the pending store make 512 shapes.
    for (int shape = 0; shape < 4 * 4 * 4 * 4 * 2; ++shape) {
        int v = shape;
        for (auto& e : r) {
            e->SearchLen = static_cast<std::uint32_t>(v % 4);
            // Digits 0 to 3 give search and matched lengths of 0/0, 1/0, 2/2 and 3/2. Shape 27 has
            // the digits 3, 2, 1, 0 from r[0] on and no pending store.
            e->MatchedLen = e->SearchLen > 0 ? e->SearchLen - static_cast<std::uint32_t>(v % 2) : 0;
            v /= 4;
        }
        r[3]->Kind = v % 2 ? kKindNextWordText : kKindBinary;
        for (auto& e : r) {
            std::uint32_t largest = 0;
            // Lengths here stop at 3, so with a pending store the 9999 equals none of them and the
            // answer is false for every entity.
            const bool full = GetActMaxFoundLen(&largest) == e->SearchLen;
            EXPECT_EQ(IsLongestPartialMatch(e, false), full) << shape;
            EXPECT_EQ(IsLongestPartialMatch(e, true), full && e->MatchedLen == largest) << shape;
        }
    }
}

}  // namespace
}  // namespace qor
