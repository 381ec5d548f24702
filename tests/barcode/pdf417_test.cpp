// PDF417: codewords worked out by hand from the standard's compaction rules,
// error correction checked by the roots of its generator, grids, errors,
// and symbols drawn through the drawing step and read back by ZXingReader.
#include "barcode/pdf417.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "support/barcode_decode.h"
#include "support/run_process.h"
#include "support/symbol_drawer.h"
#include "support/failing_allocation.h"

namespace qor {
namespace {

using test::RecordingDrawer;

// The span only points into the string's memory. A temporary such as Bytes(Binary(46)) is valid
// until the end of the full expression that holds the call, so don't keep the result of such a
// call in a variable.
std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Runs the compaction alone from slot 0, so the result has no length descriptor, padding or error
// correction. Mode_Switch returns the next free slot, which here equals the number of codewords.
std::vector<int> Compacted(std::string_view data) {
    Pdf417Symbol s;
    // No codeword is negative, so a first slot that was counted but not written would show up as
    // -1.
    s.codewords[0] = -1;
    const std::uint32_t n = Mode_Switch(s, Bytes(data), 0);
    EXPECT_EQ(s.ErrorCode, 0);
    return std::vector<int>(s.codewords, s.codewords + n);
}

// Bytes outside the text set, so the whole run is one byte segment.
std::string Binary(std::size_t n, unsigned seed = 1) {
    // A linear congruential generator with wrapping 32-bit arithmetic, so a seed gives the same
    // bytes on each run. The value is taken from bit 16 upwards because the low bits of such a
    // generator repeat after short periods; 128 + 0..127 keeps the bytes above ASCII.
    std::string out;
    std::uint32_t x = seed;
    for (std::size_t i = 0; i < n; ++i) {
        x = x * 1103515245u + 12345u;
        out += static_cast<char>(128 + (x >> 16) % 128);
    }
    return out;
}

constexpr float kNoWidths[4] = {0, 0, 0, 0};

TEST(Pdf417Compaction, SegmentsAndSubModes) {
    struct Row {
        const char* why;
        // A std::string rather than a char pointer, because some rows contain zero bytes and pass
        // their length explicitly.
        std::string data;
        std::vector<int> codewords;
    };
    const std::string fifty = "12345678901234567890123456789012345678901234567890";
    // A text codeword is 30 * first + second. In "hello world", 817 = 27 * 30 + 7 is the latch to
    // lower and 'h'. Numeric runs put a 1 before the digits: the last six of the fifty become
    // 1567890 = 1 * 900 * 900 + 842 * 900 + 90. The six bytes are one base 256 number rewritten in
    // base 900 in the same way.
    const Row rows[] = {
        {"lower letters and spaces open the symbol without 900, latch 27", "hello world",
         {817, 131, 344, 802, 437, 333}},
        {"twelve digits are text (mixed), an odd count padded with 29", "123456789012",
         {841, 63, 125, 187, 249, 1, 89}},
        {"thirteen digits are numeric: 902 and 1+digits in base 900", "1234567890123",
         {902, 17, 110, 836, 811, 223}},
        {"two text characters are a byte segment", "AB", {901, 65, 66}},
        {"six bytes: 924 and five codewords", std::string("\x00\x01\x02\xfd\xfe\xff", 6),
         {924, 0, 5, 864, 364, 15}},
        {"seven bytes: 901, five codewords and one", std::string("\x00\x01\x02\xfd\xfe\xff\x07", 7),
         {901, 0, 5, 864, 364, 15, 7}},
        {"capitals in alpha, ended with 29", "ABCDE", {1, 63, 149}},
        {"text after bytes latches 900; a capital before a lowercase letter is shifted in lower",
         "\x01Hello", {901, 1, 900, 837, 214, 341, 449}},
        {"the last character looks past the segment: its '$' leaves mixed for punctuation", "$$$$$",
         {858, 558, 565, 569}},
        {"50 digits: a group of 44 and a group of 6, each with 902", fifty,
         {902, 491, 81, 137, 450, 302, 67, 15, 174, 492, 862, 667, 475, 869, 12, 434, 902, 1, 842, 90}},
    };
    for (const Row& row : rows) EXPECT_EQ(Compacted(row.data), row.codewords) << row.why;
}

TEST(Pdf417Compaction, CodewordStoreLimits) {
    Pdf417Symbol s;
    // An out-of-range value is still stored, cut to 928, and the index still advances; the error
    // is only noted in the symbol.
    EXPECT_EQ(Add_Codeword(s, 929, 5), 6u);
    EXPECT_EQ(s.codewords[5], 928);
    EXPECT_EQ(s.ErrorCode, kPdf417CodewordRange);

    Pdf417Symbol full;
    // Filling the slot before the last is still allowed, and the returned index is that of the
    // last slot. As a full store hands back this same index, a caller that goes on adding stays
    // inside the array.
    EXPECT_EQ(Add_Codeword(full, 7, kPdf417Slots - 2), kPdf417Slots - 1);
    EXPECT_EQ(full.ErrorCode, 0);
    // Storing into the last slot overflows and keeps returning it.
    EXPECT_EQ(Add_Codeword(full, 8, kPdf417Slots - 1), kPdf417Slots - 1);
    EXPECT_EQ(full.ErrorCode, kPdf417TooManyCodewords);
}

// Value of the codeword polynomial (first codeword highest) at x, mod 929.
int Evaluate(const std::int32_t* codewords, std::uint32_t count, int x) {
    // Horner's rule, reduced at each step: with x = 3 the codewords 2, 3 give 2 * 3 + 3 = 9. Both
    // factors stay below 929, so the product fits an int easily.
    int value = 0;
    for (std::uint32_t i = 0; i < count; ++i) value = (value * x + codewords[i]) % 929;
    return value;
}

TEST(Pdf417ErrorCorrection, EverySymbolHasTheGeneratorRoots) {
    // The generators first: x^k + a(k-1) x^(k-1) + ... + a0 vanishes at 3^1 .. 3^k.
    for (std::uint32_t level = 0; level <= 8; ++level) {
        const auto a = kPdf417Coefficients[level];
        // Level n has 2^(n+1) coefficients, from 2 at level 0 to 512 at level 8.
        ASSERT_EQ(a.size(), 2u << level);
        int root = 1;
        for (std::size_t i = 1; i <= a.size(); ++i) {
            root = root * 3 % 929;
            // The leading coefficient of x^k is 1 and is not in the table, so the evaluation
            // starts from it and then takes the coefficients from the highest down to a0.
            int value = 1;
            for (std::size_t j = a.size(); j-- > 0;) value = (value * root + a[j]) % 929;
            EXPECT_EQ(value, 0) << "level " << level << " root 3^" << i;
        }
    }
    // Then whole symbols, the error codewords included, at every level.
    for (std::uint32_t level = 0; level <= 8; ++level) {
        Pdf417Symbol s;
        ASSERT_EQ(Pdf417EncodeSymbol(Bytes("Error correction 0123456789012345 test"), level, {}, s), 0) << level;
        // The whole grid is one polynomial, with descriptor, data, padding and error correction in
        // order. A correct symbol is a multiple of the generator, so it is 0 at the same powers of
        // 3. That check does not repeat the encoder's own division.
        const std::uint32_t count = s.rows * s.columns;
        int root = 1;
        for (std::uint32_t i = 1; i <= s.ecCount; ++i) {
            root = root * 3 % 929;
            EXPECT_EQ(Evaluate(s.codewords, count, root), 0) << "level " << level << " root 3^" << i;
        }
    }
}

TEST(Pdf417Tables, PatternsFollowTheClusterRule) {
    std::set<std::string> all;
    // Each entry has eight digits and a closing zero byte, hence arrays of nine characters.
    const char (*clusters[3])[9] = {cp_cluster0, cp_cluster3, cp_cluster6};
    for (int k = 0; k < 3; ++k) {
        for (int v = 0; v < 929; ++v) {
            const std::string p = clusters[k][v];
            // This has to stop the test on failure, since the loop below reads eight characters.
            ASSERT_EQ(p.size(), 8u) << k << " " << v;
            int sum = 0, w[8];
            for (int i = 0; i < 8; ++i) {
                w[i] = p[i] - '0';
                EXPECT_TRUE(w[i] >= 1 && w[i] <= 6) << p;
                sum += w[i];
            }
            EXPECT_EQ(sum, 17) << p;
            // Bars are at the even places, spaces at the odd ones. "31111136" gives 3 - 1 + 1 - 3
            // = 0, cluster 0. Adding 9 is enough to avoid a negative remainder: with 17 modules
            // and four spaces of at least 1, the bars total at most 13, so the lowest difference
            // is 1 - 6 + 1 - 5 = -9.
            EXPECT_EQ((w[0] - w[2] + w[4] - w[6] + 9) % 9, 3 * k) << p;
            all.insert(p);
        }
    }
    // A pattern found twice, even in two different clusters, would make the set smaller.
    EXPECT_EQ(all.size(), 3u * 929u);
    // The checks above would still hold if entries of a cluster changed places, so this ties one
    // entry to its index.
    EXPECT_STREQ(cp_cluster0[0], "31111136");
}

TEST(Pdf417Grid, DefaultsAndAutomaticLevel) {
    Pdf417Symbol s;
    // 46 bytes: 901, seven groups of five, four single bytes: 40 codewords.
    ASSERT_EQ(Pdf417EncodeSymbol(Bytes(Binary(46)), 9, {}, s), 0);
    EXPECT_EQ(s.dataCount, 40u);
    EXPECT_EQ(s.level, 2u);
    EXPECT_NEAR(s.moduleWidth, 0.254, 1e-6);  // 10 mils: six dots
    EXPECT_NEAR(s.rowHeight, 3 * 0.254, 1e-6);
    EXPECT_GE(s.rows * s.columns, 40u + 8u + 1u);
    ASSERT_EQ(Pdf417EncodeSymbol(Bytes(Binary(47)), 9, {}, s), 0);
    EXPECT_EQ(s.dataCount, 41u);
    EXPECT_EQ(s.level, 3u);
    // The grid's codewords: descriptor, data, padding, error correction.
    EXPECT_EQ(s.codewords[0], static_cast<int>(s.dataCount + s.padding + 1));
    EXPECT_EQ(s.rows * s.columns, s.dataCount + s.padding + 1 + s.ecCount);
}

TEST(Pdf417Grid, LimitsAndErrors) {
    struct Row {
        const char* why;
        std::size_t bytes;
        std::uint32_t level;
        // In order: row limit, column limit, fixed grid when 1, compact form when 1. A 0 leaves
        // the default.
        float bar[4];
        std::uint8_t error;
    };
    // The byte counts follow from five codewords for six bytes: 1035 bytes are one mode codeword,
    // 172 * 5 and 3 single bytes, 864 in all. For 40 bytes it is 1 + 30 + 4 = 35, and with the
    // descriptor and the 8 of level 2 that makes 44, too many for 3 x 2 but not for 10 x 8.
    const Row rows[] = {
        {"864 data codewords are too many for the automatic level", 1035, 9, {0, 0, 0, 0}, kPdf417TooManyForLevel},
        {"level 8 cannot take 500 codewords besides its 512", 600, 8, {0, 0, 0, 0}, kPdf417TooManyCodewords},
        {"three rows would need more than 30 columns", 200, 9, {3, 0, 0, 0}, kPdf417GridTooSmall},
        {"a fixed grid of 3 x 2 cannot hold the codewords", 40, 2, {3, 2, 1, 0}, kPdf417GridTooSmall},
        {"a fixed grid that holds them", 40, 2, {10, 8, 1, 0}, 0},
        {"the row limit chooses the columns", 200, 9, {10, 0, 0, 0}, 0},
    };
    for (const Row& row : rows) {
        // Made anew for each row because Pdf417ReadParameters may write into it.
        float space[4] = {0, 0, 0, 0};
        Pdf417Symbol s;
        const std::uint8_t error =
            Pdf417EncodeSymbol(Bytes(Binary(row.bytes)), row.level, Pdf417ReadParameters(row.bar, space), s);
        EXPECT_EQ(error, row.error) << row.why;
        // After an error there is no finished grid to look at.
        if (error != 0) continue;
        if (row.bar[2] == 1) {
            EXPECT_EQ(s.rows, 10u) << row.why;
            EXPECT_EQ(s.columns, 8u) << row.why;
        } else {
            EXPECT_EQ(s.rows, 10u) << row.why;
            EXPECT_LE(s.columns, 30u) << row.why;
        }
    }
    // Data far beyond the slots stop at error 46 while compacting.
    Pdf417Symbol s;
    EXPECT_EQ(Pdf417EncodeSymbol(Bytes(Binary(20000)), 9, {}, s), kPdf417TooManyCodewords);
}

TEST(Pdf417Grid, NeverMoreThan928Codewords) {
    // With the default aspect, 860 to 863 data codewords ask for 67 x 14 =
    // 938 codewords, more than a symbol holds: the grid is narrowed to one
    // that fits instead of losing the symbol.
    for (std::size_t bytes : {1030u, 1031u, 1032u, 1033u}) {
        Pdf417Symbol s;
        // 1030 bytes give 1 + 171 * 5 + 4 = 860 data codewords. With the descriptor that leaves 67
        // of the 928 places, so the 64 error codewords of level 5 are the most that fit, and the
        // grid has almost no room to spare.
        ASSERT_EQ(Pdf417EncodeSymbol(Bytes(Binary(bytes)), 9, {}, s), 0) << bytes;
        EXPECT_LE(s.rows * s.columns, 928u) << bytes;
        EXPECT_EQ(s.rows * s.columns, s.dataCount + s.padding + 1 + s.ecCount) << bytes;
        EXPECT_LE(s.rows, 90u);
    }
}

TEST(Pdf417Grid, ParametersFromTheWidthLists) {
    // A row limit below 3 is not raised to 3: it becomes the maximum of 90, as if no limit had
    // been given. The column limit is cut to 30.
    const float bar[4] = {2, 31, 1, 1};
    // Not const, because the signs carry a meaning of their own: when the last two are both
    // negative the symbol hangs downward, and the call then stores them back as positive numbers.
    float space[4] = {4, 1, -3, -15};
    const Pdf417Parameters p = Pdf417ReadParameters(bar, space);
    EXPECT_EQ(p.maxRows, 90u);      // below 3
    EXPECT_EQ(p.maxColumns, 30u);   // above 30
    EXPECT_TRUE(p.fixedSize);
    EXPECT_TRUE(p.compact);
    EXPECT_TRUE(p.downward);
    EXPECT_EQ(space[2], 3);         // both made positive where they were read
    EXPECT_EQ(space[3], 15);
    EXPECT_EQ(p.rowHeightModules, 4);
    EXPECT_EQ(p.aspectWidth, 3);
    EXPECT_EQ(p.moduleMils, 15);
    // One negative value alone does not select the downward form.
    float oneNegative[4] = {0, 0, -3, 15};
    EXPECT_FALSE(Pdf417ReadParameters(bar, oneNegative).downward);
    EXPECT_EQ(Pdf417ReadParameters(bar, oneNegative).aspectWidth, 3);  // default
}

// Paints a drawing at one pixel a module and returns the picture.
test::GreyImage PaintModules(const Pdf417Symbol& s, const RecordingDrawer& d) {
    // One pixel a module means 1 / moduleWidth pixels a millimetre; the last argument, 0, leaves
    // out the quiet zone so that pixel 0 is the first module.
    return test::PaintBars(d.bars, 1.0 / s.moduleWidth, 0);
}

TEST(Pdf417Drawing, RowsAreTheCodewordPatterns) {
    for (bool compact : {false, true}) {
        const float bar[4] = {0, 0, 0, compact ? 1.0f : 0.0f};
        float space[4] = {0, 0, 0, 0};
        Pdf417Symbol s;
        ASSERT_EQ(Pdf417EncodeSymbol(Bytes("Rows of PDF417, 1234567890123"), 3, Pdf417ReadParameters(bar, space), s),
                  0);
        RecordingDrawer d;
        Pdf417DrawSymbol(s, d);
        const test::GreyImage image = PaintModules(s, d);
        // Start pattern, left row indicator, data columns and right row indicator take 17 modules
        // each, and the stop pattern takes 18. The compact form drops the right indicator and
        // shortens the stop to one module.
        const std::uint32_t width = 17 * (s.columns + (compact ? 2 : 4)) + 1;
        ASSERT_EQ(image.width, static_cast<int>(width));
        ASSERT_EQ(image.height, static_cast<int>(3 * s.rows));
        for (std::uint32_t row = 1; row <= s.rows; ++row) {
            std::string pixels;
            // Rows are 3 pixels high and numbered from 1, so 3 * row - 2 is the middle line: y = 1
            // for row 1, y = 4 for row 2. Values below 128 count as dark.
            for (int x = 0; x < image.width; ++x) pixels += image.At(x, static_cast<int>(3 * row - 2)) < 128 ? '1' : '0';
            EXPECT_EQ(pixels, Pdf417RowModules(s, row)) << "row " << row << (compact ? " compact" : "");
        }
        // The symbol stands on the start point, which ends at its right edge.
        double bottom = -1e9;
        for (const auto& b : d.bars) bottom = std::max(bottom, b.y + b.height);
        EXPECT_NEAR(bottom, 0, 1e-3);
        EXPECT_NEAR(d.x(), width * s.moduleWidth, 1e-3);
        EXPECT_NEAR(d.y(), 0, 1e-3);
        // Pushes and pops must cancel out, or whatever is drawn next would start from a wrong
        // cursor stack.
        EXPECT_EQ(d.depth(), 0u);
        EXPECT_EQ(d.unbalancedPops, 0);
        EXPECT_EQ(d.postScript, "0 setlinecap\r\ncurrentpoint\r\nmoveto\r\n");
    }
}

TEST(Pdf417Drawing, DownwardHangsOneRowBelow) {
    const float bar[4] = {0, 0, 0, 0};
    // Both of the last two are negative, which selects the downward form; 10 mils is also the
    // default module width.
    float space[4] = {0, 0, -3, -10};
    Pdf417Symbol s;
    ASSERT_EQ(Pdf417EncodeSymbol(Bytes("downward"), 2, Pdf417ReadParameters(bar, space), s), 0);
    RecordingDrawer d;
    Pdf417DrawSymbol(s, d);
    double top = 1e9;
    for (const auto& b : d.bars) top = std::min(top, b.y);
    EXPECT_NEAR(top, s.rowHeight, 1e-3);
    // The bars count y downward but d.y() counts it upward, hence the different signs. The top
    // edge is one row height below the start, so the end point lies rows + 1 row heights below it.
    EXPECT_NEAR(d.y(), -(s.rows + 1.0) * s.rowHeight, 1e-3);
}

TEST(Pdf417Print, ErrorsDrawNothing) {
    float space[4] = {0, 0, 0, 0};
    RecordingDrawer d;
    // Empty data is not an error: the call returns 0 and leaves the drawer untouched.
    EXPECT_EQ(Pdf417Print(Bytes(""), 9, kNoWidths, space, d), 0);
    EXPECT_EQ(Pdf417Print(Bytes(Binary(1035)), 9, kNoWidths, space, d), kPdf417TooManyForLevel);
    test::FailAllocation(1);
    // The view of a literal allocates nothing, so the failure prepared above falls in the print
    // call itself.
    EXPECT_EQ(Pdf417Print(Bytes("no memory"), 9, kNoWidths, space, d), kPdf417NoMemory);
    // Turned off before the remaining checks, which may allocate memory themselves.
    test::FailAllocation(0);
    // One drawer serves all three calls, so it must still be empty after the last.
    EXPECT_TRUE(d.bars.empty());
    EXPECT_TRUE(d.postScript.empty());
}

// Draws a request at two pixels a module with a quiet zone of ten modules
// and reads it back.
test::ZXingDetails DrawAndRead(const test::TempDir& dir, const std::string& name, std::string_view data,
                               std::uint32_t level, const float bar[4] = kNoWidths) {
    float space[4] = {0, 0, 0, 0};
    RecordingDrawer d;
    const std::uint8_t error = Pdf417Print(Bytes(data), level, bar, space, d);
    EXPECT_EQ(error, 0) << name;
    const std::string path = dir.file(name + ".pgm");
    // The scale assumes the default module of 0.254 mm, which holds because the space list above
    // is all zero. A caller that needs another module width has to change this line as well; 20
    // pixels are the ten quiet modules.
    EXPECT_TRUE(test::WritePgm(path, test::PaintBars(d.bars, 2 / 0.254, 20)));
    return test::ReadZXingDetails(path);
}

TEST(Pdf417Decode, DataReadBackByteForByte) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    test::TempDir dir;
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(i);
    // Every character of the text sub-modes, each after a letter and a
    // digit so that the runs change sub-mode often.
    std::string printable = "\t\r\n";
    // Each character comes after a lower-case letter, a capital and a digit, which makes 95 * 6 +
    // 3 = 573 characters. The loop ends when c reaches 127, which still fits a signed char.
    for (char c = ' '; c <= '~'; ++c) printable += std::string("a") + c + "Z" + c + "5" + c;
    const float compact[4] = {0, 0, 0, 1};
    struct Row {
        const char* name;
        std::string data;
        const float* bar;
    };
    // The last row has the same length as the first case of NeverMoreThan928Codewords, so a
    // narrowed grid is read back as well as counted.
    const Row rows[] = {
        {"text", "Mixed Text: a@b.c; [x] {y} ~z~ 100% & \"q\" 'r'\tTAB\r\nline", kNoWidths},
        {"printable", printable, kNoWidths},
        {"numeric", "1234567890123456789012345678901234567890123456789012345678901234567890", kNoWidths},
        {"mixed_segments", "ORDER 4711: 00012345678901234 pcs\x01\x02 of item #42", kNoWidths},
        {"bytes", all, kNoWidths},
        {"compact", "Compact PDF417 symbol 1234567890123", compact},
        {"grid_narrowed", Binary(1030, 7), kNoWidths},
    };
    for (const Row& row : rows) {
        const test::ZXingDetails read = DrawAndRead(dir, row.name, row.data, 9, row.bar);
        ASSERT_TRUE(read.ran);
        EXPECT_EQ(read.format, "PDF417") << row.name << "\n" << read.output;
        EXPECT_EQ(read.bytes, row.data) << row.name;
    }
}

TEST(Pdf417Decode, EveryErrorCorrectionLevel) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    test::TempDir dir;
    for (std::uint32_t level = 0; level <= 8; ++level) {
        const std::string data = "Level " + std::to_string(level);
        const test::ZXingDetails read = DrawAndRead(dir, "level" + std::to_string(level), data, level);
        EXPECT_EQ(read.bytes, data) << read.output;
        // The level comes from the reader, not from our own symbol record, so this also covers how
        // the level is written into the drawn symbol.
        EXPECT_EQ(read.ecLevel, std::to_string(level)) << read.output;
    }
}

