// The colour model and the user patterns: palettes, indexes, the palette
// stack, configuration data, the rewrites of the transparency modes, and the
// PCL that sets the state up again in a new output piece.
#include "pcl/colour.h"

#include <gtest/gtest.h>

#include <string>

#include "base/base_fields.h"
#include "base/tracked_memory.h"
#include "io/io_fields.h"
#include "io/pcl_lexer.h"
#include "job_run_support.h"
#include "pcl/escape_handlers.h"
#include "pcl/pcl_fields.h"
#include "pcl/raster.h"
#include "sequence_test_support.h"

namespace qor {
namespace {

using test::E;

// A sequence handed to the colour handler the way the collector does: at
// each parameter letter, with what has been collected so far.
std::string Handle(const std::string& seq) {
    test::Collect(seq.substr(0, 3));
    const char g = seq[1], p = seq[2];
    for (std::size_t i = 3; i < seq.size(); ++i) {
        const auto c = static_cast<std::uint8_t>(seq[i]);
        PclParse().EscSEQ[PclParse().EscSEQCount++] = c;
        PclParse().EscSEQ[PclParse().EscSEQCount] = 0;
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'))
            HandleColourSequence(EscapeKey(g, p, static_cast<char>(c)), c);
        if (PclParse().EscSEQCount == 0) break;  // the handler dropped it
    }
    return test::Collected();
}

// The data bytes of the sequence just handled, through the data step.
void Data(char letter, const std::string& data) {
    DataByteStep(static_cast<std::uint8_t>(letter));
    for (char b : data) DataByteStep(static_cast<std::uint8_t>(b));
}

std::string Replay() {
    std::string out;
    AppendCompleteColorDefinitions(out);
    return out;
}

std::string IndexText(const ColorIndex* c) {
    std::string s;
    for (; c != nullptr; c = c->Next)
        s += std::to_string(c->Index) + ":" + std::to_string(c->Components[0]) + "," +
             std::to_string(c->Components[1]) + "," + std::to_string(c->Components[2]) + " ";
    return s;
}

class Colour : public ::testing::Test {
protected:
    test::JobRun run_;
};

TEST_F(Colour, ColourIndexesTakeTheComponentsSetBefore) {
    Handle(E + "*v255a0b0c2I");
    ASSERT_NE(PclParse().CurrentPalette, nullptr);  // palette 0 made for it
    EXPECT_EQ(PclParse().CurrentPalette->Id, 0);
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "2:255,0,0 ");
    // Only the second component given: the others keep the 0 left by I.
    Handle(E + "*v10a20b5I");
    Handle(E + "*v30b5I");
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "5:0,30,0 2:255,0,0 ");
    // Components may be set in sequences of their own.
    Handle(E + "*v7A");
    Handle(E + "*v8B");
    Handle(E + "*v9C");
    Handle(E + "*v1I");
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "1:7,8,9 5:0,30,0 2:255,0,0 ");
    // A negative component records nothing.
    Handle(E + "*v-1a3I");
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "1:7,8,9 5:0,30,0 2:255,0,0 ");
}

TEST_F(Colour, SimpleColourPaletteIsWrittenAgainWhole) {
    Handle(E + "*r1U");
    const std::string expected = E + "&p0s2C" + E + "*v6W" + std::string("\0\0\1\1\1\1", 6) + E + "&p0i6c0S" +
                                 E + "&p0S" + E + "*v255a255b255c0I" + E + "&p0S" + E + "*v0a0b0c1I" + E + "&p0S" +
                                 E + "*v1S";
    EXPECT_EQ(test::Hex(Replay()), test::Hex(expected));
    // The RGB palette: eight indexes.
    Handle(E + "*r-3U");
    const std::string rgb = Replay();
    EXPECT_NE(rgb.find(E + "*v6W" + std::string("\1\0\3\0\0\0", 6)), std::string::npos);
    for (const char* index : {"*v0a0b0c0I", "*v255a0b0c1I", "*v0a255b0c2I", "*v255a255b0c3I", "*v0a0b255c4I",
                              "*v255a0b255c5I", "*v0a255b255c6I", "*v255a255b255c7I"})
        EXPECT_NE(rgb.find(E + "&p0S" + E + index), std::string::npos) << index;
    EXPECT_EQ(rgb.substr(rgb.size() - 10), E + "&p0S" + E + "*v7S");
    // Nothing is written while there is no palette.
    ResetAllColorSetting(1);
    EXPECT_EQ(Replay(), "");
}

