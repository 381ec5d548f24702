#include "pcl/escape_helpers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base_fields.h"
#include "base/data_buffer.h"
#include "pcl/pcl_fields.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor {

using test::StateRecords;

namespace {

const std::string E = "\x1b";

// Puts a sequence into the collector as the collector would hold it.
void Collect(const std::string& seq, bool active = true) {
    std::memset(PclParse().EscSEQ, 0, sizeof PclParse().EscSEQ);
    std::memcpy(PclParse().EscSEQ, seq.data(), seq.size());
    PclParse().EscSEQCount = static_cast<std::uint32_t>(seq.size());
    PclParse().EscActive = active ? 1 : 0;
}

std::string Collected() {
    return std::string(reinterpret_cast<const char*>(PclParse().EscSEQ), PclParse().EscSEQCount);
}

std::string ReFeedText() {
    std::string s;
    for (const DataBuffer* d = BaseParse().ReFeedChain; d != nullptr; d = d->Next)
        s.append(reinterpret_cast<const char*>(d->Data) + d->HeapAktLen, d->HeapLen - d->HeapAktLen);
    return s;
}

}  // namespace

TEST(EscapeHelpers, ValueReaders) {
    StateRecords records;
    struct Case {
        std::string seq;
        char letter;
        std::int32_t asLong;
        float asFloat;
    } cases[] = {
        {E + "&l12a", 'a', 12, 12.0f},
        {E + "&l1.5A", 'a', 1, 1.5f},
        // The integer reader takes the later occurrence (upper case here), the
        // float reader the lower-case one.
        {E + "&l1o2O", 'o', 2, 1.0f},
        {E + "*p-12.7X", 'x', -12, -12.7f},
        {E + "*p+300y5X", 'y', 300, 300.0f},  // '+' is no value character: atol of "300"
        {E + "&l 26a", 'a', 26, 26.0f},
        {E + "&l26A", 'o', -9999, -9999.0f},
        {E + "*c99999999999A", 'a', INT32_MAX, 99999999999.0f},  // saturates instead of overflowing
        {"", 'a', -9999, -9999.0f},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GetEscLongValueOutOfString(c.seq.c_str(), c.letter), c.asLong) << c.seq;
        EXPECT_FLOAT_EQ(GetEscFloatValueOutOfString(c.seq.c_str(), c.letter), c.asFloat) << c.seq;
    }
    // A text longer than the 255-byte copy reads as absent.
    const std::string longSeq = E + "&l" + std::string(260, '1') + "A";
    EXPECT_EQ(GetEscLongValueOutOfString(longSeq.c_str(), 'a'), -9999);
}

TEST(EscapeHelpers, TextValueReader) {
    StateRecords records;
    struct Case {
        std::string seq;
        char letter;
        std::string value;
    } cases[] = {
        {E + "(s12.5v", 'v', "12.5"},
        {E + "(s0p10.00h12v0s0b4099T", 't', "4099"},
        {E + "(s0p8,24hT", 'h', "8,24"},  // the comma belongs to the value
        {E + "(s1p2H", 'h', "2"},
        {E + "(s1p2H", 'v', ""},
        {E + "(", 'v', ""},
    };
    for (const auto& c : cases) EXPECT_EQ(GetEscStrvalueOutOfString(c.seq.c_str(), c.letter), c.value) << c.seq;
}

TEST(EscapeHelpers, EraseLastSequence) {
    struct Case {
        std::string seq;
        std::uint8_t refeed;
        std::uint8_t result;
        std::string left;
        std::string refed;
        std::uint8_t active;
    } cases[] = {
        // The parameters before the dropped one come back as a sequence of their own.
        {E + "&l1o26A", 1, 1, "", E + "&l1O", 0},
        // The only parameter: the sequence vanishes, nothing is put back.
        {E + "&l26A", 1, 0, "", "", 0},
        // Lower-case letter: only that parameter goes, collection goes on.
        {E + "&l1o2a", 0, 0, E + "&l1o", "", 1},
        // Without refeed the new final is returned and kept.
        {E + "&l1o26A", 0, 'O', E + "&l1O", "", 1},
        {E + "&l+1o-2.5A", 0, 'O', E + "&l+1O", "", 1},
        {"", 1, 0, "", "", 0},
    };
    for (const auto& c : cases) {
        StateRecords records;
        Collect(c.seq);
        EXPECT_EQ(EraseLastSequence(c.refeed), c.result) << c.seq;
        EXPECT_EQ(Collected(), c.left) << c.seq;
        EXPECT_EQ(ReFeedText(), c.refed) << c.seq;
        EXPECT_EQ(PclParse().EscActive, c.active) << c.seq;
    }
}

TEST(EscapeHelpers, EraseLastSequenceOfAFreeEscapeSequence) {
    // A sequence begun with the free escape character behaves as one begun
    // with ESC: its only parameter leaves nothing behind.
    StateRecords records;
    Collect("~&l26A");
    PclParse().EscFreeEscape = 1;
    EXPECT_EQ(EraseLastSequence(1), 0);
    EXPECT_EQ(Collected(), "");
    EXPECT_EQ(ReFeedText(), "");
}

