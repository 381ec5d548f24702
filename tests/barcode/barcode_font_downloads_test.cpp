// The escape text of a font selection, and the selections written in place
// of other makers' barcode fonts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "barcode/barcode_font_downloads.h"
#include "barcode/barcode_fields.h"
#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "pcl/pcl_fields.h"
#include "barcode/barcode_test_support.h"
#include "support/state_fixture.h"

namespace qor {

namespace {

using test::Font;

// A std::string rather than a literal, so that E + "(10U" joins texts instead of moving a pointer.
const std::string E = "\x1b";


// Joins the blocks of the refeed chain in order, taking HeapLen bytes from each, so a zero byte
// would not end the text early. The chain is only read, not emptied; an empty chain gives "",
// which the tests below take to mean that nothing was re-fed.
std::string RefeedText() {
    std::string text;
    for (const DataBuffer* b = ReFeedChain(); b != nullptr; b = b->Next)
        text.append(reinterpret_cast<const char*>(b->Data), b->HeapLen);
    return text;
}

}  // namespace

// The last two cases differ only in typeface: with pitch 10 and height 36, 24670 gets both
// "10.00h" and "36.00v", while 24600 gets the height alone. Slot 1 is written with "(" and slot 0
// with ")", and an empty symbol set adds no sequence in front.
TEST(GenerateFontSeq, PitchForFixedFontsHeightForProportionalOnes) {
    test::StateRecords records;
    struct Case {
        FontSelection font;
        int slot;
        std::string expected;
    } cases[] = {
        {Font(E + "(10U", 0, 12.0f, 0.0f, "0", "3", 4099), 1, E + "(10U" + E + "(s0p12.00h0s3b4099T"},
        {Font(E + ")10U", 0, 12.0f, 0.0f, "0", "3", 4099), 0, E + ")10U" + E + ")s0p12.00h0s3b4099T"},
        {Font("", 1, 10.0f, 36.0f, "4", "4", 24670), 1, E + "(s1p10.00h36.00v4s4b24670T"},
        {Font("", 1, 10.0f, 36.0f, "4", "4", 24600), 1, E + "(s1p36.00v4s4b24600T"},
    };
    for (const Case& c : cases) {
        char text[256];
        GenerateFontSeq(c.font, c.slot, text, sizeof text);
        EXPECT_EQ(text, c.expected);
    }
    // Bounded by the destination, and onto the refeed chain without one.
    char small[8];
    // Eight bytes hold seven characters and the closing zero, so the text is cut just after the
    // second "(".
    GenerateFontSeq(cases[0].font, 1, small, sizeof small);
    EXPECT_EQ(std::string(small), cases[0].expected.substr(0, 7));
    // The calls above had a destination and must have left the chain empty, or their text would
    // stand in front of this one.
    GenerateFontSeq(cases[2].font, 1, nullptr, 0);
    EXPECT_EQ(RefeedText(), cases[2].expected);
}

TEST(BarcodeFontRewrites, OtherMakersFontsBecomeTheEnginesTypefaces) {
    struct Case {
        const char* what;
        FontSelection font;
        std::string sequence;  // the selection just collected
        int slot;
        std::string expected;  // re-fed, or empty
    } cases[] = {
        {"B&M Code 39", Font(E + "(0Y", 0, 4.69f, 12.0f, "0", "0", 0), E + "(s0p4.69h12v0s0b0T", 1,
         E + "(s1p12v8,24s8,24b50000T"},
        {"B&M Code 39, 8.1 pitch", Font(E + ")0Y", 0, 8.1f, 12.0f, "0", "0", 0), E + ")s0p8.1h12v0s0b0T", 0,
         E + ")s1p12v5,13s5,13b50000T"},
        {"Canon Code 39", Font(E + "(0Y", 1, 0.0f, 20.0f, "0", "-3", 0), E + "(s1p20v0s-3b0T", 1,
         E + "(s1p20.00v0s-3b50002T"},
        {"Canon Code 39, other weight", Font(E + "(0Y", 1, 0.0f, 20.0f, "0", "2", 0), E + "(s1p20v0s2b0T", 1, ""},
        {"HP Code 128 bitmap", Font(E + "(2Y", 0, 8.33f, 12.0f, "0", "0", 0), E + "(s0p8.33h12v0s0b0T", 1,
         E + "(s0p8.33h12v50001T"},
        {"HP Code 128 bitmap wide", Font(E + "(2Y", 0, 4.35f, 12.0f, "0", "0", 0), E + "(s0p4.35h12v0s0b0T", 1,
         E + "(s0p4.35h12v50001T"},
        {"Canon Codabar 2", Font(E + "(5Y", 1, 0.0f, 14.0f, "24", "0", 0), E + "(s1p14v24s0b0T", 1,
         E + "(s1p14.00v24s0b50003T"},
        {"another Y font", Font(E + "(7Y", 1, 0.0f, 14.0f, "0", "0", 0), E + "(s1p14v0s0b0T", 1, ""},
    };
    for (const Case& c : cases) {
        // Fresh records for each case, so that text re-fed by one case is not read as the result
        // of the next.
        test::StateRecords records;
        PclParseFields& p = PclParse();
        PclCommands().CANON_BARCODES = 1;
        p.Fonts[c.slot] = c.font;
        // The sequence is copied without a closing zero; EscSEQCount alone marks its end.
        std::memcpy(p.EscSEQ, c.sequence.data(), c.sequence.size());
        p.EscSEQCount = static_cast<std::uint32_t>(c.sequence.size());
        // The result is 0 whether or not a selection is rewritten, so only the refeed text tells
        // the two apart. For the B&M font the pitch decides the bar widths: 4.69 gives "8,24" and
        // 8.1 gives "5,13".
        EXPECT_EQ(FontFileOrRewrite(c.slot), 0) << c.what;
        EXPECT_EQ(RefeedText(), c.expected) << c.what;
    }
}

TEST(BarcodeFontRewrites, SentBitmapFontsAndSwitchesPreventTheRewrite) {
    test::StateRecords records;
    PclParseFields& p = PclParse();
    p.Fonts[1] = Font(E + "(0Y", 0, 4.69f, 12.0f, "0", "0", 0);
    const std::string seq = E + "(s0p4.69h12v0s0b0T";
    std::memcpy(p.EscSEQ, seq.data(), seq.size());
    p.EscSEQCount = static_cast<std::uint32_t>(seq.size());
    // The same selection is rewritten in the first case of the table above; this state is what
    // holds it back here.
    FontDownloadState(FontFile::Bc39x4) = 1;  // the printer has the bitmap font now
    FontFileOrRewrite(1);
    EXPECT_EQ(RefeedText(), "");

    p.Fonts[1] = Font(E + "(0Y", 1, 0.0f, 20.0f, "0", "1", 0);
    const std::string canon = E + "(s1p20v0s1b0T";
    std::memcpy(p.EscSEQ, canon.data(), canon.size());
    p.EscSEQCount = static_cast<std::uint32_t>(canon.size());
    PclCommands().CANON_BARCODES = 0;
    FontFileOrRewrite(1);
    EXPECT_EQ(RefeedText(), "");
}

}  // namespace qor
