#include "barcode/barcode_context.h"

#include <gtest/gtest.h>

#include "base/tracked_memory.h"
#include "support/failing_allocation.h"

namespace qor {
namespace {

// A request's context is kept in a room of its own, not taken from the heap:
// it must still weigh on the memory count as the block it stands for, leave
// the count as it was once given back, and a second request made while one
// holds the room must get a context of its own.
TEST(BarcodeContextOwner, ContextsCountAsTrackedBlocksAndNestedOnesAreTheirOwn) {
    const std::uint64_t before = TotalNeededHeap;
    {
        BarcodeContextOwner outer;
        ASSERT_TRUE(outer.ok());
        EXPECT_EQ(TotalNeededHeap, before + sizeof(BCDefStruct));
        outer.context().ErrorCode = 7;
        {
            BarcodeContextOwner inner;
            ASSERT_TRUE(inner.ok());
            EXPECT_NE(&inner.context(), &outer.context());
            EXPECT_EQ(inner.context().ErrorCode, 0);
            EXPECT_EQ(inner.context().Work, outer.context().Work);
            EXPECT_EQ(TotalNeededHeap, before + 2 * sizeof(BCDefStruct));
        }
        EXPECT_EQ(outer.context().ErrorCode, 7);
        EXPECT_EQ(TotalNeededHeap, before + sizeof(BCDefStruct));
    }
    EXPECT_EQ(TotalNeededHeap, before);
    // Made afresh for the next request.
    BarcodeContextOwner next;
    ASSERT_TRUE(next.ok());
    EXPECT_EQ(next.context().ErrorCode, 0);
}

TEST(BarcodeContextOwner, AContextRefusedForWantOfMemoryLeavesTheRoomFree) {
    const std::uint64_t before = TotalNeededHeap;
    test::FailAllocation(1);
    {
        BarcodeContextOwner refused;
        EXPECT_FALSE(refused.ok());
        EXPECT_EQ(refused.TakeOutputList(), nullptr);
    }
    test::FailAllocation(0);
    EXPECT_EQ(TotalNeededHeap, before);
    BarcodeContextOwner next;
    EXPECT_TRUE(next.ok());
}

}  // namespace
}  // namespace qor
