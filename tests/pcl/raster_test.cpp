// Raster rows under scaling: decoding of the job's methods, the pixel merge
// along the row, dropped rows, the trailing-zero cut and the choice of the
// shortest of methods 0, 1 and 2, with the exact bytes written; and the
// handlers of ESC * b # M, # W, # Y with the data step that gathers the rows.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "io/output_sink.h"
#include "io/pcl_lexer.h"
#include "job/state_records.h"
#include "job_run_support.h"
#include "pcl/escape_handlers.h"
#include "pcl/raster.h"
#include "support/output_capture.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

const std::string E = "\x1b";

std::string Bytes(std::initializer_list<int> b) {
    std::string s;
    for (int v : b) s += static_cast<char>(v);
    return s;
}

class RasterRows : public ::testing::Test {
protected:
    void SetUp() override {
        out_.emplace();
        Commands->PCL_X_SCALING = 100.0;
        Commands->PCL_Y_SCALING = 100.0;
    }
    void TearDown() override { out_.reset(); }

    // The rows of one row transfer of the given method, as processed.
    std::string Process(std::int32_t method, const std::string& data) {
        ParseStruct->RasterMethod = method;
        ProcessRasterRows(reinterpret_cast<const std::uint8_t*>(data.data()), static_cast<std::uint32_t>(data.size()));
        return Take();
    }
    std::string Take() {
        std::string all = out_->Text();
        std::string fresh = all.substr(seen_);
        seen_ = all.size();
        return fresh;
    }
    static std::string Seed() {
        const DataBuffer* s = ParseStruct->SeedRow;
        return s == nullptr ? "" : std::string(reinterpret_cast<const char*>(s->Data), s->HeapLen);
    }

    test::StateRecords records_;
    std::optional<test::OutputCapture> out_;
    std::size_t seen_ = 0;
};

