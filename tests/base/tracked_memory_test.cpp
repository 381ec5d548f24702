#include "base/tracked_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace qor {

class TrackedMemory : public ::testing::Test {
protected:
    void SetUp() override { start_ = TotalNeededHeap; }
    void TearDown() override {
        SetAllocationFailureForTests(0);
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
    SetAllocationFailureForTests(2);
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

}  // namespace qor
