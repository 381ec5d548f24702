#include "base/tracked_memory.h"
#include "support/failing_allocation.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace qor {

class TrackedMemory : public ::testing::Test {
protected:
    void SetUp() override { start_ = TotalNeededHeap; }
    void TearDown() override {
        test::FailAllocation(0);
        EXPECT_EQ(TotalNeededHeap, start_);
    }
    std::uint64_t start_ = 0;
};

TEST_F(TrackedMemory, TotalFollowsLiveBlocks) {
    EXPECT_EQ(ts_malloc(0), nullptr);
    EXPECT_EQ(TotalNeededHeap, start_);
    void* a = ts_malloc(100);
    void* b = ts_malloc(50);
    EXPECT_EQ(TotalNeededHeap, start_ + 150);
    ts_free(a);
    EXPECT_EQ(TotalNeededHeap, start_ + 50);
    ts_free(nullptr);
    ts_free(b);
}

TEST_F(TrackedMemory, ReallocKeepsContentAndAdjustsTotal) {
    EXPECT_EQ(ts_realloc(nullptr, 10), nullptr);
    auto* p = static_cast<char*>(ts_malloc(8));
    std::memcpy(p, "abcdefg", 8);
    p = static_cast<char*>(ts_realloc(p, 4000));
    ASSERT_NE(p, nullptr);
    EXPECT_STREQ(p, "abcdefg");
    EXPECT_EQ(TotalNeededHeap, start_ + 4000);
    EXPECT_EQ(ts_blocksize(p), 4000u);
    ts_free(p);
}

TEST_F(TrackedMemory, BlocksAreAlignedForAnyType) {
    for (std::uint64_t size : {1u, 3u, 17u, 1000u}) {
        void* p = ts_malloc(size);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u) << size;
        ts_free(p);
    }
}

TEST_F(TrackedMemory, NthAllocationFailsAndLeavesOldBlockValid) {
    test::FailAllocation(2);
    void* a = ts_malloc(10);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ts_realloc(a, 20), nullptr);  // the second request fails
    EXPECT_EQ(ts_blocksize(a), 10u);
    EXPECT_EQ(TotalNeededHeap, start_ + 10);
    void* b = ts_malloc(10);  // later ones succeed again
    EXPECT_NE(b, nullptr);
    ts_free(a);
    ts_free(b);
}

// Grouped blocks fill several slabs: each keeps its own bytes and size, is
// aligned, and they may be freed in any order or moved by a resize.
TEST_F(TrackedMemory, GroupedBlocksBehaveLikeBlocksOfTheirOwn) {
    std::vector<unsigned char*> blocks;
    std::uint64_t total = 0;
    for (int i = 0; i < 1500; ++i) {  // about 6 MB: over several slabs
        const std::uint64_t size = 4096 + 4 + static_cast<std::uint64_t>(i % 7);
        auto* p = static_cast<unsigned char*>(ts_malloc_grouped(size));
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % alignof(std::max_align_t), 0u);
        std::memset(p, i & 0xFF, size);
        blocks.push_back(p);
        total += size;
    }
    EXPECT_EQ(TotalNeededHeap, start_ + total);
    for (std::size_t i = 0; i < blocks.size(); ++i) {
        EXPECT_EQ(ts_blocksize(blocks[i]), 4096u + 4 + i % 7);
        EXPECT_EQ(blocks[i][0], i & 0xFF);
        EXPECT_EQ(blocks[i][4099], i & 0xFF);
    }
    // Every other block first, then a resize moves one out, then the rest.
    for (std::size_t i = 0; i < blocks.size(); i += 2) ts_free(blocks[i]);
    auto* moved = static_cast<unsigned char*>(ts_realloc(blocks[1], 10000));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved[4099], 1);
    EXPECT_EQ(ts_blocksize(moved), 10000u);
    ts_free(moved);
    for (std::size_t i = 3; i < blocks.size(); i += 2) ts_free(blocks[i]);
    EXPECT_EQ(ts_malloc_grouped(0), nullptr);
    // A block larger than a slab is one of its own; failures are injected alike.
    void* large = ts_malloc_grouped(std::uint64_t{3} << 20);
    ASSERT_NE(large, nullptr);
    ts_free(large);
    test::FailAllocation(1);
    EXPECT_EQ(ts_malloc_grouped(100), nullptr);
}

// A block freed right after it was made gives its room back, so that reading
// blocks and emptying them into the one before does not use up slabs.
TEST_F(TrackedMemory, TheNewestGroupedBlockGivesItsRoomBackWhenFreed) {
    void* kept = ts_malloc_grouped(4100);
    void* first = ts_malloc_grouped(4100);
    ts_free(first);
    for (int i = 0; i < 2000; ++i) {  // more than a slab holds
        void* again = ts_malloc_grouped(4100);
        EXPECT_EQ(again, first);
        ts_free(again);
    }
    ts_free(kept);
}

// A counted block counts as its counted size but holds only its own bytes;
// mixed with grouped blocks and freed in any order, each keeps its bytes, and
// the newest gives its room back as a grouped block does. A resize copies
// only what it holds (the sanitizer would catch more).
TEST_F(TrackedMemory, ACountedBlockCountsAsItsCountedSize) {
    std::vector<unsigned char*> counted, grouped;
    for (int i = 0; i < 3000; ++i) {  // over several slabs
        auto* c = static_cast<unsigned char*>(ts_malloc_counted(32, 4136));
        ASSERT_NE(c, nullptr);
        EXPECT_EQ(reinterpret_cast<std::uintptr_t>(c) % alignof(std::max_align_t), 0u);
        EXPECT_EQ(ts_blocksize(c), 4136u);
        std::memset(c, i & 0xFF, 32);
        counted.push_back(c);
        if (i % 3 == 0) {
            auto* g = static_cast<unsigned char*>(ts_malloc_grouped(100));
            std::memset(g, 0xA5, 100);
            grouped.push_back(g);
        }
    }
    EXPECT_EQ(TotalNeededHeap, start_ + 3000u * 4136 + grouped.size() * 100);
    for (std::size_t i = 1; i < counted.size(); i += 2) ts_free(counted[i]);
    for (std::size_t i = 0; i < counted.size(); i += 2) {
        EXPECT_EQ(counted[i][0], i & 0xFF);
        EXPECT_EQ(counted[i][31], i & 0xFF);
    }
    auto* moved = static_cast<unsigned char*>(ts_realloc(counted[0], 64));
    ASSERT_NE(moved, nullptr);
    EXPECT_EQ(moved[31], 0);
    EXPECT_EQ(ts_blocksize(moved), 64u);
    ts_free(moved);
    for (std::size_t i = 2; i < counted.size(); i += 2) ts_free(counted[i]);
    for (unsigned char* g : grouped) {
        EXPECT_EQ(g[99], 0xA5);
        ts_free(g);
    }
    void* newest = ts_malloc_counted(32, 5000);
    ts_free(newest);
    EXPECT_EQ(ts_malloc_counted(32, 5000), newest);
    ts_free(newest);
    EXPECT_EQ(ts_malloc_counted(0, 10), nullptr);
    test::FailAllocation(1);
    EXPECT_EQ(ts_malloc_counted(32, 100), nullptr);
}

#if defined(__SANITIZE_ADDRESS__)
TEST(TrackedMemoryDeathTest, AnOverrunOfAGroupedBlockIsCaught) {
    auto* p = static_cast<unsigned char*>(ts_malloc_grouped(100));
    volatile unsigned char* v = p;
    EXPECT_DEATH(v[100] = 1, "");
    ts_free(p);
}
#endif

}  // namespace qor