// Which method wins: method 0 first, then 1 and 2 only when strictly shorter.
TEST_F(RasterRows, ShortestOfTheThreeMethodsIsWritten) {
    struct Case {
        std::string row;
        std::string expected;
        const char* why;
    } cases[] = {
        // Method 1: one pair (7, 'A') = 2 bytes. PackBits would need a repeat
        // packet of 7 and a literal for the eighth: 4 bytes.
        {"AAAAAAAA", E + "*b1m2W" + Bytes({7, 'A'}), "a run: method 1"},
        // Distinct bytes: both encoders reach the 8 bytes of method 0.
        {"ABCDEFGH", E + "*bm8WABCDEFGH", "distinct bytes: method 0"},
        // 16 distinct bytes and 16 equal ones: method 1 needs 32 bytes (not
        // shorter than 32); PackBits: a literal of 16 (17 bytes), a repeat of
        // 15 (2 bytes), the last Q as a literal of one (2 bytes).
        {"ABCDEFGHIJKLMNOP" + std::string(16, 'Q'),
         E + "*b2m21W" + Bytes({15}) + "ABCDEFGHIJKLMNOP" + Bytes({-14 & 0xFF, 'Q', 0, 'Q'}), "method 2"},
        // Equal lengths: method 1 gives (1,'A')(1,'B') = 4 bytes = method 0.
        {"AABB", E + "*bm4WAABB", "a tie keeps the earlier method"},
        // Trailing zeros are cut (source transparency 0): "AB" is left.
        {std::string("AB\0\0\0", 5), E + "*bm2WAB", "trailing zeros cut"},
        // A row of zeros keeps one byte and becomes a row skip.
        {std::string(6, '\0'), E + "*b1Y", "a blank row"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_EQ(test::Hex(Process(0, c.row)), test::Hex(c.expected));
    }
}

TEST_F(RasterRows, EncodersGiveUpAtTheLimit) {
    // 600 pairs of distinct bytes would take method 1 to 1,200 bytes: it
    // gives up at 1,198, though the row is 1,300 bytes long.
    std::string row;
    for (int i = 0; i < 1300; ++i) row += static_cast<char>(1 + i % 2 + (i / 2) % 2 * 2);
    const std::string out = Process(0, row);
    EXPECT_EQ(out.substr(0, 9), E + "*bm1300W");
    EXPECT_EQ(out.size(), 9u + 1300u);
    // Transparency: with a source transparency mode other than 0 nothing is cut.
    ParseStruct->SourceTransparency = 1;
    EXPECT_EQ(test::Hex(Process(0, std::string("AB\0\0", 4))), test::Hex(E + "*bm4WAB" + std::string(2, '\0')));
}

TEST_F(RasterRows, DecodingOfTheJobsMethods) {
    struct Case {
        std::int32_t method;
        std::string data;
        std::string row;
        const char* what;
    } cases[] = {
        {1, Bytes({2, 'x', 0, 'y'}), "xxxy", "run length pairs"},
        {1, Bytes({0, 'a', 9}), "a", "an odd last byte is no pair"},
        {2, Bytes({2, 'a', 'b', 'c', 0xFE, 'z', 0x80, 0, 'q'}), "abczzzq", "PackBits literal, repeat, -128 skipped"},
        {2, Bytes({5, 'a', 'b'}), "ab", "a literal cut short by the data's end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Process(c.method, c.data);
        EXPECT_EQ(Seed(), c.row);
    }
}

TEST_F(RasterRows, DeltaRowsReplaceBytesOfTheSeedAndGrowIt) {
    Process(0, "ABCDEFGH");
    // Command (count 1, offset 2): replace one byte at 2.
    Process(3, Bytes({0x02, 'x'}));
    EXPECT_EQ(Seed(), "ABxDEFGH");
    // Command (count 2, offset 1): replace 2 bytes at 1, then (count 1,
    // offset 31 + 255 + 10): one byte 296 bytes further on, beyond the seed.
    Process(3, Bytes({0x21, 'p', 'q', 0x1F, 255, 10, 'z'}));
    std::string expected = "ApqDEFGH";
    expected.resize(3 + 296, '\0');
    expected += 'z';
    EXPECT_EQ(Seed().size(), expected.size());
    EXPECT_EQ(test::Hex(Seed()), test::Hex(expected));
    // A delta row after ESC * b # Y starts from an empty seed.
    ReleaseSeedRow();
    Process(3, Bytes({0x01, 'k'}));
    EXPECT_EQ(test::Hex(Seed()), test::Hex(std::string("\0k", 2)));
}

TEST_F(RasterRows, AnOffsetBeyondTheCapIsDroppedAndTheRowStaysBounded) {
    std::string data = Bytes({0x1F});
    data.append(400, '\xFF');  // an offset of 31 + 400 * 255: more than 65,536 bytes
    data += Bytes({0, 'z'});
    const std::string out = Process(3, data);
    EXPECT_LE(Seed().size(), 65536u);
    EXPECT_EQ(out, E + "*b1Y");  // nothing but zeros in the row
}

TEST_F(RasterRows, AdaptiveBlocksWithEmptyAndDuplicatedRows) {
    // Three empty rows, one row "AB" (method 0), the row twice again (5).
    const std::string data = Bytes({4, 0, 3}) + Bytes({0, 0, 2}) + "AB" + Bytes({5, 0, 2});
    EXPECT_EQ(test::Hex(Process(5, data)),
              test::Hex(E + "*b1Y" + E + "*b1Y" + E + "*b1Y" + E + "*bm2WAB" + E + "*bm2WAB" + E + "*bm2WAB"));
    // A block of an unknown method ends the transfer.
    EXPECT_EQ(Process(5, Bytes({9, 0, 1, 'x'}) + Bytes({0, 0, 1}) + "y"), "");
}

TEST_F(RasterRows, HalfHeightDropsEverySecondRow) {
    Commands->PCL_Y_SCALING = 50.0;  // drop interval 100 / 50 = 2
    std::string out;
    for (const char* row : {"A1", "B2", "C3", "D4", "E5"}) out += Process(0, row);
    EXPECT_EQ(out, E + "*bm2WA1" + E + "*bm2WC3" + E + "*bm2WE5");
    // The rows of a repeat count are counted one by one: E5 was the first of
    // its pair, so of three duplicates the first and the third are dropped.
    EXPECT_EQ(test::Hex(Process(5, Bytes({5, 0, 3}))), test::Hex(E + "*bm2WE5"));
}

// The merge read plainly over the row's own pixels: positions counted from 1
// along the input; at a merge position p the pixels p and p + 1 become one
// (black wins); the next merge position is a step further. The count starts
// again at 1 with the next pixel not yet taken when the next merge position
// would be exactly 100, after a merge at the held position 100, or when the
// held position is a pixel the last merge already took. Step 1 pairs every
// pixel with the next. The result is white-filled to the row's length.
std::string InputCountedMerge(const std::string& row, std::uint32_t step) {
    std::vector<int> in;
    for (unsigned char b : row)
        for (int k = 7; k >= 0; --k) in.push_back((b >> k) & 1);
    std::vector<int> px;
    const std::uint32_t first = step < 100 ? step : 100;
    std::uint32_t count = 1, merge = step == 1 ? 1 : first;
    for (std::size_t p = 0; p < in.size(); ++p, ++count) {
        if (count != merge || p + 1 == in.size()) {
            px.push_back(in[p]);
            continue;
        }
        px.push_back(in[p] | in[p + 1]);
        ++p;
        ++count;  // the taken pixel had its position too
        if (step == 1) {
            count = 0;
            continue;
        }
        const std::uint32_t done = merge;
        const std::uint32_t next = merge + step;
        merge = next > 100 ? 100 : next;
        if (done == 100 || next == 100 || merge <= count) {
            count = 0;
            merge = first;
        }
    }
    std::string out(row.size(), '\0');
    for (std::size_t i = 0; i < px.size(); ++i)
        if (px[i]) out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

// A written row decoded back from method 0, 1 or 2.
std::string Decoded(const std::string& written) {
    EXPECT_EQ(written.compare(0, 3, E + "*b"), 0);
    std::size_t i = 3;
    int method = 0;
    if (written[i] != 'm') method = written[i++] - '0';
    EXPECT_EQ(written[i++], 'm');
    std::size_t len = 0;
    while (i < written.size() && written[i] != 'W') len = len * 10 + (written[i++] - '0');
    const std::string body = written.substr(i + 1);
    EXPECT_EQ(body.size(), len);
    std::string decoded;
    if (method == 0) decoded = body;
    for (std::size_t k = 0; method == 1 && k + 1 < body.size(); k += 2)
        decoded.append(static_cast<unsigned char>(body[k]) + 1u, body[k + 1]);
    for (std::size_t k = 0; method == 2 && k < body.size();) {
        const auto c = static_cast<std::int8_t>(body[k++]);
        if (c >= 0) {
            decoded += body.substr(k, c + 1);
            k += c + 1;
        } else {
            decoded.append(1 - c, body[k++]);
        }
    }
    return decoded;
}

TEST_F(RasterRows, HorizontalMergeOfSmallRows) {
    ParseStruct->SourceTransparency = 1;  // both bytes written, the white fill too
    // Within 16 pixels (p1 ... p16), the first cycle's merges give:
    //   step 2: p1, p2|p3, p4|p5, ..., p14|p15, p16            (9 pixels)
    //   step 3: p1, p2, p3|p4, p5, p6|p7, p8, p9|p10, p11, p12|p13, p14,
    //           p15|p16                                          (11 pixels)
    //   step 4: p1, p2, p3, p4|p5, p6, p7, p8|p9, p10, p11, p12|p13, p14,
    //           p15, p16                                         (13 pixels)
    struct Case {
        double factor;
        int in1, in2, out1, out2;
        const char* why;
    } cases[] = {
        {50.0, 0xFF, 0xFF, 0xFF, 0x80, "step 2: nine black pixels, then white"},
        {75.0, 0xFF, 0xFF, 0xFF, 0xF8, "step 4: thirteen black pixels"},
        {67.0, 0xFF, 0xFF, 0xFF, 0xE0, "step 3: eleven black pixels"},
        // 1001 0110 0000 0000: p1, p4, p6, p7 black -> p1=1, p2|p3=0, p4|p5=1,
        // p6|p7=1, then white: 1011 0000 0.
        {50.0, 0x96, 0x00, 0xB0, 0x00, "step 2: pairs from the second pixel"},
        // 0010 0000 0000 0100: p3 and p14 -> outputs 2 (p2|p3) and 8 (p14|p15).
        {50.0, 0x20, 0x04, 0x41, 0x00, "step 2: lone pixels"},
        // Same row, step 3: p3 -> output 3 (p3|p4), p14 -> output 10.
        {67.0, 0x20, 0x04, 0x20, 0x40, "step 3: lone pixels"},
        // Same row, step 4: p3 -> output 3, p14 -> output 11.
        {75.0, 0x20, 0x04, 0x20, 0x20, "step 4: lone pixels"},
        // 0001 0010 0100 1000: p4, p7, p10, p13, each the second of a merged
        // pair at step 3 -> outputs 3, 5, 7, 9: 0010 1010 1000 0000.
        {67.0, 0x12, 0x48, 0x2A, 0x80, "step 3: the taken pixels"},
        // 0000 1000 0100 0010: p5, p10, p15 -> at step 4 outputs 4 (p4|p5),
        // 8 (p10) and 12 (p15): 0001 0001 0001 0000.
        {75.0, 0x08, 0x42, 0x11, 0x10, "step 4: merged, copied, copied"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        Commands->PCL_X_SCALING = c.factor;
        EXPECT_EQ(test::Hex(Process(0, Bytes({c.in1, c.in2}))),
                  test::Hex(E + "*bm2W" + Bytes({c.out1, c.out2})));
    }
    // The seed keeps the row as decoded, not as scaled.
    EXPECT_EQ(test::Hex(Seed()), test::Hex(Bytes({0x08, 0x42})));
}

// A 200-pixel row at step 2: the first cycle takes pixels 1 to 99 into 50
// (merges at 2, 4, ..., 98), the count starts again at pixel 100, whose cycle
// takes 100 to 198 into 50 more, and 199, 200 are the next cycle's positions
// 1 and 2 with no pixel after them to take: 102 pixels in all.
TEST_F(RasterRows, HalfWidthOverSeveralCycles) {
    ParseStruct->SourceTransparency = 1;
    Commands->PCL_X_SCALING = 50.0;
    std::string row(25, '\xFF');
    std::string expected(12, '\xFF');  // 96 pixels
    expected += Bytes({0xFC});         // 6 more
    expected.resize(25, '\0');
    EXPECT_EQ(test::Hex(Decoded(Process(0, row))), test::Hex(expected));
    // Pixel 99 alone black: it is the second of the pair merged at 98, the
    // cycle's 50th output pixel. Pixel 100 alone black: the first of the next
    // cycle, output 51. Pixel 101 alone: merged at the new cycle's position 2,
    // output 52.
    for (const auto& [black, output] : {std::pair{99, 50}, std::pair{100, 51}, std::pair{101, 52}}) {
        std::string one(25, '\0');
        one[(black - 1) / 8] = static_cast<char>(0x80 >> ((black - 1) % 8));
        std::string want(25, '\0');
        want[(output - 1) / 8] = static_cast<char>(0x80 >> ((output - 1) % 8));
        SCOPED_TRACE(black);
        EXPECT_EQ(test::Hex(Decoded(Process(0, one))), test::Hex(want));
    }
}

TEST_F(RasterRows, HorizontalMergeMatchesTheRuleOnLongRows) {
    std::mt19937 rng(7);
    ParseStruct->SourceTransparency = 1;  // rows written whole
    // Steps 2, 4, 5, 10, 20 and 50 reach 100 exactly; 3 (67) and 7 (86) are
    // held at 100, 13 (92) and 200 (99.5) too; 20 gives step 1.
    for (double factor : {50.0, 75.0, 80.0, 90.0, 95.0, 98.0, 67.0, 86.0, 92.0, 99.5, 20.0}) {
        Commands->PCL_X_SCALING = factor;
        const auto step = static_cast<std::uint32_t>(100.0 / (100.0 - factor) + 0.5);
        for (int trial = 0; trial < 8; ++trial) {
            // Random bytes with runs of black and white among them.
            std::string row(64 + rng() % 200, '\0');
            for (char& b : row) {
                const std::uint32_t r = rng() % 4;
                b = static_cast<char>(r == 0 ? 0xFF : r == 1 ? 0 : rng() & 0xFF);
            }
            const std::string expected = InputCountedMerge(row, step);
            SCOPED_TRACE(factor);
            const std::string decoded = Decoded(Process(0, row));
            EXPECT_EQ(decoded.size(), row.size());
            EXPECT_EQ(test::Hex(decoded), test::Hex(expected));
        }
    }
}

// The handlers with the data step, fed the way the byte loop feeds them: the
// letter first, then the data bytes.
class RasterSequences : public RasterRows {
protected:
    // Hands the sequence to the handler at its last letter and writes what
    // the tail would write; returns the handler's end.
    EscEnd Sequence(const std::string& seq, std::uint32_t key) {
        ParseStructRec& ps = *ParseStruct;
        std::memcpy(ps.EscSEQ, seq.data(), seq.size());
        ps.EscSEQ[seq.size()] = 0;
        ps.EscSEQCount = static_cast<std::uint32_t>(seq.size());
        ps.EscActive = 1;
        ps.EscConfirmed = 1;
        const EscEnd end = HandleRasterSequence(key, static_cast<std::uint8_t>(seq.back()));
        if (end == EscEnd::Tail && ps.EscSEQCount > 0) AddOutString(1, ps.EscSEQ, ps.EscSEQCount);
        collected_ = std::string(reinterpret_cast<const char*>(ps.EscSEQ), ps.EscSEQCount);
        ps.EscSEQCount = 0;
        ps.EscActive = 0;
        return end;
    }
    // The data bytes after the letter, as the driver passes them: each is
    // written unless the plain-byte path keeps it back, then counted.
    void Data(char letter, const std::string& data) {
        DataByteStep(static_cast<std::uint8_t>(letter));
        for (char b : data) {
            if (!RasterKeepsDataByte()) AddOutString(1, reinterpret_cast<const std::uint8_t*>(&b), 1);
            DataByteStep(static_cast<std::uint8_t>(b));
        }
    }
    std::string collected_;
};

const std::uint32_t kW = EscapeKey('*', 'b', 'W');
const std::uint32_t kM = EscapeKey('*', 'b', 'M');

TEST_F(RasterSequences, UnscaledRowsAndStripsPassByteForByte) {
    Commands->FAX_COMPRESSION = 0;
    Sequence(E + "*b8M", kM);
    Sequence(E + "*b3W", kW);
    Data('W', E + "EA");  // an ESC among data bytes is data
    EXPECT_EQ(Take(), E + "*b8M" + E + "*b3W" + E + "EA");
    EXPECT_EQ(ParseStruct->DataByteCount, 0u);
    EXPECT_TRUE(RasterAllowsDataRuns());
}

TEST_F(RasterSequences, ScaledRowIsGatheredAndWrittenAgain) {
    Commands->PCL_Y_SCALING = 50.0;
    Sequence(E + "*b0M", kM);
    EXPECT_EQ(Sequence(E + "*b4W", kW), EscEnd::Done);  // nothing left of the sequence
    EXPECT_FALSE(RasterAllowsDataRuns());
    EXPECT_EQ(ParseStruct->DataByteCount, 5u);
    Data('W', "abcd");
    EXPECT_EQ(ParseStruct->RowBuffer, nullptr);
    Sequence(E + "*b1y4W", kW);  // the parameters before stay as a sequence
    EXPECT_EQ(collected_, E + "*b1Y");
    Data('W', "wxyz");
    // The second row is dropped.
    EXPECT_EQ(test::Hex(Take()), test::Hex(E + "*b0M" + E + "*bm4Wabcd" + E + "*b1Y"));
    EXPECT_TRUE(RasterAllowsDataRuns());
}

TEST_F(RasterSequences, LowerCaseRowTransferEndsTheSequence) {
    Commands->PCL_X_SCALING = 50.0;
    Sequence(E + "*b0m2w", kW);
    EXPECT_EQ(collected_, E + "*b0M");
    Data('w', Bytes({0x96, 0x00}));
    // Merged at step 2 to 1011 0000 0 (see HorizontalMergeOfSmallRows); the
    // trailing zero byte is cut.
    EXPECT_EQ(test::Hex(Take()), test::Hex(E + "*b0M" + E + "*bm1W" + Bytes({0xB0})));
}

TEST_F(RasterSequences, RowsOfASuppressedBlockBecomeRowSkips) {
    ParseStruct->RasterSuppress = 1;
    Sequence(E + "*b3W", kW);
    EXPECT_EQ(collected_, E + "*b1Y");
    // Exactly the three data bytes are to be dropped by the plain-byte path.
    EXPECT_EQ(ParseStruct->QOR_SkipPageCounter, 3);
    RasterGraphicsEnd();
    EXPECT_EQ(ParseStruct->RasterSuppress, 0);
    ParseStruct->RasterSuppress = 2;
    RasterGraphicsEnd();
    EXPECT_EQ(ParseStruct->RasterSuppress, 2);
}

TEST_F(RasterSequences, MethodEightBecomesZeroAndItsStripIsDecoded) {
    Sequence(E + "*b8M", kM);
    EXPECT_EQ(collected_, E + "*b0M");
    EXPECT_EQ(ParseStruct->FaxMethod, 8);
    // A strip of one all-white row of 16 pixels (V0, then the end of the
    // coded data).
    const std::string strip = Bytes({0, 0, 0, 16, 0x80, 0x08, 0x00, 0x80});
    EXPECT_EQ(Sequence(E + "*b8W", kW), EscEnd::Done);
    EXPECT_EQ(ParseStruct->FaxSkipCount, 8u);
    Data('W', strip);
    EXPECT_EQ(ParseStruct->FaxStrip, nullptr);
    EXPECT_EQ(ParseStruct->FaxSkipCount, 0u);
    EXPECT_EQ(test::Hex(Take()), test::Hex(E + "*b0M" + E + "*b2W" + std::string(2, '\0')));
}

TEST_F(RasterSequences, BlocksAboveTheHeapCeilingAreNotHeld) {
    ParseStruct->QOR_MAX_HEAP = static_cast<std::uint32_t>(TotalNeededHeap + 1000);
    Commands->PCL_X_SCALING = 50.0;
    Sequence(E + "*b2M", kM);
    Sequence(E + "*b5000W", kW);
    EXPECT_EQ(ParseStruct->RowBuffer, nullptr);
    // The row passes unscaled, under the job's own method.
    EXPECT_EQ(Take(), E + "*b2M" + E + "*b2M" + E + "*b5000W");
    ParseStruct->DataByteCount = 0;
    // A strip too large to hold passes under method 8, and method 0 is set
    // again behind it.
    Sequence(E + "*b8M", kM);
    Sequence(E + "*b3000W", kW);
    EXPECT_EQ(ParseStruct->FaxStrip, nullptr);
    Data('W', std::string(3000, 'x'));
    EXPECT_EQ(Take(), E + "*b0M" + E + "*b8M" + E + "*b3000W" + std::string(3000, 'x') + E + "*b0M");
}

TEST_F(RasterSequences, PlaneTransferAndYOffset) {
    Sequence(E + "*b2V", EscapeKey('*', 'b', 'V'));
    EXPECT_EQ(ParseStruct->DataByteCount, 3u);
    EXPECT_EQ(ParseStruct->PageHasContent, 1);
    Data('V', "xy");
    Process(0, "AB");
    ASSERT_NE(ParseStruct->SeedRow, nullptr);
    Sequence(E + "*b5Y", EscapeKey('*', 'b', 'Y'));
    EXPECT_EQ(ParseStruct->SeedRow, nullptr);
}

TEST_F(RasterSequences, Pcl3GuiRowContinuesTheCombinedSequence) {
    ParseStruct->JobLanguageCode = 2;
    Sequence(E + "*b2w", kW);
    EXPECT_EQ(ParseStruct->RasterInData, 1);
    Data('w', "zz");
    EXPECT_EQ(ParseStruct->EscActive, 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(ParseStruct->EscSEQ), ParseStruct->EscSEQCount), E + "*b");
    EXPECT_EQ(ParseStruct->EscKey, EscKeyPrefix('*', 'b'));
    ParseStruct->EscActive = 0;
    ParseStruct->EscSEQCount = 0;
    RasterGraphicsEnd();
    EXPECT_EQ(ParseStruct->RasterInData, 0);
}

}  // namespace
}  // namespace qor