TEST(EscapeHelpers, ChangeIntLastESCValue) {
    struct Case {
        std::string seq;
        std::int32_t value;
        std::string result;
    } cases[] = {
        {E + "&l1G", 5, E + "&l5G"},
        {E + "&l1o-2.5H", 12, E + "&l1o12H"},
        {E + "&l+7H", -3, E + "&l-3H"},
        {E + "&lH", 260, E + "&l260H"},
    };
    for (const auto& c : cases) {
        StateRecords records;
        Collect(c.seq);
        ChangeIntLastESCValue(c.value);
        EXPECT_EQ(Collected(), c.result) << c.seq;
    }
    // A rewrite that cannot fit never counts more bytes than the buffer holds.
    StateRecords records;
    Collect(E + "&l" + std::string(248, '1') + "o1G");
    ChangeIntLastESCValue(-2000000000);
    EXPECT_LT(PclParse().EscSEQCount, sizeof PclParse().EscSEQ);
    EXPECT_EQ(PclParse().EscSEQCount, std::strlen(reinterpret_cast<char*>(PclParse().EscSEQ)));
}

TEST(EscapeHelpers, TestWrongEscWritesTheInterruptedSequence) {
    struct Case {
        std::string seq;
        bool active;
        std::string written;
    } cases[] = {
        {E + "&l12", true, E + "&l12"},
        {E + "&l", true, ""},  // a bare ESC & l is dropped
        {E + "*", true, E + "*"},
        {E + "&l12", false, ""},  // nothing is being collected
    };
    for (const auto& c : cases) {
        StateRecords records;
        test::OutputCapture output;
        Collect(c.seq, c.active);
        PclParse().EscConfirmed = 1;
        TestWrongEsc();
        EXPECT_EQ(output.Text(), c.written) << c.seq;
        if (c.active) {
            EXPECT_EQ(PclParse().EscSEQCount, 0u);
            EXPECT_EQ(PclParse().EscConfirmed, 0);
            EXPECT_EQ(PclParse().EscActive, 1) << "the caller decides whether collection goes on";
        }
    }
}

TEST(EscapeHelpers, UnknownSequenceMessage) {
    {
        StateRecords records;
        records.UseWorkingDirectory();
        Collect(E + "&a1T");
        PclParse().EscKey = ('&' * 127 + 'a');
        PclParse().AnalysedByteCount = 4711;
        UnknownSequence(ParseStruct, 6, 'T');
        const std::uint32_t key = (('&' * 127u + 'a') * 127u + 'T') % 65536u;
        const std::string expected = "Uncritical Error: Unknown ESC-Seq: " + std::to_string(key) +
                                     " Ort: 6  Offset in OutFile ca.: 4711" + E + "&a1T";
        EXPECT_NE(records.Log().find(expected), std::string::npos) << records.Log();
    }
    // A sequence begun with the free escape character is not reported.
    StateRecords quiet;
    quiet.UseWorkingDirectory();
    Collect("~x");
    UnknownSequence(ParseStruct, 2, 'x');
    EXPECT_EQ(quiet.Log().find("Unknown ESC-Seq"), std::string::npos);
}

TEST(EscapeHelpers, SymbolSetNumber) {
    struct Case {
        std::string symbolSet;
        std::int32_t typeface;
        std::int32_t number;
    } cases[] = {
        {E + "(10U", 0, 341}, {E + "(8u", 0, 277}, {E + "(19U", 0, 629}, {E + ")0N", 0, 14},
        {E + "(0X", 0, -1},   {"8U", 0, -1},        {"", 4099, -1},       {"", 0, -2},
        {E + "(", 0, -1},
    };
    for (const auto& c : cases) {
        StateRecords records;
        PclParse().PrimaryFontActive = 1;
        PclParse().Fonts[1].SymbolSet = c.symbolSet;
        PclParse().Fonts[1].Typeface = c.typeface;
        EXPECT_EQ(GetFontSymboSetNumber(), c.number) << c.symbolSet;
    }
    // The lower-case letter is upper-cased in the selection itself, and SO
    // selects the secondary font.
    StateRecords records;
    PclParse().PrimaryFontActive = 0;
    PclParse().Fonts[0].SymbolSet = E + "(8u";
    EXPECT_EQ(GetFontSymboSetNumber(), 277);
    EXPECT_EQ(PclParse().Fonts[0].SymbolSet.str(), E + "(8U");
}

TEST(EscapeHelpers, FontIdForMacroWriting) {
    StateRecords records;
    struct Case {
        std::string seq;
        std::string result;
    } cases[] = {
        {E + "*c12D", E + "*c4012D"},
        {E + "*c25000D", E + "*c21000D"},
        {E + "*c20000D", E + "*c24000D"},
        {E + "*c0D", E + "*c0D"},
    };
    for (const auto& c : cases) {
        char buf[256] = {};
        std::memcpy(buf, c.seq.data(), c.seq.size());
        TestFontIdForMacroWriting(buf, sizeof buf, 'd');
        EXPECT_EQ(std::string(buf), c.result) << c.seq;
    }
    char small[8] = "\x1b*c12D";
    TestFontIdForMacroWriting(small, sizeof small, 'd');
    EXPECT_STREQ(small, "\x1b*c12D") << "a rewrite that does not fit leaves the text alone";
}

}  // namespace qor