TEST_F(Colour, PushAndPopRestoreTheIndexesUnderTheActiveId) {
    Handle(E + "*v1a2b3c4I");
    Handle(E + "*p0P");  // push
    Handle(E + "*v9a9b9c4I");
    Handle(E + "*v5a5b5c6I");
    ASSERT_NE(PclParse().PaletteStack, nullptr);
    Handle(E + "*p1P");  // pop
    EXPECT_EQ(PclParse().PaletteStack, nullptr);
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "4:1,2,3 ");
    // The popped palette keeps the id of the palette it replaces.
    Handle(E + "*p0P");
    Handle(E + "&p7I");
    Handle(E + "&p6C");  // copy to palette 7
    Handle(E + "&p7S");  // select it
    Handle(E + "*p1P");
    EXPECT_EQ(PclParse().CurrentPalette->Id, 7);
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "4:1,2,3 ");
}

TEST_F(Colour, PoppingAnEmptyStackDoesNothing) {
    Handle(E + "*v1a2b3c4I");
    const ColorPalette* before = PclParse().CurrentPalette;
    EXPECT_EQ(Handle(E + "*p1P"), E + "*p1P");  // passes on
    EXPECT_EQ(PclParse().CurrentPalette, before);
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "4:1,2,3 ");
}

TEST_F(Colour, PaletteControl) {
    Handle(E + "*v1a1b1c1I");  // palette 0
    Handle(E + "&p3I");
    Handle(E + "&p6C");
    // The copy goes behind the active palette, which stays active.
    ASSERT_NE(PclParse().CurrentPalette->Next, nullptr);
    EXPECT_EQ(PclParse().CurrentPalette->Id, 0);
    EXPECT_EQ(PclParse().CurrentPalette->Next->Id, 3);
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Next->Indexes), "1:1,1,1 ");
    // Delete palette 3 (not the active one).
    Handle(E + "&p2C");
    EXPECT_EQ(PclParse().CurrentPalette->Next, nullptr);
    EXPECT_EQ(PclParse().CurrentPalette->Id, 0);
    // Delete the active palette: it gets the two default indexes back.
    Handle(E + "*v5S");
    Handle(E + "&p0I");
    Handle(E + "&p2C");
    EXPECT_EQ(IndexText(PclParse().CurrentPalette->Indexes), "0:255,255,255 1:0,0,0 ");
    EXPECT_EQ(PclParse().CurrentPalette->Foreground, 0);
    // Delete all palettes but the stack.
    Handle(E + "*p0P");
    Handle(E + "&p0C");
    EXPECT_EQ(PclParse().CurrentPalette, nullptr);
    EXPECT_NE(PclParse().PaletteStack, nullptr);
    Handle(E + "&p1C");
    EXPECT_EQ(PclParse().PaletteStack, nullptr);
}

TEST_F(Colour, ConfigurationData) {
    // A driver configuration of the same kind (first two bytes) replaces the older one.
    Handle(E + "*o3W");
    Data('W', "\x01\x02\x05");
    Handle(E + "*o3W");
    Data('W', "\x07\x02\x05");
    Handle(E + "*o3W");
    Data('W', "\x01\x02\x09");
    const ColorTreatment* t = PclParse().CurrentPalette->DriverConfigs;
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->Data[2], 9);
    ASSERT_NE(t->Next, nullptr);
    EXPECT_EQ(t->Next->Data[0], 7);
    EXPECT_EQ(t->Next->Next, nullptr);
    EXPECT_EQ(PclParse().DataByteCount, 0u);
    // Image configurations wait until a copy or a simple-colour palette
    // takes them; more than 10 bytes are not recorded.
    Handle(E + "*v6W");
    Data('W', std::string("\0\3\10\10\10\10", 6));
    Handle(E + "*v11W");
    EXPECT_EQ(PclParse().DataByteCount, 12u);
    Data('W', std::string(11, 'x'));
    ASSERT_NE(PclParse().PendingImageConfigs, nullptr);
    EXPECT_EQ(PclParse().PendingImageConfigs->Next, nullptr);
    Handle(E + "&p2I");
    Handle(E + "&p6C");
    EXPECT_EQ(PclParse().PendingImageConfigs, nullptr);
    const std::string replay = Replay();
    EXPECT_NE(replay.find(E + "*v6W" + std::string("\0\3\10\10\10\10", 6) + E + "&p2i6c2S"), std::string::npos);
    EXPECT_NE(replay.find(E + "*o3W\x01\x02\x09" + E + "*o3W\x07\x02\x05"), std::string::npos);
}

