// A field group's shared part is reached through its own slice, which must
// point into the same record as the owner's accessor while the record lives
// and at nothing once it is gone.
#include "base/state_slice.h"

#include <gtest/gtest.h>

namespace qor {
namespace {

struct SharedPart {
    int Common = 0;
};

struct OwnerGroup : SharedPart {
    using Shared = SharedPart;
    int Own = 0;
};

struct PlainGroup {
    int Value = 0;
};

struct TestRecord : JoinedRecord<PlainGroup, OwnerGroup> {};

TEST(StateSlice, TheSharedPartIsTheOwnersFieldInTheSameRecord) {
    TestRecord record;
    record.AttachSlices();
    StateSlice<OwnerGroup>::fields->Common = 7;
    EXPECT_EQ(StateSlice<SharedPart>::fields->Common, 7);
    StateSlice<SharedPart>::fields->Common = 9;
    EXPECT_EQ(static_cast<OwnerGroup&>(record).Common, 9);
    EXPECT_EQ(StateSlice<PlainGroup>::fields, static_cast<PlainGroup*>(&record));

    TestRecord::DetachSlices();
    EXPECT_EQ(StateSlice<OwnerGroup>::fields, nullptr);
    EXPECT_EQ(StateSlice<SharedPart>::fields, nullptr);
    EXPECT_EQ(StateSlice<PlainGroup>::fields, nullptr);
}

}  // namespace
}  // namespace qor
