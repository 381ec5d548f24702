/*
 * Runs VariableSearchHeap over chains of small buffers with a stage that replaces one letter, and
 * compares the joined result with a plain string replacement. Chain builds the input, the stage
 * hands each replacement over through its queue and its rest buffer, and ChainText joins what
 * comes back. The search takes over the chain it is given, so the tests free only the chain it
 * returns.
 */
#include "io/variable_search_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "io/io_hooks.h"
#include "io/search_stage_output.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

DataBuffer* Chain(const std::vector<std::string>& parts) {
    DataBuffer* head = nullptr;
    DataBuffer** link = &head;
    for (const std::string& p : parts) {
        // The extra byte keeps the request above zero for an empty part; HeapLen is then set to
        // the text's length, so the spare byte does not count as data.
        DataBuffer* d = GetNewDataBuffer(static_cast<std::uint32_t>(p.size() + 1));
        std::memcpy(d->Data, p.data(), p.size());
        d->HeapLen = static_cast<std::uint32_t>(p.size());
        *link = d;
        link = &d->Next;
    }
    return head;
}

std::string ChainText(const DataBuffer* chain) {
    std::string s;
    for (; chain != nullptr; chain = chain->Next) s.append(reinterpret_cast<const char*>(chain->Data), chain->HeapLen);
    return s;
}

// A stage whose search replaces the first "X" by a replacement the way the
// search actions do: the bytes in front stay, the replacement is queued, the
// bytes behind the hit go to the front of the rest buffer to be looked at
// again.
class Replacing final : public SearchStageOutput {
public:
    explicit Replacing(std::string replacement) : replacement_(std::move(replacement)) {}
    std::uint32_t SearchFileBuffer(std::uint8_t* bytes, std::uint32_t length) override {
        const void* hit = std::memchr(bytes, 'X', length);
        if (hit == nullptr) return length;
        const auto at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - bytes);
        std::memcpy(Queue(), replacement_.data(), replacement_.size());
        SetQueueLength(static_cast<std::uint32_t>(replacement_.size()));
        PutInFrontOfRest(bytes + at + 1, length - at - 1);
        // The return value is how many bytes stay in front of the hit: "abXcd" queues the
        // replacement, puts "cd" in front of the rest and returns 2.
        return at;
    }

protected:
    std::size_t Produce(std::span<std::uint8_t>) override { return 0; }

private:
    std::string replacement_;
};

std::string ReplaceAll(std::string s, const std::string& by) {
    // The search goes on behind the inserted text, so a replacement that holds an X itself does
    // not loop.
    for (std::size_t at = s.find('X'); at != std::string::npos; at = s.find('X', at + by.size())) s.replace(at, 1, by);
    return s;
}

}  // namespace

TEST(VariableSearchHeap, SplicesInsertionsInOrder) {
    StateRecords records;
    struct Case { std::vector<std::string> parts; const char* why; } cases[] = {
        {{"abXcd", "eXf"}, "hits in two buffers"},
        {{"no hits", "here"}, "unchanged"},
        {{"aXb", std::string(9000, 'z') + "X" + std::string(100, 'y'), "tail"}, "a follower split to fill"},
        {{"X", "X", "X"}, "hits at every front"},
        {{"", "Xa"}, "an empty buffer"},
    };
    for (const Case& c : cases) {
        std::string whole;
        for (const std::string& p : c.parts) whole += p;
        Replacing stage("YY");
        DataBuffer* chain = VariableSearchHeap(Chain(c.parts), stage);
        EXPECT_EQ(ChainText(chain), ReplaceAll(whole, "YY")) << c.why;
        // Buffers left without bytes, by a hit or from the start, must not remain in the chain.
        for (const DataBuffer* d = chain; d != nullptr; d = d->Next) EXPECT_GT(d->HeapLen, 0u) << c.why;
        EXPECT_EQ(stage.Rest().data(), nullptr);
        FreeDataBufferChain(chain);
    }
}

// The text looks the same before and after, so the point is that the call returns: the replacement
// is queued and not searched again, only the bytes behind the hit are.
TEST(VariableSearchHeap, ReplacementHoldingItsSearchItemEnds) {
    StateRecords records;
    Replacing stage("X");
    DataBuffer* chain = VariableSearchHeap(Chain({"X"}), stage);
    EXPECT_EQ(ChainText(chain), "X");
    FreeDataBufferChain(chain);
}

TEST(VariableSearchHeap, WithoutSearchItemsTheChainPasses) {
    StateRecords records;
    DataBuffer* chain = SearchFileChain(Chain({"abc", "def"}));
    EXPECT_EQ(ChainText(chain), "abcdef");
    FreeDataBufferChain(chain);
}

}  // namespace qor
