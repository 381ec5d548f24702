// CCITT Group 4 strips decoded into raster rows. Strips are coded by an
// independent encoder (libtiff's tiffcp from Debian's libtiff-tools) from a
// bitmap, and the rows written are compared with the bitmap row by row; a few
// strips are assembled bit by bit from the T.4/T.6 code tables for the cases
// an encoder never makes.
#include "pcl/ccitt_decode.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "base/data_buffer.h"
#include "base/tracked_memory.h"
#include "job_run_support.h"
#include "pcl/ccitt_codes.h"
#include "pcl/pcl_fields.h"
#include "support/output_capture.h"
#include "support/run_process.h"
#include "support/state_fixture.h"

namespace qor {
namespace {

using Bitmap = std::vector<std::string>;  // rows of (width + 7) / 8 bytes, 1 = black

void Put16(std::string& s, std::uint16_t v) {
    s += static_cast<char>(v & 0xFF);
    s += static_cast<char>(v >> 8);
}
void Put32(std::string& s, std::uint32_t v) {
    Put16(s, static_cast<std::uint16_t>(v & 0xFFFF));
    Put16(s, static_cast<std::uint16_t>(v >> 16));
}
std::uint32_t Get(const std::string& s, std::size_t at, int bytes) {
    std::uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<std::uint8_t>(s.at(at + i));
    return v;
}

// An uncompressed bilevel TIFF (white is zero) of the bitmap, in one strip.
std::string UncompressedTiff(const Bitmap& rows, std::uint32_t width) {
    std::string data;
    for (const std::string& r : rows) data += r;
    std::string t = "II*";
    t += '\0';
    Put32(t, 8 + static_cast<std::uint32_t>(data.size()));
    t += data;
    struct Entry {
        std::uint16_t tag, type;
        std::uint32_t value;
    };
    const Entry entries[] = {{256, 4, width}, {257, 4, static_cast<std::uint32_t>(rows.size())}, {258, 3, 1},
                             {259, 3, 1},     {262, 3, 0},    {273, 4, 8},
                             {277, 3, 1},     {278, 4, static_cast<std::uint32_t>(rows.size())},
                             {279, 4, static_cast<std::uint32_t>(data.size())}};
    Put16(t, static_cast<std::uint16_t>(std::size(entries)));
    for (const Entry& e : entries) {
        Put16(t, e.tag);
        Put16(t, e.type);
        Put32(t, 1);
        if (e.type == 3) {
            Put16(t, static_cast<std::uint16_t>(e.value));
            Put16(t, 0);
        } else {
            Put32(t, e.value);
        }
    }
    Put32(t, 0);
    return t;
}

// The coded bytes of the one strip of a little-endian TIFF.
std::string OnlyStrip(const std::string& tiff) {
    const std::uint32_t ifd = Get(tiff, 4, 4);
    const std::uint32_t n = Get(tiff, ifd, 2);
    std::uint32_t offset = 0, count = 0, strips = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        const std::size_t e = ifd + 2 + 12 * i;
        const std::uint32_t tag = Get(tiff, e, 2);
        const std::uint32_t type = Get(tiff, e + 2, 2);
        const std::uint32_t value = Get(tiff, e + 8, type == 3 ? 2 : 4);
        if (tag == 273) {
            offset = value;
            strips = Get(tiff, e + 4, 4);
        }
        if (tag == 279) count = value;
    }
    EXPECT_EQ(strips, 1u);
    return tiff.substr(offset, count);
}

// The bitmap coded by tiffcp in Group 4; empty when the tool is missing.
std::string EncodeWithTiffcp(const Bitmap& rows, std::uint32_t width) {
    test::TempDir dir;
    test::WriteFile(dir.file("in.tif"), UncompressedTiff(rows, width));
    const test::ProcessResult r = test::RunProcess(
        "/bin/sh", {"-c", "command -v tiffcp >/dev/null || exit 127; tiffcp -c g4 -r 1000000 in.tif out.tif"},
        dir.path());
    if (r.exitCode != 0) return {};
    return OnlyStrip(test::ReadFile(dir.file("out.tif")));
}

// A method-8 strip as the job carries it: two bytes, the width, the rows.
std::string Strip(std::uint32_t width, const std::string& coded) {
    std::string s = "\x00\x00";
    s.resize(2);
    s += static_cast<char>(width >> 8);
    s += static_cast<char>(width & 0xFF);
    return s + coded;
}

// Runs the strip through ConvertComp8StripToComp5 as the data step hands it
// over (the parameter letter first).
std::string Convert(const std::string& strip) {
    test::OutputCapture out;
    DataBuffer* b = GetNewDataBuffer(static_cast<std::uint32_t>(strip.size()) + 1);
    b->Data[0] = 'W';
    std::memcpy(b->Data + 1, strip.data(), strip.size());
    b->HeapAktLen = static_cast<std::uint32_t>(strip.size()) + 1;
    PclParse().FaxStrip = b;
    ConvertComp8StripToComp5();
    ts_free(b);
    PclParse().FaxStrip = nullptr;
    return out.Text();
}

// Splits the output into the rows of ESC * b # W sequences; anything else
// fails the test.
Bitmap Rows(const std::string& out) {
    Bitmap rows;
    std::size_t i = 0;
    while (i < out.size()) {
        if (out.compare(i, 3, "\x1b*b") != 0) {
            ADD_FAILURE() << "not a row at " << i;
            break;
        }
        std::size_t j = i + 3;
        std::uint32_t n = 0;
        while (j < out.size() && out[j] >= '0' && out[j] <= '9') n = n * 10 + (out[j++] - '0');
        if (j >= out.size() || out[j] != 'W') {
            ADD_FAILURE() << "not a row transfer at " << i;
            break;
        }
        rows.push_back(out.substr(j + 1, n));
        i = j + 1 + n;
    }
    return rows;
}

// Rows of runs: each row a sequence of alternating white and black runs of
// random lengths (some very long), the bits after the width left white.
Bitmap RandomBitmap(std::uint32_t width, std::uint32_t height, std::uint32_t seed, std::uint32_t maxRun) {
    std::mt19937 rng(seed);
    Bitmap rows;
    const std::uint32_t bytes = (width + 7) / 8;
    for (std::uint32_t y = 0; y < height; ++y) {
        std::string row(bytes, '\0');
        std::uint32_t x = 0;
        bool black = rng() % 2 == 0;
        while (x < width) {
            std::uint32_t run = 1 + rng() % maxRun;
            if (rng() % 8 == 0) run = 1 + rng() % width;  // now and then a long run
            for (std::uint32_t k = 0; k < run && x < width; ++k, ++x)
                if (black) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
            black = !black;
        }
        // Some rows repeat the row above, some are blank: vertical modes and
        // pass modes both get their share.
        if (y > 0 && rng() % 5 == 0) row = rows.back();
        if (rng() % 9 == 0) row.assign(bytes, '\0');
        rows.push_back(row);
    }
    return rows;
}

class CcittDecode : public ::testing::Test {
protected:
    test::StateRecords records_;
};

TEST_F(CcittDecode, StripsOfAnIndependentEncoderGiveTheirBitmapRowByRow) {
    struct Case {
        std::uint32_t width, height, seed, maxRun;
        const char* what;
    } cases[] = {
        {8, 6, 1, 3, "one byte per row"},
        {37, 40, 2, 6, "a width that is no whole number of bytes"},
        {1000, 60, 3, 80, "make-up codes"},
        {2600, 30, 4, 2000, "extended make-up codes beyond 1,728"},
        {4961, 25, 5, 300, "an A4 row at 600 dpi"},
        {4961, 330, 6, 300, "rows held in several blocks (about 200 KB)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Bitmap bitmap = RandomBitmap(c.width, c.height, c.seed, c.maxRun);
        const std::string coded = EncodeWithTiffcp(bitmap, c.width);
        if (coded.empty()) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
        const Bitmap decoded = Rows(Convert(Strip(c.width, coded)));
        ASSERT_EQ(decoded.size(), bitmap.size());
        for (std::size_t y = 0; y < bitmap.size(); ++y) EXPECT_EQ(decoded[y], bitmap[y]) << "row " << y;
    }
}

TEST_F(CcittDecode, AllWhiteAndAllBlackRows) {
    const std::uint32_t width = 300;
    Bitmap bitmap(4, std::string(38, '\0'));
    bitmap[1].assign(38, '\xFF');
    bitmap[1].back() = static_cast<char>(0xF0);  // 300 pixels: the last four bits are padding
    bitmap[3] = bitmap[1];
    const std::string coded = EncodeWithTiffcp(bitmap, width);
    if (coded.empty()) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    EXPECT_EQ(Rows(Convert(Strip(width, coded))), bitmap);
}

// A row of `width` pixels with the pixels [from, to) black.
std::string RowWithRun(std::uint32_t width, std::uint32_t from, std::uint32_t to) {
    std::string row((width + 7) / 8, '\0');
    for (std::uint32_t x = from; x < to; ++x) row[x / 8] = static_cast<char>(row[x / 8] | (0x80 >> (x % 8)));
    return row;
}

// Every run length from 0 to 2,700 of either colour, so every terminating,
// make-up and extended make-up code and runs of more than one make-up code,
// each in a horizontal mode of its own: the rows between have nothing near
// the row's changes to code them vertically. The decoded rows come to more
// than the decoder holds before it writes, so the strip is also checked to
// its end before its first row is written.
TEST_F(CcittDecode, EveryRunLengthOfBothColours) {
    struct Case {
        std::uint32_t width;
        const char* what;
        Bitmap bitmap;
    } cases[] = {{2800, "a white run, then a black one", {}}, {2820, "a black run, then a white one", {}}};
    // White L, black 2701 - L, white to the end, for L from 0 to 2700; each
    // row follows a white one.
    for (std::uint32_t l = 0; l <= 2700; ++l) {
        cases[0].bitmap.push_back(std::string(350, '\0'));
        cases[0].bitmap.push_back(RowWithRun(2800, l, 2701));
    }
    // Black from 0 on both rows: the row's first change is coded vertically,
    // and the black run of M to the white one of 2710 - M then follows
    // a0 on black. The rows between change colour at 5 only.
    for (std::uint32_t m = 9; m <= 2700; ++m) {
        std::string row = RowWithRun(2820, 0, m);
        const std::string rest = RowWithRun(2820, 2710, 2820);
        for (std::size_t i = 0; i < row.size(); ++i) row[i] = static_cast<char>(row[i] | rest[i]);
        cases[1].bitmap.push_back(RowWithRun(2820, 0, 5));
        cases[1].bitmap.push_back(row);
    }
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string coded = EncodeWithTiffcp(c.bitmap, c.width);
        if (coded.empty()) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
        const std::string out = Convert(Strip(c.width, coded));
        ASSERT_GT(out.size(), std::size_t{1} << 20);
        const Bitmap decoded = Rows(out);
        ASSERT_EQ(decoded.size(), c.bitmap.size());
        for (std::size_t y = 0; y < c.bitmap.size(); ++y) ASSERT_EQ(decoded[y], c.bitmap[y]) << "row " << y;
    }
}

// Strips cut short at every length or with a bit changed in any byte: the
// decoder reads nothing beyond the strip (each is handed over in a block of
// its exact size) and writes whole rows of the strip's width only; the rows
// of a cut strip are the rows coded before the cut, the last of them
// possibly ended early.
TEST_F(CcittDecode, BrokenStripsGiveWholeRowsAndNothingBeyondThem) {
    const std::uint32_t width = 300;
    const Bitmap bitmap = RandomBitmap(width, 24, 7, 40);
    const std::string coded = EncodeWithTiffcp(bitmap, width);
    if (coded.empty()) GTEST_SKIP() << "tiffcp (libtiff-tools) is not installed";
    auto decode = [&](const std::string& bytes, std::int32_t& result) {
        test::OutputCapture out;
        const std::vector<std::uint8_t> exact(bytes.begin(), bytes.end());
        result = FaxDecode(exact.data(), static_cast<std::uint32_t>(exact.size()), width);
        return Rows(out.Text());
    };
    for (std::size_t length = 0; length <= coded.size(); ++length) {
        SCOPED_TRACE("cut at " + std::to_string(length));
        std::int32_t result = -1;
        const Bitmap rows = decode(coded.substr(0, length), result);
        // Zero bits stand for what is cut off: they may end a row early or
        // complete a run that reaches beyond the row.
        EXPECT_TRUE(result == 0 || result == 2) << result;
        ASSERT_LE(rows.size(), bitmap.size());
        for (std::size_t y = 0; y + 1 < rows.size(); ++y) EXPECT_EQ(rows[y], bitmap[y]) << "row " << y;
        if (length == coded.size()) {
            EXPECT_EQ(rows, bitmap);
        }
    }
    for (std::size_t at = 0; at < coded.size(); ++at) {
        SCOPED_TRACE("bit changed in byte " + std::to_string(at));
        std::string bytes = coded;
        bytes[at] = static_cast<char>(bytes[at] ^ (1 << (at % 8)));
        std::int32_t result = -1;
        const Bitmap rows = decode(bytes, result);
        EXPECT_TRUE(result == 0 || result == 2 || (result == 3 && rows.empty())) << result;
        for (const std::string& row : rows) EXPECT_EQ(row.size(), bitmap[0].size());
    }
}

// Bits written most significant first, padded with zeros to whole bytes.
std::string Bits(const std::string& bits) {
    std::string out((bits.size() + 7) / 8, '\0');
    for (std::size_t i = 0; i < bits.size(); ++i)
        if (bits[i] == '1') out[i / 8] = static_cast<char>(out[i / 8] | (0x80 >> (i % 8)));
    return out;
}

const std::string kEofb = "000000000001000000000001";

TEST_F(CcittDecode, HandMadeStrips) {
    const std::string esc = "\x1b";
    struct Case {
        std::uint32_t width;
        std::string bits;
        std::string expected;
        const char* what;
    } cases[] = {
        // V0 against the white reference row: the row is white to its end.
        {16, "1" + kEofb, esc + "*b2W" + std::string(2, '\0'), "a first row all white"},
        // Horizontal mode: white 3 (1000), black 2 (11), then V0 ends the row
        // at b1 = width.
        {16, "001" "1000" "11" "1" + kEofb, esc + "*b2W\x18" + std::string(1, '\0'), "horizontal then V0"},
        // Row 1 as above; row 2 copies it with V0 V0 V0.
        {16, "001" "1000" "11" "1" "1" "1" "1" + kEofb,
         esc + "*b2W\x18" + std::string(1, '\0') + esc + "*b2W\x18" + std::string(1, '\0'), "vertical modes"},
        // Row 2: pass mode skips the black run of row 1, V0 ends the row.
        {16, "001" "1000" "11" "1" "0001" "1" + kEofb,
         esc + "*b2W\x18" + std::string(1, '\0') + esc + "*b2W" + std::string(2, '\0'), "pass mode"},
        // Row 1: white 3, black 2, then VL1 turns black at 15 (b1 = 16) and
        // thirteen zero bits end the row as decoded so far, black to its
        // end. Row 2 follows it with V0 four times.
        {16, "001" "1000" "11" "010" "0000000000000" "1111" + kEofb,
         esc + "*b2W\x18\x01" + esc + "*b2W\x18\x01", "end of row"},
        // A white row, then the extension code of uncompressed mode (T.6),
        // which is not decoded: the strip ends there.
        {16, "1" "0000001111" "1" + kEofb, esc + "*b2W" + std::string(2, '\0'), "extension code"},
        // A white row, then an end of line (T.4), which is no mode code.
        {16, "1" "000000000001" "1" + kEofb, esc + "*b2W" + std::string(2, '\0'), "end of line"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(test::Hex(Convert(Strip(c.width, Bits(c.bits)))), test::Hex(c.expected));
    }
}

TEST_F(CcittDecode, AStripThatLeavesTheRowPassesUnchanged) {
    // VR3 against the white reference row puts a1 at width + 3: beyond the
    // row's 16 bits.
    const std::string strip = Strip(16, Bits("0000011" + kEofb));
    const std::string expected = "\x1b*b8m" + std::to_string(strip.size()) + "W" + strip + "\x1b*b0M";
    EXPECT_EQ(test::Hex(Convert(strip)), test::Hex(expected));
    // Row 1 black at pixel 1 only (horizontal: white 1, black 1; V0); VL3
    // in row 2 against its change at 1 puts a1 left of the row.
    const std::string left = Strip(16, Bits("001" "000111" "010" "1" "0000010" + kEofb));
    EXPECT_EQ(test::Hex(Convert(left)),
              test::Hex("\x1b*b8m" + std::to_string(left.size()) + "W" + left + "\x1b*b0M"));
    // With a width of 13 the same VR3 stays within the row's two bytes.
    EXPECT_EQ(test::Hex(Convert(Strip(13, Bits("0000011" + kEofb)))),
              test::Hex(std::string("\x1b*b2W") + std::string(2, '\0')));
}

TEST_F(CcittDecode, ARunBeyondTheRowEndsTheStripAfterTheRowsBefore) {
    // Row 1 white; row 2 horizontal with a white run of 20 in a 16-pixel row.
    const std::string out = Convert(Strip(16, Bits("1" "001" "0001000" "11" + kEofb)));
    EXPECT_EQ(test::Hex(out), test::Hex(std::string("\x1b*b2W") + std::string(2, '\0')));
}

// A strip whose rows come to more than the decoder holds before writing
// (300 white rows of 4,000 bytes from one bit each) is decoded to its end
// before any row is written: an element that leaves the row in its last row
// still passes the whole strip unchanged, a run beyond the row still keeps
// the rows before it.
TEST_F(CcittDecode, LongStripsAreJudgedByTheirEnd) {
    const std::uint32_t width = 32000;
    const std::string white = std::string(300, '1');
    const Bitmap all = Rows(Convert(Strip(width, Bits(white + kEofb))));
    ASSERT_EQ(all.size(), 300u);
    EXPECT_EQ(all[299], std::string(4000, '\0'));
    // VR3 against a white row: a1 = width + 3, beyond the row's last byte.
    const std::string leaves = Strip(width, Bits(white + "0000011" + kEofb));
    const std::string passed = Convert(leaves);
    EXPECT_EQ(test::Hex(passed), test::Hex("\x1b*b8m" + std::to_string(leaves.size()) + "W" + leaves + "\x1b*b0M"));
    // Thirteen white make-up codes of 2,560: a run beyond the row.
    std::string beyond = white + "001";
    for (int i = 0; i < 13; ++i) beyond += "000000011111";
    const Bitmap kept = Rows(Convert(Strip(width, Bits(beyond + "00110101" "11" + kEofb))));
    ASSERT_EQ(kept.size(), 300u);
    EXPECT_EQ(kept[299], std::string(4000, '\0'));
}

TEST_F(CcittDecode, StripsWithoutRowsOrWithoutAWidth) {
    // Six bytes or fewer hold no rows: dropped.
    EXPECT_EQ(Convert(std::string("\0\0\0\x10\x80\x08", 6)), "");
    // A width of 32767 or more cannot be decoded: the strip passes as it came.
    const std::string wide = Strip(40000, Bits("1" + kEofb));
    EXPECT_EQ(test::Hex(Convert(wide)),
              test::Hex("\x1b*b8m" + std::to_string(wide.size()) + "W" + wide + "\x1b*b0M"));
    // Garbage ends at the first invalid code without a row.
    EXPECT_EQ(Convert(Strip(16, std::string(6, '\x01'))), "");
}

TEST_F(CcittDecode, TablesCoverEveryCodeOnce) {
    const FaxRunTables& t = FaxInitRunTables();
    // Every white and black run length from 0 to 2560 that a code stands for
    // is reachable, and the all-zero index ends the row.
    EXPECT_EQ(t.Mode[0].Value, kFaxEndOfRow);
    EXPECT_EQ(t.White[0].Value, kFaxRunEndOfRow);
    std::vector<bool> white(2561), black(2561);
    for (std::uint32_t i = 1; i < kFaxTableSize; ++i) {
        if (t.White[i].Length != 0) white[t.White[i].Value] = true;
        if (t.Black[i].Length != 0) black[t.Black[i].Value] = true;
    }
    for (std::uint32_t v = 0; v <= 2560; ++v) {
        const bool code = v < 64 || v % 64 == 0;
        EXPECT_EQ(white[v], code) << v;
        EXPECT_EQ(black[v], code) << v;
    }
    // The extension codes of uncompressed mode read as invalid.
    EXPECT_EQ(t.Mode[0b0000001000000].Length, 0);
}

// Most codes are found by their first 7 or 9 bits; whatever the next 13 bits
// are, the two steps find what the full table holds.
TEST_F(CcittDecode, FirstLevelTablesFindWhatTheFullTablesHold) {
    const FaxRunTables& t = FaxInitRunTables();
    auto lookup = [](const auto& first, const FaxRunEntry (&full)[kFaxTableSize], std::uint32_t bits,
                     std::uint32_t i) {
        const FaxRunEntry e = first.Entry[i >> (kFaxLookBits - bits)];
        return e.Length != 0 ? e : full[i];
    };
    std::uint32_t found[3] = {};
    for (std::uint32_t i = 0; i < kFaxTableSize; ++i) {
        const FaxRunEntry m = lookup(kFaxModeFirst, t.Mode, 7, i);
        const FaxRunEntry w = lookup(kFaxWhiteFirst, t.White, 9, i);
        const FaxRunEntry b = lookup(kFaxBlackFirst, t.Black, 9, i);
        ASSERT_TRUE(m.Value == t.Mode[i].Value && m.Length == t.Mode[i].Length) << i;
        ASSERT_TRUE(w.Value == t.White[i].Value && w.Length == t.White[i].Length) << i;
        ASSERT_TRUE(b.Value == t.Black[i].Value && b.Length == t.Black[i].Length) << i;
        found[0] += kFaxModeFirst.Entry[i >> 6].Length != 0;
        found[1] += kFaxWhiteFirst.Entry[i >> 4].Length != 0;
        found[2] += kFaxBlackFirst.Entry[i >> 4].Length != 0;
    }
    // Every mode code (not 0000000 and the extension's 0000001), every white
    // code but the extended make-up codes (00000001x) and the end of row
    // (00000000x), and the black codes of up to nine bits.
    EXPECT_EQ(found[0], kFaxTableSize - 2 * 64);
    EXPECT_EQ(found[1], kFaxTableSize - 4 * 16);
    EXPECT_GT(found[2], kFaxTableSize / 2);
}

}  // namespace
}  // namespace qor
