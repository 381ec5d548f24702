// QR Code: the standard's worked example (bit stream and error correction),
// input modes, versions, the penalty of a small hand-scored matrix, the
// tables' BCH words, errors, and symbols drawn through the drawing step and
// read back by ZXingReader and zbarimg.
#include "barcode/qr_code.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "barcode/qr_tables.h"
#include "base/tracked_memory.h"
#include "support/barcode_decode.h"
#include "support/run_process.h"
#include "support/symbol_drawer.h"
#include "support/failing_allocation.h"

namespace qor {
namespace {

using test::RecordingDrawer;

std::span<const std::uint8_t> Bytes(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(QrBitStream, TheStandardsNumericExample) {
    // ISO/IEC 18004's example: 01234567 at level M in version 1.
    const std::string data = "01234567";
    EXPECT_EQ(QrChooseVersion(qr_calc_bit_length(kQrNumeric, data.size()), 2), 1u);
    std::uint8_t codewords[16];
    auto bits = std::make_unique<QrBitText>();
    ASSERT_EQ(qr_build_bit_stream(codewords, 1, 16, kQrNumeric, Bytes(data), *bits), 1);
    // 0001 0000001000 0000001100 0101011001 1000011 0000, then 236 and 17 in turn.
    const std::uint8_t expected[16] = {0x10, 0x20, 0x0C, 0x56, 0x61, 0x80, 236, 17,
                                       236,  17,   236,  17,   236,  17,   236, 17};
    EXPECT_EQ(std::vector<std::uint8_t>(codewords, codewords + 16), std::vector<std::uint8_t>(expected, expected + 16));
    // Its ten error-correction codewords follow the data in one block.
    std::uint8_t final[26];
    ASSERT_EQ(qr_add_error_correction(final, codewords, 1, 16, 1), 1);
    const std::uint8_t ec[10] = {0xA5, 0x24, 0xD4, 0xC1, 0xED, 0x36, 0xC7, 0x87, 0x2C, 0x55};
    EXPECT_EQ(std::vector<std::uint8_t>(final + 16, final + 26), std::vector<std::uint8_t>(ec, ec + 10));
}

TEST(QrBitStream, BlocksAreInterleavedShortFirst) {
    // Version 5 at Q: 62 data codewords in blocks of 15, 15, 16, 16.
    std::uint8_t data[62];
    for (int i = 0; i < 62; ++i) data[i] = static_cast<std::uint8_t>(i);
    std::uint8_t final[134];
    ASSERT_EQ(qr_add_error_correction(final, data, 5, 62, 4), 1);
    const std::uint8_t head[8] = {0, 15, 30, 46, 1, 16, 31, 47};
    EXPECT_EQ(std::vector<std::uint8_t>(final, final + 8), std::vector<std::uint8_t>(head, head + 8));
    // The long blocks' last codewords come last.
    EXPECT_EQ(final[60], 45);
    EXPECT_EQ(final[61], 61);
}

TEST(QrInput, ModesAndTheirErrors) {
    struct Row {
        std::string data;
        std::uint32_t requested;
        std::uint8_t error;
        std::uint8_t mode;
    };
    const Row rows[] = {
        {"01234567", 0, 0, kQrNumeric},
        {"HELLO WORLD $%*+-./:", 0, 0, kQrAlphanumeric},
        {"Hello", 0, 0, kQrByte},
        {"12345", 3, 0, kQrByte},
        {"Hello", 2, kQrNotInMode, 0},
        {"12A", 1, kQrNotInMode, 0},
        {"", 0, kQrNotInMode, 0},  // no data: refused rather than a symbol without a segment
        {"123", 4, kQrKanji, 0},
        {"", 4, kQrKanji, 0},
    };
    for (const Row& row : rows) {
        std::uint8_t mode = 0;
        EXPECT_EQ(QrChooseInputMode(Bytes(row.data), row.requested, mode), row.error)
            << "'" << row.data << "' mode " << row.requested;
        if (row.error == 0) {
            EXPECT_EQ(mode, row.mode) << row.data;
        }
    }
}

TEST(QrInput, VersionFromTheEstimate) {
    struct Row {
        std::uint8_t mode;
        std::uint64_t length;
        std::uint8_t level;
        std::uint32_t version;  // 0: too long
    };
    const Row rows[] = {
        {kQrByte, 16, 1, 1},
        {kQrByte, 17, 1, 2},  // 156 estimated bits against the 152 of version 1
        {kQrByte, 2953, 1, 40},
        {kQrByte, 2954, 1, 0},
        {kQrNumeric, 7089, 1, 40},
        {kQrAlphanumeric, 1852, 4, 40},
        {kQrAlphanumeric, 1853, 4, 0},
    };
    for (const Row& row : rows)
        EXPECT_EQ(QrChooseVersion(qr_calc_bit_length(row.mode, row.length), row.level), row.version)
            << "mode " << int(row.mode) << " length " << row.length;
}

TEST(QrTables, FormatAndVersionWordsAreTheirBchCodes) {
    auto remainder = [](std::uint32_t word, std::uint32_t generator) {
        const int top = 31 - __builtin_clz(generator);
        for (int bit = 31; bit >= top; --bit)
            if (word >> bit & 1) word ^= generator << (bit - top);
        return word;
    };
    const std::uint32_t indicators[4] = {1, 0, 3, 2};  // L, M, Q, H
    for (int level = 0; level < 4; ++level)
        for (std::uint32_t mask = 0; mask < 8; ++mask) {
            const std::uint32_t word = kQrFormatWords[level][mask] ^ 0x5412;
            EXPECT_EQ(word >> 10, indicators[level] << 3 | mask);
            EXPECT_EQ(remainder(word, 0x537), 0u);
        }
    for (std::uint32_t v = 7; v <= 40; ++v) {
        EXPECT_EQ(kQrVersionWords[v] >> 12, v);
        EXPECT_EQ(remainder(kQrVersionWords[v], 0x1F25), 0u);
    }
    EXPECT_EQ(kQrTotalCodewords[40] - kQrEcCodewords[40][0], 2956);
}

TEST(QrMask, PenaltyOfAHandScoredMatrix) {
    // 8 x 8, light but for 1011101 at the start of the first row. Rows: seven
    // light runs of 8 score 11 each (77); columns: five start with a dark
    // module, after which their light run of 7 scores 9, three are light
    // throughout and score 11 (78); one finder-like window (40); 5 of 64
    // modules dark is 7 %, 8 steps of 5 from 50 (80).
    std::uint8_t matrix[64] = {};
    const std::uint8_t first[8] = {1, 0, 1, 1, 1, 0, 1, 0};
    for (int i = 0; i < 8; ++i) matrix[i] = first[i];
    EXPECT_EQ(qr_mask_penalty(matrix, 8), 77u + 78u + 40u + 80u);
    // Light everywhere: 9 + 9 runs of 9 (12 each) and 0 % dark (100).
    std::uint8_t light[81] = {};
    EXPECT_EQ(qr_mask_penalty(light, 9), 18u * 12u + 100u);
}

// The mask's choice scores lines as bits: each mask's score must be the one
// the module-by-module penalty gives the masked matrix, at sizes around the
// 64-bit words of a line and on real symbols' function patterns.
TEST(QrMask, ScoresOfEveryMaskAreThoseOfTheMaskedMatrix) {
    auto lines = std::make_unique<QrMaskLines>();
    std::uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 16; };
    struct Case { std::uint32_t size; std::uint32_t version; int darkPercent; };
    const Case cases[] = {{7, 0, 50}, {8, 0, 50}, {21, 1, 50}, {45, 7, 50}, {63, 0, 50}, {64, 0, 90},
                          {65, 0, 10}, {128, 0, 50}, {129, 0, 97}, {177, 40, 50}, {177, 40, 3}};
    for (const Case& c : cases) {
        std::vector<std::uint8_t> matrix(c.size * c.size);
        if (c.version != 0) qr_put_function_patterns(matrix.data(), c.size, c.version);
        for (std::uint8_t& m : matrix)
            if (m < kQrFunction) m = static_cast<int>(next() % 100) < c.darkPercent ? 1 : 0;
        // A few long runs and finder-like windows across word ends.
        for (std::uint32_t j = 60; j < 70 && j < c.size; ++j) matrix[j] = 1;
        std::uint32_t scores[8];
        QrMaskScores(matrix.data(), c.size, *lines, scores);
        std::uint32_t best = 0;
        for (std::uint32_t mask = 0; mask < 8; ++mask) {
            std::vector<std::uint8_t> masked = matrix;
            QrApplyMask(masked.data(), c.size, mask);
            const std::uint32_t expected = qr_mask_penalty(masked.data(), c.size);
            EXPECT_EQ(scores[mask], expected) << "size " << c.size << " mask " << mask;
            std::vector<std::uint8_t> bestMasked = matrix;
            QrApplyMask(bestMasked.data(), c.size, best);
            if (expected < qr_mask_penalty(bestMasked.data(), c.size)) best = mask;
        }
        EXPECT_EQ(qr_select_mask(matrix.data(), c.size, *lines), best) << "size " << c.size;
    }
}

TEST(QrMatrix, FunctionPatternsOfVersion7) {
    std::vector<std::uint8_t> m(45 * 45);
    qr_put_function_patterns(m.data(), 45, 7);
    auto at = [&](int r, int c) { return m[r * 45 + c]; };
    // Finder corners dark, separators light, timing alternating, the dark
    // module, an alignment centre, and the reserved version area.
    EXPECT_EQ(at(0, 0) & 1, 1);
    EXPECT_EQ(at(7, 7), kQrFunction);
    EXPECT_EQ(at(6, 8) & 1, 1);
    EXPECT_EQ(at(6, 9) & 1, 0);
    EXPECT_GE(at(6, 9), kQrTiming);
    EXPECT_EQ(at(45 - 8, 8) & 1, 1);
    EXPECT_EQ(at(22, 22) & 1, 1);
    EXPECT_EQ(at(21, 22) & 1, 0);
    EXPECT_GE(at(0, 45 - 11), kQrFunction);
    EXPECT_EQ(at(10, 10), 0);  // a data module
    // No alignment pattern where its centre (6, 38) lies on a finder.
    EXPECT_EQ(at(8, 36), 0);
}

TEST(QrPrint, ErrorsDrawNothing) {
    struct Row {
        std::string data;
        std::uint32_t level, inputMode;
        std::uint8_t error;
    };
    const Row rows[] = {
        {std::string(2954, 'x'), 1, 3, kQrTooLong},
        {"abc", 2, 2, kQrNotInMode},
        {"", 2, 0, kQrNotInMode},
        {"abc", 2, 4, kQrKanji},
    };
    const auto symbol = std::make_unique<QrSymbol>();
    for (const Row& row : rows) {
        RecordingDrawer d;
        EXPECT_EQ(QrPrint(*symbol, Bytes(row.data), row.level, row.inputMode, 10, false, d), row.error) << row.data.substr(0, 30);
        EXPECT_TRUE(d.bars.empty());
    }
}

TEST(QrPrint, SymbolsAfterOthersAreDrawnAsAlone) {
    // The work area serves every symbol and is not cleared: a small symbol
    // after a large one (and after a refused one) draws the bars it draws
    // alone, and no symbol asks for memory.
    const auto symbol = std::make_unique<QrSymbol>();
    auto draw = [&](std::string_view data) {
        RecordingDrawer d;
        EXPECT_EQ(QrPrint(*symbol, Bytes(data), 2, 0, 6, false, d), 0) << data;
        return d.bars;
    };
    const auto alone = draw("SMALL 1");
    draw(std::string(1500, '7'));
    RecordingDrawer refused;
    EXPECT_EQ(QrPrint(*symbol, Bytes(std::string(3000, 'x')), 4, 3, 6, false, refused), kQrTooLong);
    test::FailAllocation(1);
    const auto after = draw("SMALL 1");
    test::FailAllocation(0);
    ASSERT_EQ(after.size(), alone.size());
    for (std::size_t k = 0; k < alone.size(); ++k) {
        EXPECT_EQ(after[k].x, alone[k].x) << k;
        EXPECT_EQ(after[k].y, alone[k].y) << k;
    }
}

TEST(QrDrawing, ModulesSquaresAndTheInverseBorder) {
    QrSymbol symbol;
    ASSERT_EQ(QrEncodeData(Bytes("DRAW"), 2, 0, symbol), 0);
    ASSERT_EQ(symbol.size, 21u);
    const double m = QrModuleMillimetres(10);
    EXPECT_NEAR(m, 10 * 0.0423333, 1e-4);  // the module size in dots
    for (bool inverse : {false, true}) {
        RecordingDrawer d;
        QrDrawSymbol(symbol, 10, inverse, d);
        EXPECT_NEAR(d.x(), 0, 1e-3);
        EXPECT_NEAR(d.y(), 0, 1e-3);
        EXPECT_EQ(d.depth(), 0u);
        const test::GreyImage image = test::PaintBars(d.bars, 1 / m, 0);
        const int border = inverse ? 4 : 0;
        ASSERT_EQ(image.width, 21 + 2 * border);
        for (std::uint32_t r = 0; r < 21; ++r)
            for (std::uint32_t c = 0; c < 21; ++c)
                ASSERT_EQ(image.At(static_cast<int>(c) + border, static_cast<int>(r) + border) < 128,
                          qr_get_module(symbol, r, c) != inverse)
                    << r << "," << c << (inverse ? " inverse" : "");
        if (inverse) {
            // The dark square is four modules wider on every side; its top is
            // the symbol's size above the start point.
            EXPECT_EQ(image.At(0, 0), 0);
            EXPECT_NEAR(d.bars[0].y, -21 * m, 1e-3);
            EXPECT_EQ(d.postScript, "1 setgray\r\n0 setgray\r\n");
        } else {
            double bottom = -1e9;
            for (const auto& b : d.bars) bottom = std::max(bottom, b.y + b.height);
            EXPECT_NEAR(bottom, 0, 1e-3);  // stands on the start point
            EXPECT_TRUE(d.postScript.empty());
        }
    }
}

struct Read {
    test::ZXingDetails zxing;
    test::DecodeResult zbar;
    std::uint32_t version = 0;
};

// Draws a request at three pixels a module with a quiet zone of eight modules
// and reads it with both readers (the inverse form negated for ZXingReader).
Read DrawAndRead(const test::TempDir& dir, const std::string& name, std::string_view data, std::uint32_t level,
                 std::uint32_t inputMode, bool inverse = false) {
    Read read;
    QrSymbol* symbol = ts_create<QrSymbol>();
    EXPECT_EQ(QrEncodeData(Bytes(data), level, inputMode, *symbol), 0) << name;
    read.version = symbol->version;
    RecordingDrawer d;
    QrDrawSymbol(*symbol, 6, inverse, d);
    ts_destroy(symbol);
    const test::GreyImage image = test::PaintBars(d.bars, 3 / QrModuleMillimetres(6), 24);
    const std::string path = dir.file(name + ".pgm");
    EXPECT_TRUE(test::WritePgm(path, inverse ? test::Negated(image) : image));
    read.zxing = test::ReadZXingDetails(path);
    if (inverse) {
        const std::string raw = dir.file(name + "_raw.pgm");
        EXPECT_TRUE(test::WritePgm(raw, image));
        read.zbar = test::ReadZbar(raw, {"-Stest-inverted"});
    } else {
        read.zbar = test::ReadZbar(path);
    }
    return read;
}

TEST(QrDecode, ModesAndVersionsReadBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    test::TempDir dir;
    std::string digits, alnum, text;
    for (int i = 0; i < 7089; ++i) digits += static_cast<char>('0' + (i * 7) % 10);
    const std::string set = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ $%*+-./:";
    for (int i = 0; i < 600; ++i) alnum += set[(i * 11) % set.size()];
    for (int i = 0; i < 1400; ++i) text += static_cast<char>('a' + (i * 5) % 26);
    struct Row {
        const char* name;
        std::string data;
        std::uint32_t level;
        std::uint32_t version;
    };
    const Row rows[] = {
        {"numeric_v1", "01234567", 2, 1},
        {"alnum_v2", "HELLO WORLD 2 QR", 4, 2},
        {"bytes_v7", "Version seven with its version information: " + std::string(66, 'x'), 2, 7},
        {"alnum_v10", alnum.substr(0, 200), 3, 10},
        {"bytes_v27", text, 1, 27},
        // 7,089 digits fill version 40 L to the bit: the terminator's codeword is left out.
        {"numeric_v40", digits, 1, 40},
        {"alnum_v22_H", alnum.substr(0, 600), 4, 22},
    };
    for (const Row& row : rows) {
        const Read read = DrawAndRead(dir, row.name, row.data, row.level, 0);
        EXPECT_EQ(read.version, row.version) << row.name;
        ASSERT_TRUE(read.zxing.ran);
        EXPECT_EQ(read.zxing.format, "QRCode") << row.name << "\n" << read.zxing.output;
        EXPECT_TRUE(read.zxing.bytes == row.data) << row.name;
        static const char* kLevels[5] = {"", "L", "M", "Q", "H"};
        EXPECT_EQ(read.zxing.ecLevel, kLevels[row.level]) << row.name;
        ASSERT_EQ(read.zbar.symbols.size(), 1u) << row.name << "\n" << read.zbar.output;
        EXPECT_TRUE(read.zbar.symbols[0].text == row.data) << row.name;
    }
}

TEST(QrDecode, BinaryBytesAndTheInverseSymbol) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    test::TempDir dir;
    std::string all(256, '\0');
    for (int i = 0; i < 256; ++i) all[i] = static_cast<char>(255 - i);
    const Read binary = DrawAndRead(dir, "binary", all, 2, 3);
    EXPECT_EQ(binary.zxing.bytes, all) << binary.zxing.output;

    const Read inverse = DrawAndRead(dir, "inverse", "INVERSE 12345", 3, 0, true);
    EXPECT_EQ(inverse.zxing.bytes, "INVERSE 12345") << inverse.zxing.output;
    ASSERT_EQ(inverse.zbar.symbols.size(), 1u) << inverse.zbar.output;
    EXPECT_EQ(inverse.zbar.symbols[0].text, "INVERSE 12345");
}

}  // namespace
}  // namespace qor
