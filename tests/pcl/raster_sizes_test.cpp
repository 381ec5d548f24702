#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "base/globals.h"
#include "page_font_feed.h"
#include "pcl/macros.h"
#include "pcl/page_format.h"
#include "pcl/pcl_fields.h"
#include "support/state_fixture.h"

namespace qor {

using test::E;
using test::SequenceFeed;
using test::StateRecords;

namespace {

class RasterSizes : public ::testing::Test {
protected:
    // The job output of the sequences, fed one after the other.
    std::string Out(std::initializer_list<std::string> seqs) {
        SequenceFeed feed;
        for (const std::string& s : seqs) feed.Feed(s, HandlePageFormatSequence);
        return feed.Output();
    }

    StateRecords records;
};

}  // namespace

// Sizes are held back and written as one prefix of the raster start.
TEST_F(RasterSizes, HeldSizesStandInFrontOfTheRasterStart) {
    EXPECT_EQ(Out({E + "*r100s50T", E + "*t300H", E + "*r1A"}), E + "*t300H" + E + "*r100s50T" + E + "*r1A");
    EXPECT_EQ(PclParse().RasterSizeReplayed, 1);
    EXPECT_EQ(PclParse().CompressionMethod, 99998);
    EXPECT_EQ(PclCommands().MacroDepth, 0);
    EXPECT_EQ(TestAreWeInAMacro(), 0);
    EXPECT_EQ(Out({E + "*rB"}), E + "*rB");
    EXPECT_EQ(PclParse().RasterSizeReplayed, 0);

    // They stay held: the next raster start gets them again.
    EXPECT_EQ(Out({E + "*t200v50H", E + "*r0f1A"}),
              E + "*t50h200V" + E + "*r100s50T" + E + "*r0f1A");
    EXPECT_EQ(Out({E + "*rC"}), E + "*rC");
    EXPECT_EQ(Out({E + "*r0f80S"}), E + "*r0F");  // the size alone leaves the sequence
    EXPECT_EQ(PclParse().RasterSrcWidth, 80);
}

TEST_F(RasterSizes, OneHeldSizeOfAPair) {
    EXPECT_EQ(Out({E + "*r100S", E + "*r1A"}), E + "*r100S" + E + "*r1A");
    Out({E + "*rB"});
    PclParse().RasterSrcWidth = -1;
    EXPECT_EQ(Out({E + "*t30V", E + "*r7T", E + "*r1A"}), E + "*t30V" + E + "*r7T" + E + "*r1A");
    Out({E + "*rB"});
    EXPECT_EQ(Out({E + "*r1A"}), E + "*t30V" + E + "*r7T" + E + "*r1A");
}

TEST_F(RasterSizes, DestinationSizesAreRescaledFirst) {
    PclCommands().PCL_X_SCALING = 50;
    PclCommands().PCL_Y_SCALING = 200;
    EXPECT_EQ(Out({E + "*t300h100V", E + "*r1A"}), E + "*t150h200V" + E + "*r1A");
}

// A raster block that ends without ESC*rB (a form feed, ESC E, a UEL) leaves
// nothing behind that counts as a macro, and no stale size is written later.
TEST_F(RasterSizes, ABlockEndingWithoutItsEndLeavesNoMacroBehind) {
    EXPECT_EQ(Out({E + "*r100S", E + "*r1A"}), E + "*r100S" + E + "*r1A");
    // The page ends here without ESC*rB; the next block's size passes as it
    // comes and is remembered.
    EXPECT_EQ(TestAreWeInAMacro(), 0);
    EXPECT_EQ(Out({E + "*r200S", E + "*r1A"}), E + "*r200S" + E + "*r1A");
    EXPECT_EQ(PclParse().RasterSizeReplayed, 0);
    EXPECT_EQ(Out({E + "*rB", E + "*r1A"}), E + "*rB" + E + "*r200S" + E + "*r1A");
    EXPECT_EQ(PclCommands().MacroDepth, 0);
}

TEST_F(RasterSizes, InsideAMacroTheSizesPass) {
    PclCommands().MacroDepth = 1;
    EXPECT_EQ(Out({E + "*r100s50T", E + "*t300H", E + "*r1A"}), E + "*r100s50T" + E + "*t300H" + E + "*r1A");
    EXPECT_EQ(PclParse().RasterSizeInMacro, 1);
    EXPECT_EQ(PclParse().RasterSrcWidth, -1);
    EXPECT_EQ(PclParse().RasterSizeReplayed, 0);
    PclCommands().MacroDepth = 0;

    // Without wrapping, or with downloads off, nothing is held.
    PclParse().RasterSizeInMacro = 0;
    PclParse().NOGRAPHICWRAPINTOMACRO = 1;
    EXPECT_EQ(Out({E + "*r100S", E + "*r1A"}), E + "*r100S" + E + "*r1A");
    PclParse().NOGRAPHICWRAPINTOMACRO = 0;
    MakroDownloadActive = 0;
    EXPECT_EQ(Out({E + "*r100S", E + "*r1A"}), E + "*r100S" + E + "*r1A");
    EXPECT_EQ(PclParse().RasterSizeInMacro, 0);
    MakroDownloadActive = 1;
}

}  // namespace qor
