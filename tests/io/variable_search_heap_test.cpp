#include "io/variable_search_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "config/variables.h"
#include "io/io_fields.h"
#include "support/search_output.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

DataBuffer* Chain(const std::vector<std::string>& parts) {
    DataBuffer* head = nullptr;
    DataBuffer** link = &head;
    for (const std::string& p : parts) {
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

// A search that replaces the first "X" by a replacement the way the search
// actions do: the bytes in front stay, the replacement is queued, the bytes
// behind the hit go to the front of the rest buffer to be looked at again.
ChainSearch Replacing(const std::string& replacement) {
    return [replacement](std::uint8_t* bytes, std::uint32_t length) -> std::uint32_t {
        const void* hit = std::memchr(bytes, 'X', length);
        if (hit == nullptr) return length;
        const auto at = static_cast<std::uint32_t>(static_cast<const std::uint8_t*>(hit) - bytes);
        test::QueueInSearchStage(replacement);
        SearchOutput().PutInFrontOfRest(bytes + at + 1, length - at - 1);
        return at;
    };
}

std::string ReplaceAll(std::string s, const std::string& by) {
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
        DataBuffer* chain = VariableSearchHeapWith(Chain(c.parts), Replacing("YY"));
        EXPECT_EQ(ChainText(chain), ReplaceAll(whole, "YY")) << c.why;
        for (const DataBuffer* d = chain; d != nullptr; d = d->Next) EXPECT_GT(d->HeapLen, 0u) << c.why;
        EXPECT_EQ(SearchOutput().Rest().data(), nullptr);
        FreeDataBufferChain(chain);
    }
}

TEST(VariableSearchHeap, ReplacementHoldingItsSearchItemEnds) {
    StateRecords records;
    DataBuffer* chain = VariableSearchHeapWith(Chain({"X"}), Replacing("X"));
    EXPECT_EQ(ChainText(chain), "X");
    FreeDataBufferChain(chain);
}

TEST(VariableSearchHeap, WithoutSearchItemsTheChainPasses) {
    StateRecords records;
    DataBuffer* chain = VariableSearchHeap(Chain({"abc", "def"}));
    EXPECT_EQ(ChainText(chain), "abcdef");
    FreeDataBufferChain(chain);
}

}  // namespace qor