TEST_F(Colour, TransparencyRewrites) {
    EXPECT_EQ(Handle(E + "*v-5O"), E + "*v00O");
    EXPECT_EQ(PclParse().PatternTransparency, 0);
    EXPECT_EQ(Handle(E + "*v1N"), E + "*v1N");
    EXPECT_EQ(PclParse().SourceTransparency, 1);
    // While a form of the command language is active an opaque source
    // becomes transparent, so the form shows through.
    PclParse().QOR_FormNumber = 1;
    EXPECT_EQ(Handle(E + "*v1N"), E + "*v0N");
    EXPECT_EQ(PclParse().SourceTransparency, 1);
    EXPECT_EQ(Handle(E + "*v1o1N"), E + "*v1o0N");
    // Inside a macro definition nothing is taken or rewritten.
    PclCommands().MacroDepth = 1;
    EXPECT_EQ(Handle(E + "*v-5O"), E + "*v-5O");
    PclCommands().MacroDepth = 0;
}

TEST_F(Colour, PatternsAreRecordedOnlyForCollectingPorts) {
    Handle(E + "*c5G");
    Handle(E + "*c4W");
    EXPECT_EQ(PclParse().DataByteCount, 5u);
    Data('W', "abcd");
    EXPECT_EQ(PclParse().Patterns, nullptr);
    IoParse().OUTPORTMODE_COLLECTFONTS = 1;
    Handle(E + "*c4W");
    EXPECT_FALSE(RasterAllowsDataRuns());  // the pattern takes the bytes one by one
    Data('W', "wxyz");
    EXPECT_TRUE(RasterAllowsDataRuns());
    Handle(E + "*c9G");
    Handle(E + "*c2W");
    Data('W', "pq");
    std::string out;
    AppendRecordedPatterns(out);
    EXPECT_EQ(out, E + "*c9g2Wpq" + E + "*c5g4Wwxyz");
    // A new download of an id replaces the old one.
    Handle(E + "*c1W");
    Data('W', "r");
    out.clear();
    AppendRecordedPatterns(out);
    EXPECT_EQ(out, E + "*c9g1Wr" + E + "*c5g4Wwxyz");
    // A pattern longer than the memory ceiling allows is not held.
    BaseParse().QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap + 100);
    Handle(E + "*c3G");
    Handle(E + "*c5000W");
    EXPECT_EQ(PclParse().PatternCapture, nullptr);
    EXPECT_EQ(PclParse().Patterns->PatternId, 9u);
    BaseParse().QOR_MAX_HEAP = 1000000000u;
    PclParse().DataByteCount = 0;
    // ESC E forgets them.
    ResetAllColorSetting(1);
    EXPECT_EQ(PclParse().Patterns, nullptr);
    EXPECT_EQ(PclParse().PatternId, -1);
}

TEST_F(Colour, FontDeletionIsDroppedWhilePagesAreReordered) {
    EXPECT_EQ(Handle(E + "*c2F"), E + "*c2F");
    IoParse().REVERSE_PRINTING = 1;
    Handle(E + "*c2F");
    EXPECT_EQ(test::Collected(), "");
    EXPECT_EQ(Handle(E + "*c5F"), E + "*c5F");
}

TEST_F(Colour, ModelFollowsTheJobOutsideMacrosOnly) {
    PclCommands().MacroDepth = 1;
    Handle(E + "*v1a2b3c4I");
    Handle(E + "*r3U");
    EXPECT_EQ(PclParse().CurrentPalette, nullptr);
    Handle(E + "*l204O");  // the logical operation is taken inside macros too
    EXPECT_EQ(PclParse().LogicalOperation, 204);
    PclCommands().MacroDepth = 0;
}

TEST_F(Colour, WholeJobThroughTheDispatch) {
    PclParse().PCLOPTIMIZE = 0;  // keeps the 00 in sight
    const std::string job = E + "E" + E + "*r3U" + E + "*v1a2b3c9I" + E + "*v-5O" + E + "*o3W\x01\x02\x03" + "text";
    EXPECT_EQ(test::Hex(run_.Run(job)),
              test::Hex(E + "E" + E + "*r3U" + E + "*v1a2b3c9I" + E + "*v00O" + E + "*o3W\x01\x02\x03" + "text"));
}

}  // namespace
}  // namespace qor
