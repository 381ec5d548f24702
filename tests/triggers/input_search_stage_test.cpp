#include "triggers/input_search_stage.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "config/config_sections.h"
#include "io/io_fields.h"
#include "road/input_road.h"
#include "support/input_session.h"
#include "support/search_output.h"
#include "triggers/search_lists.h"

namespace qor {
namespace {

// The search stage of the road pulled as the readers pull it
// (GetNextDataFromInput) with the rooms given, then with a block's room: what
// it delivers. A pull too small for what the search waits
// for delivers nothing yet; the next, with a block's room, goes on. queued
// and givenBack wait in the stage's output before the first pull.
std::string PullSearched(const std::string& ini, const std::string& job, const std::vector<std::uint32_t>& rooms,
                         std::uint32_t logMode, const std::string& queued, const std::string& givenBack) {
    test::InputSession session;
    session.Ini(ini);
    ReadKeysFromINIFile("GLOBAL", 0);
    GetSearchEntities();
    session.Input(job);
    test::QueueInSearchStage(queued);
    test::GiveBackToSearchStage(givenBack);
    BaseCommands().LogMode = logMode;
    std::string out;
    std::size_t next = 0;
    for (int guard = 0; guard < 100000; ++guard) {
        const std::uint32_t room = next < rooms.size() ? rooms[next++] : 4096;
        std::vector<std::uint8_t> buffer(room + 1, 0xEE);
        const std::int32_t got = GetNextDataFromInput(buffer.data(), room);
        const std::size_t n = got > 0 ? static_cast<std::size_t>(got) : 0;
        EXPECT_EQ(buffer[room], 0xEE) << "written beyond the room";
        const bool waiting =
            test::SearchStageHoldsBytes() && room < 511;
        if (n == 0 && !waiting) break;
        out.append(reinterpret_cast<const char*>(buffer.data()), n);
    }
    return out;
}

struct SplitCase {
    const char* name;
    const char* keys;
    std::string job;
    std::string expected;
    // What waits in the stage's output in front of the job.
    std::string queued = {};
    std::string givenBack = {};
};

// Every case delivered by the search stage whole, in rooms of a few bytes
// and split in two at every place, with the log on (the general passes) and
// off (blocks taken straight from the read-ahead): the same bytes each time.
TEST(InputSearchStage, DeliversTheSameWhereverItsInputIsSplit) {
    std::string longJob;
    for (int i = 0; i < 40; ++i) longJob += "line AB " + std::to_string(i) + "\n";
    std::string longExpected = longJob;
    for (std::size_t at; (at = longExpected.find("AB")) != std::string::npos;) longExpected.replace(at, 2, "<x>");
    const SplitCase cases[] = {
        {"replace", "SEARCH_BINARY=AB\nREPLACE_BINARY=<x>", "xAByAB.AB", "x<x>y<x>.<x>"},
        {"replace on many lines", "SEARCH_BINARY=AB\nREPLACE_BINARY=<x>", longJob, longExpected},
        {"insert", "SEARCH_BINARY=AB\nINSERT_BINARY=<", "xAB.AB", "x<AB.<AB"},
        {"erase", "SEARCH_BINARY=ABC\nERASE_BINARY=ON", "ABxABCyABCAB", "ABxyAB"},
        {"open match at the end: held, then given up", "SEARCH_BINARY=ABC\nREPLACE_BINARY=#", "xyzAB", "xyzAB"},
        // The queue comes first, then the bytes given back, then the input;
        // what was given back is searched with the input behind it, a match
        // running from one into the other included.
        {"a replacement queued and bytes given back in front", "SEARCH_BINARY=AB\nREPLACE_BINARY=<x>", "Bx.AB",
         "<q>rr<x>r<x>x.<x>", "<q>", "rrABrA"},
    };
    for (const SplitCase& c : cases) {
        const std::string ini = std::string("[GLOBAL]\n[S]\n") + c.keys + "\n";
        const std::size_t size = c.queued.size() + c.givenBack.size() + c.job.size();
        std::vector<std::vector<std::uint32_t>> splits{{}, std::vector<std::uint32_t>(size, 4)};
        for (std::uint32_t at = 1; at < size && at < 600; ++at) splits.push_back({at});
        for (const std::uint32_t logMode : {0u, 101u}) {
            for (const auto& rooms : splits) {
                EXPECT_EQ(PullSearched(ini, c.job, rooms, logMode, c.queued, c.givenBack), c.expected)
                    << c.name << ": log " << logMode << ", " << rooms.size() << " rooms, first "
                    << (rooms.empty() ? 4096 : rooms[0]);
            }
        }
    }
}

// Bytes a reader behind the stage gives back come next with what the stage
// holds, ahead of new input: behind the replacement queue (Unread), or, read
// before the searches queued it, ahead of the queue, which then stands in
// front of the older rest (UnreadAheadOfQueue). A giving the memory ceiling
// refuses keeps nothing and leaves the queue where it stands.
TEST(InputSearchStage, BytesGivenBackStandBehindTheQueueOrAheadOfIt) {
    const struct {
        const char* name;
        bool aheadOfQueue;
        std::string queued, rest, given;
        bool refused;  // the memory ceiling refuses the giving
        std::string expected;
    } cases[] = {
        {"behind the queue", false, "<q>", "old", "new", false, "<q>newoldjob"},
        {"ahead of the queue", true, "<q>", "old", "new", false, "new<q>oldjob"},
        {"ahead, no queue", true, "", "old", "new", false, "newoldjob"},
        {"ahead, nothing given: the queue stays", true, "<q>", "old", "", false, "<q>oldjob"},
        {"refused", false, "<q>", "", "new", true, "<q>job"},
        {"refused ahead", true, "<q>", "", "new", true, "<q>job"},
    };
    for (const auto& c : cases) {
        test::InputSession session;
        session.Ini("[GLOBAL]\n");
        ReadKeysFromINIFile("GLOBAL", 0);
        GetSearchEntities();
        session.Input("job");
        test::QueueInSearchStage(c.queued);
        test::GiveBackToSearchStage(c.rest);
        const std::uint32_t ceilingBefore = BaseParse().QOR_MAX_HEAP;
        if (c.refused) BaseParse().QOR_MAX_HEAP = 1;
        const std::span<const std::uint8_t> given(reinterpret_cast<const std::uint8_t*>(c.given.data()),
                                                  c.given.size());
        InputSearchStage& search = JobInputRoad().search;
        EXPECT_EQ(c.aheadOfQueue ? search.UnreadAheadOfQueue(given) : search.Unread(given), !c.refused) << c.name;
        BaseParse().QOR_MAX_HEAP = ceilingBefore;
        const bool queueMoved = c.aheadOfQueue && !c.refused && !c.given.empty();
        EXPECT_EQ(test::SearchQueueText(), queueMoved ? "" : c.queued) << c.name;
        std::string out;
        std::uint8_t buffer[4096];
        for (std::int32_t n; (n = GetNextDataFromInput(buffer, sizeof buffer)) > 0;)
            out.append(reinterpret_cast<const char*>(buffer), static_cast<std::size_t>(n));
        EXPECT_EQ(out, c.expected) << c.name;
    }
}

}  // namespace
}  // namespace qor