TEST(Pdf417Decode, ManyCodewordsOfEveryCluster) {
    // Large symbols of random bytes put most codeword values into each of
    // the three clusters; every pattern drawn must read back.
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    test::TempDir dir;
    // Pairs of cluster and codeword value, each standing for one drawn pattern; 3 * 929 = 2787 are
    // possible.
    std::set<std::pair<std::uint32_t, std::int32_t>> seen;
    for (unsigned seed = 1; seed <= 6; ++seed) {
        const std::string data = Binary(1000, seed);
        Pdf417Symbol s;
        ASSERT_EQ(Pdf417EncodeSymbol(Bytes(data), 9, {}, s), 0);
        // Rows count from 1 and the codewords run row by row: with 20 columns, i = 45 lies in row
        // 45 / 20 + 1 = 3.
        for (std::uint32_t i = 0; i < s.rows * s.columns; ++i) seen.insert({Pdf417Cluster(i / s.columns + 1), s.codewords[i]});
        const test::ZXingDetails read = DrawAndRead(dir, "random" + std::to_string(seed), data, 9);
        EXPECT_EQ(read.bytes, data) << "seed " << seed << "\n" << read.output;
    }
    // More than 2229 of the 2787 patterns, 80 percent, must have occurred. Without this, a change
    // to the data or the seeds could shrink what the test covers while it still passes.
    EXPECT_GT(seen.size(), 3u * 929u * 8u / 10u);
}

}  // namespace
}  // namespace qor
