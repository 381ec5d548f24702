// Data Matrix: symbols encoded from plain data are drawn into a picture and
// read back by two independent readers (ZXingReader and dmtxread), byte for
// byte; the codewords of the worked examples and the error results.
#include "barcode/data_matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "support/barcode_decode.h"
#include "support/bytes_shown.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor {

namespace {

using test::Hex;
using test::TempDir;

std::span<const std::uint8_t> Bytes(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

std::vector<int> Ints(const std::vector<std::uint8_t>& v) { return {v.begin(), v.end()}; }

// The matrix at a few pixels per module with a quiet zone of ten modules.
test::GreyImage Picture(const DmModuleMatrix& m, int px = 4, int quiet = 10) {
    test::GreyImage image;
    image.width = (m.cols + 2 * quiet) * px;
    image.height = (m.rows + 2 * quiet) * px;
    image.pixels.assign(static_cast<std::size_t>(image.width) * image.height, 255);
    for (int r = 0; r < m.rows; ++r)
        for (int c = 0; c < m.cols; ++c)
            if (m.At(r, c))
                for (int y = 0; y < px; ++y)
                    for (int x = 0; x < px; ++x)
                        image.pixels[static_cast<std::size_t>((quiet + r) * px + y) * image.width + (quiet + c) * px +
                                     x] = 0;
    return image;
}

struct Readings {
    std::string zxing;
    std::string dmtx;
    std::string messages;
};

// Both readers on the picture of the matrix.
Readings ReadBoth(const DmModuleMatrix& m, const TempDir& dir, const std::string& name) {
    Readings r;
    const std::string path = dir.file(name + ".pgm");
    EXPECT_TRUE(test::WritePgm(path, Picture(m)));
    const test::DecodeResult z = test::ReadZXingBytes(path, {"-format", "DataMatrix"});
    if (!z.symbols.empty()) r.zxing = z.symbols[0].text;
    const test::ProcessResult d = test::RunProcess(test::FindTool("dmtxread"), {"-m", "20000", path});
    r.dmtx = d.out;
    r.messages = z.output + d.err;
    return r;
}

DmModuleMatrix Matrix(const std::vector<std::uint8_t>& codewords, int row) {
    const DmSymbolAttributes& size = DM_configuration[row];
    return DM_createBitmap(DM_finishCodewords(codewords, size), size);
}

std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

#define SKIP_WITHOUT_READERS()                 \
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");      \
    QOR_SKIP_WITHOUT_TOOL("dmtxread")

}  // namespace

TEST(DataMatrix, PlacementPutsEveryBitOfEverySizeOnce) {
    for (std::size_t row = 0; row < DM_configuration.size(); ++row) {
        const DmSymbolAttributes& s = DM_configuration[row];
        SCOPED_TRACE(std::to_string(s.symbolRows) + "x" + std::to_string(s.symbolCols));
        EXPECT_EQ(s.symbolRows, s.matrixRows + 2 * (s.matrixRows / s.regionRows));
        EXPECT_EQ(s.dataCodewords, s.dataPerBlock * s.blocks - (row == 29 ? 2 : 0));
        EXPECT_EQ(s.eccCodewords, s.eccPerBlock * s.blocks);
        const DmMapping m = DM_Placer(s.matrixCols, s.matrixRows);
        std::set<int> seen;
        int fixed = 0;
        for (int v : m.modules) {
            if (v == 1) ++fixed;
            if (v >= 10) {
                EXPECT_TRUE(seen.insert(v).second) << v;
            }
        }
        EXPECT_EQ(seen.size(), 8u * (s.dataCodewords + s.eccCodewords));
        EXPECT_EQ(*seen.rbegin() / 10, s.dataCodewords + s.eccCodewords);
        EXPECT_LE(fixed, 2);
    }
}

TEST(DataMatrix, CodewordsOfWorkedExamples) {
    DmSpecialTable none;
    // Digit pairs: 12 34 56 are 130 + the pair.
    DmEncoding digits = DM_encodeAuto(Bytes("123456"), DmSpecialTable(6));
    EXPECT_EQ(Ints(digits.codewords), (std::vector<int>{142, 164, 186}));
    EXPECT_EQ(DM_chooseSize(digits, 0), 0);

    // Twenty capitals: C40 from the first letter, six triples, the unlatch
    // and the last two letters in ASCII; 16 codewords fill 12 x 26.
    DmEncoding caps = DM_encodeAuto(Bytes("ABCDEFGHIJKLMNOPQRST"), DmSpecialTable(20));
    ASSERT_EQ(caps.codewords.size(), 16u);
    EXPECT_EQ(caps.codewords[0], kDmLatchC40);
    // A, B, C are 14, 15, 16: 1600 * 14 + 40 * 15 + 16 + 1 = 23017 = 89 * 256 + 233.
    EXPECT_EQ(caps.codewords[1], 89);
    EXPECT_EQ(caps.codewords[2], 233);
    EXPECT_EQ(caps.codewords[13], kDmUnlatch);
    EXPECT_EQ(caps.codewords[14], 'S' + 1);
    EXPECT_EQ(caps.codewords[15], 'T' + 1);
    EXPECT_EQ(caps.unfinished, 2);
    const int row = DM_chooseSize(caps, 0);
    EXPECT_EQ(DM_configuration[row].symbolRows, 12);
    EXPECT_EQ(DM_configuration[row].symbolCols, 26);

    // A space ends a look-ahead at once with ASCII.
    EXPECT_EQ(DM_lookAheadTest(Bytes("ABCDEFGHIJ KLMNOP"), DmMode::Ascii, 0), DmMode::C40);
    EXPECT_EQ(DM_lookAheadTest(Bytes("ABCD EFGHIJKLMNOP"), DmMode::Ascii, 0), DmMode::Ascii);
    EXPECT_EQ(DM_lookAheadTest(Bytes("abcdefghijkl"), DmMode::Ascii, 0), DmMode::Text);
    EXPECT_EQ(DM_lookAheadTest(Bytes("ABCDEFGHIJKL"), DmMode::C40, 0), DmMode::C40);
    EXPECT_EQ(DM_lookAheadTest(Bytes("abcdefgh"), DmMode::C40, 0), DmMode::Text);
}

TEST(DataMatrix, TildeEscapes) {
    struct Case {
        std::string source;
        std::vector<int> data;     // the bytes after the escapes
        std::vector<int> marked;   // their positions that stand for special codewords
        std::vector<int> codewords;
    };
    const std::vector<Case> cases = {
        {"~1AB", {232, 'A', 'B'}, {0}, {232, 'A' + 1, 'B' + 1}},
        {"ABCD~1E", {'A', 'B', 'C', 'D', 232, 'E'}, {4}, {66, 67, 68, 69, 232, 70}},
        {"ABC~1E", {'A', 'B', 'C', 29, 'E'}, {}, {66, 67, 68, 30, 70}},
        {"~d065~d300", {'A', 255}, {}, {66, 235, 128}},
        {"~7000003X", {241, 'X'}, {0}, {241, 4, 'X' + 1}},
        {"~7000200", {241}, {0}, {241, 128, 74}},
        {"~2abcZ", {233, 'Z'}, {0}, {233, 'a', 'b', 'c', 'Z' + 1}},
        {"~3A", {234, 'A'}, {0}, {234, 'A' + 1}},
        {"A~3", {'A', '~', '3'}, {}, {66, 127, 52}},
        {"~@~Z~~x~", {0, 26, '~', 'x', '~'}, {}, {1, 27, 127, 121, 127}},
        {"~d12", {'~', 'd', '1', '2'}, {}, {127, 101, 142}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        DmSpecialTable table;
        const std::vector<std::uint8_t> data = DM_applyTilde(Bytes(c.source), table);
        EXPECT_EQ(Ints(data), c.data);
        std::vector<int> marked;
        for (std::size_t i = 0; i < data.size(); ++i)
            if (DM_IsMarked(table, i)) marked.push_back(static_cast<int>(i));
        EXPECT_EQ(marked, c.marked);
        EXPECT_EQ(Ints(DM_encodeAuto(data, table).codewords), c.codewords);
    }
}

// Each row: data, tilde switch, size option, the size expected (rows x
// columns, from the codeword count worked out by hand; 0 not checked) and
// the bytes the readers must give.
TEST(DataMatrix, SymbolsDecodeToTheirData) {
    SKIP_WITHOUT_READERS();
    struct Case {
        std::string name;
        std::string data;
        bool tilde;
        int option;
        int rows, cols;
        std::string expected;
    };
    const std::string caps72 = Repeat("ABCDEFGHIJKL", 6);
    const std::vector<Case> cases = {
        {"digits", "123456", false, 0, 10, 10, "123456"},
        {"odd digits", "1234567", false, 0, 12, 12, "1234567"},
        {"caps20", "ABCDEFGHIJKLMNOPQRST", false, 0, 12, 26, "ABCDEFGHIJKLMNOPQRST"},
        // 21 capitals end on a full triple: 230, 14, 254 fill 12 x 26 exactly.
        {"caps21", "ABCDEFGHIJKLMNOPQRSTU", false, 0, 12, 26, "ABCDEFGHIJKLMNOPQRSTU"},
        // 22: the unlatch before the last letter goes, 16 codewords.
        {"caps22", "ABCDEFGHIJKLMNOPQRSTUV", false, 0, 12, 26, "ABCDEFGHIJKLMNOPQRSTUV"},
        // 72: 230, 48, 254 is one more than 16 x 48 holds; the unlatch goes.
        {"caps72", caps72, false, 0, 16, 48, caps72},
        {"caps72 square", caps72, false, 1, 32, 32, caps72},
        {"text", "hello world, this is text", false, 0, 0, 0, "hello world, this is text"},
        {"lowercase", "abcdefghijklmnopqrstuvwxyz", false, 0, 0, 0, "abcdefghijklmnopqrstuvwxyz"},
        {"C40 ends in lowercase", "ABCDEFGHIJKLMNOPQRa", false, 0, 0, 0, "ABCDEFGHIJKLMNOPQRa"},
        {"C40 ends in two", "ABCDEFGHIJKLMNOPQab", false, 0, 0, 0, "ABCDEFGHIJKLMNOPQab"},
        {"C40 ends in punctuation", "ABCDEFGHIJKLMNOPQRS!", false, 0, 0, 0, "ABCDEFGHIJKLMNOPQRS!"},
        {"C40 ends in Latin-1", "ABCDEFGHIJKLMNOPQRS\xE9", false, 0, 0, 0, "ABCDEFGHIJKLMNOPQRS\xE9"},
        {"C40 ends in a digit", "ABCDEFGHIJKLMNOPQR5", false, 0, 0, 0, "ABCDEFGHIJKLMNOPQR5"},
        {"Text ends in capital", "abcdefghijklmnopqrA", false, 0, 0, 0, "abcdefghijklmnopqrA"},
        {"Text ends in two capitals", "abcdefghijklmnopqAB", false, 0, 0, 0, "abcdefghijklmnopqAB"},
        {"C40 then text", "ABCDEFGHIJKLabcdefghijklmn0123456789", false, 0, 0, 0,
         "ABCDEFGHIJKLabcdefghijklmn0123456789"},
        {"binary", std::string("\x01\x80\xFF\x00 bytes\x7F", 11), false, 0, 0, 0,
         std::string("\x01\x80\xFF\x00 bytes\x7F", 11)},
        {"tilde", "~d065BC~~D", true, 0, 0, 0, "ABC~D"},
        {"size option 15", "12", false, 15, 16, 16, "12"},
        {"square only", "ABCDEFGHIJKLMNOPQRST", false, 1, 18, 18, "ABCDEFGHIJKLMNOPQRST"},
        {"two regions", Repeat("0123456789", 2), false, 0, 8, 32, Repeat("0123456789", 2)},
        {"two wider regions", Repeat("01234567", 8), false, 0, 16, 36, Repeat("01234567", 8)},
        {"four regions", Repeat("0123456789", 12), false, 0, 32, 32, Repeat("0123456789", 12)},
        {"two blocks", Repeat("Data Matrix ", 17), false, 0, 52, 52, Repeat("Data Matrix ", 17)},
        {"sixteen regions", Repeat("Data, Matrix. ", 40), false, 0, 0, 0, Repeat("Data, Matrix. ", 40)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DmSymbol s = DM_buildSymbol(c.data, c.tilde, c.option);
        ASSERT_EQ(s.errorCode, 0);
        if (c.rows) {
            EXPECT_EQ(s.matrix.rows, c.rows);
            EXPECT_EQ(s.matrix.cols, c.cols);
        }
        const Readings r = ReadBoth(s.matrix, dir, "dm");
        EXPECT_EQ(Hex(r.zxing), Hex(c.expected)) << r.messages;
        EXPECT_EQ(Hex(r.dmtx), Hex(c.expected)) << r.messages;
    }
}

TEST(DataMatrix, Base256FieldsDecode) {
    SKIP_WITHOUT_READERS();
    TempDir dir;
    // A short field and one of 300 bytes (a two-byte length), after ASCII.
    std::string longData;
    for (int i = 0; i < 300; ++i) longData += static_cast<char>((i * 37 + 11) & 0xFF);
    for (const std::string& data : {std::string("\x00\x01\xFE\xFFZ", 5), longData}) {
        std::vector<std::uint8_t> cw = {'X' + 1};
        EXPECT_EQ(DM_encodeBase256(Bytes(data), 0, cw, false), data.size());
        EXPECT_EQ(cw[1], kDmLatchBase256);
        DmEncoding e{cw};
        const int row = DM_chooseSize(e, 0);
        ASSERT_GE(row, 0);
        const Readings r = ReadBoth(Matrix(e.codewords, row), dir, "b256");
        EXPECT_EQ(Hex(r.zxing), Hex("X" + data)) << r.messages;
        EXPECT_EQ(Hex(r.dmtx), Hex("X" + data)) << r.messages;
    }
}

// Runs of C40 and Text written directly, with every kind of value (shifts,
// Upper Shift) and the ending of an unfinished triple, decode to their data.
TEST(DataMatrix, C40AndTextRunsDecode) {
    struct Value {
        std::uint8_t byte;
        std::vector<int> values;
    };
    for (const Value& v : std::vector<Value>{{' ', {3}},
                                             {'!', {1, 0}},
                                             {'a', {2, 1}},
                                             {'`', {2, 0}},
                                             {127, {2, 31}},
                                             {0x80, {1, 30, 0, 0}},
                                             {0xC1, {1, 30, 14}},
                                             {0xE1, {1, 30, 2, 1}}}) {
        const DmC40Values& c = DM_C40Codes(v.byte);
        EXPECT_EQ(std::vector<int>(c.values.begin(), c.values.begin() + c.count), v.values) << int(v.byte);
    }
    SKIP_WITHOUT_READERS();
    TempDir dir;
    for (bool text : {false, true}) {
        for (const std::string& data : {std::string("AB\xE9z"), std::string("ab\xC9\xE9Z!"), std::string("Q\x01")}) {
            SCOPED_TRACE(Hex(data) + (text ? " text" : " C40"));
            std::vector<std::uint8_t> cw;
            DmSpecialTable table(data.size());
            std::size_t pos = 0;
            bool latch = true;
            while (pos < data.size()) {
                const DmC40Run run = DM_encodeC40(Bytes(data), pos, table, text, latch, cw);
                latch = false;
                pos = run.position;
            }
            DmEncoding e{cw, text ? DmMode::Text : DmMode::C40};
            const int row = DM_chooseSize(e, 0);
            ASSERT_GE(row, 0);
            const Readings r = ReadBoth(Matrix(e.codewords, row), dir, "c40");
            EXPECT_EQ(Hex(r.zxing), Hex(data)) << r.messages;
            EXPECT_EQ(Hex(r.dmtx), Hex(data)) << r.messages;
        }
    }
}

TEST(DataMatrix, SpecialBytesNeverGoIntoC40) {
    // FNC1 marked at position 4, met inside a C40 run: the run is taken back
    // and ends in ASCII before it.
    DmSpecialTable table(6);
    table[4].mark = 1;
    const std::string data = "ABCD\xE8X";
    std::vector<std::uint8_t> cw = {230, 89, 233};
    const DmC40Run run = DM_encodeC40(Bytes(data), 3, table, false, false, cw);
    EXPECT_TRUE(run.leftMode);
    EXPECT_EQ(run.position, 3u);
    EXPECT_EQ(Ints(cw), (std::vector<int>{230, 89, 233, kDmUnlatch}));
    // A run that wrote its own latch takes the latch back too.
    cw.clear();
    EXPECT_TRUE(DM_encodeC40(Bytes(data), 3, table, false, true, cw).latchRemoved);
    EXPECT_TRUE(cw.empty());
}

TEST(DataMatrix, ErrorResults) {
    EXPECT_EQ(DM_buildSymbol(std::string(2334, '1'), false, 0).errorCode, 0);
    EXPECT_EQ(DM_buildSymbol(std::string(2335, '1'), false, 0).errorCode, kDmErrorTooLong);
    std::string latin(1559, '1');
    latin[700] = '\xE9';
    EXPECT_EQ(DM_buildSymbol(latin, false, 0).errorCode, kDmErrorTooLongBinary);
    // Not too long, but two codewords a byte do not fit.
    EXPECT_EQ(DM_buildSymbol(std::string(1558, '\xE9'), false, 0).errorCode, kDmErrorTooLarge);
    // One ASCII codeword a byte: 1,558 fill the largest symbol.
    const std::string spaced = Repeat(" a", 780);
    EXPECT_EQ(DM_buildSymbol(spaced.substr(0, 1558), false, 0).errorCode, 0);
    EXPECT_EQ(DM_buildSymbol(spaced.substr(0, 1559), false, 0).errorCode, kDmErrorTooLarge);
    // Nothing to draw and no error.
    const DmSymbol empty = DM_buildSymbol("", false, 0);
    EXPECT_EQ(empty.errorCode, 0);
    EXPECT_EQ(empty.matrix.rows, 0);
}

TEST(DataMatrix, SizeOptions) {
    // Square only never gives a rectangle; option 15 starts at 16 x 16 in the
    // order of capacity (12 x 26 and 12 x 36 come after it).
    for (int n = 1; n <= 60; ++n) {
        const std::string data(static_cast<std::size_t>(n), 'a');
        const DmSymbol square = DM_buildSymbol(data, false, 1);
        EXPECT_EQ(square.matrix.rows, square.matrix.cols) << n;
        EXPECT_GE(DM_buildSymbol(data, false, 15).sizeRow, 5) << n;
    }
}

TEST(DataMatrix, DrawStepsPaintTheMatrix) {
    const DmSymbol s = DM_buildSymbol("QOR", false, 0);
    ASSERT_EQ(s.matrix.rows, 10);
    // 6 dots a module: 7.2 decipoints.
    const float m = 7.2f / 28.346455f;
    std::vector<std::uint8_t> painted(100, 0);
    float x = 0, y = 0;  // millimetres, y down from the lower left corner
    for (const DmDrawStep& step : DM_drawSteps(s.matrix, 6)) {
        if (step.kind == DmDrawStep::MoveX) x += step.millimetres;
        if (step.kind == DmDrawStep::MoveY) y += step.millimetres;
        if (step.kind == DmDrawStep::Square) {
            EXPECT_FLOAT_EQ(step.millimetres, m);
            const int col = static_cast<int>(std::lround(x / m));
            const int row = 10 + static_cast<int>(std::lround(y / m));
            ASSERT_TRUE(row >= 0 && row < 10 && col >= 0 && col < 10) << row << "," << col;
            EXPECT_EQ(painted[row * 10 + col]++, 0);
        }
    }
    EXPECT_EQ(painted, s.matrix.modules);
    EXPECT_NEAR(x, 10 * m, 1e-4);
    EXPECT_NEAR(y, 0, 1e-4);
}

}  // namespace qor
