// The reading chain that barcode tests stand on: a Code 39 symbol drawn here
// from the standard's bar patterns, as PCL rectangles through the test
// rasteriser and as PostScript through gs, is read back by two independent
// readers to the same data.
#include "support/barcode_decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <string_view>

#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor::test {

namespace {

// Code 39 (ISO/IEC 16388, table of character encodation): nine elements,
// bar and space in turn from a bar, '1' wide and '0' narrow.
struct Code39Char {
    char c;
    const char* elements;
};
constexpr Code39Char kCode39[] = {
    {'0', "000110100"}, {'1', "100100001"}, {'2', "001100001"}, {'3', "101100000"}, {'4', "000110001"},
    {'5', "100110000"}, {'6', "001110000"}, {'7', "000100101"}, {'8', "100100100"}, {'9', "001100100"},
    {'A', "100001001"}, {'B', "001001001"}, {'C', "101001000"}, {'D', "000011001"}, {'E', "100011000"},
    {'F', "001011000"}, {'G', "000001101"}, {'H', "100001100"}, {'I', "001001100"}, {'J', "000011100"},
    {'K', "100000011"}, {'L', "001000011"}, {'M', "101000010"}, {'N', "000010011"}, {'O', "100010010"},
    {'P', "001010010"}, {'Q', "000000111"}, {'R', "100000110"}, {'S', "001000110"}, {'T', "000010110"},
    {'U', "110000001"}, {'V', "011000001"}, {'W', "111000000"}, {'X', "010010001"}, {'Y', "110010000"},
    {'Z', "011010000"}, {'-', "010000101"}, {'.', "110000100"}, {' ', "011000100"}, {'$', "010101000"},
    {'/', "010100010"}, {'+', "010001010"}, {'%', "000101010"}, {'*', "010010100"},
};

// Narrow 6 dots, wide 15 (ratio 2.5), bars 300 dots high: in decipoints.
constexpr double kNarrow = 7.2, kWide = 18, kHeight = 360;

const char* Elements(char c) {
    for (const Code39Char& e : kCode39)
        if (e.c == c) return e.elements;
    return nullptr;
}

std::string Dp(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", v);
    return text;
}

// The symbol with its start and stop characters, as the widths of its
// elements (bars at even places) with a narrow gap after each character.
std::vector<double> Code39Widths(std::string_view data) {
    std::vector<double> widths;
    const std::string all = "*" + std::string(data) + "*";
    for (std::size_t k = 0; k < all.size(); ++k) {
        const char* e = Elements(all[k]);
        for (int i = 0; i < 9; ++i) widths.push_back(e[i] == '1' ? kWide : kNarrow);
        if (k + 1 < all.size()) widths.push_back(kNarrow);
    }
    return widths;
}

std::string Code39Pcl(std::string_view data, int direction) {
    std::string pcl = "\x1b&a" + std::to_string(direction) + "P";
    const std::vector<double> widths = Code39Widths(data);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        if (i % 2 == 0) pcl += "\x1b*c" + Dp(widths[i]) + "h" + Dp(kHeight) + "vP";
        pcl += "\x1b&a+" + Dp(widths[i]) + "H";
    }
    return pcl;
}

// The same bars in PostScript, 600 units an inch, y down, from the current point.
std::string Code39PostScript(std::string_view data) {
    std::string ps;
    const std::vector<double> widths = Code39Widths(data);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        const std::string w = Dp(widths[i] * 600 / 720);
        if (i % 2 == 0) ps += "currentpoint " + w + " " + Dp(kHeight * 600 / 720) + " rectfill\n";
        ps += w + " 0 rmoveto\n";
    }
    return ps;
}

std::vector<std::string> Texts(const DecodeResult& r) {
    std::vector<std::string> texts;
    for (const DecodedSymbol& s : r.symbols) texts.push_back(s.text);
    return texts;
}

}  // namespace

TEST(BarcodeDecode, Code39DrawnInPclReadsBackInEveryDirection) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const std::string data = "QOR-39 $/+%.";
    for (int direction : {0, 90, 180, 270}) {
        // A quiet zone of more than ten narrow elements on every side.
        const SymbolReadings r =
            ReadPclSymbol(Code39Pcl(data, direction), dir.file("code39-" + std::to_string(direction) + ".pgm"), 80);
        ASSERT_TRUE(r.zxing.ran) << r.zxing.output;
        ASSERT_EQ(r.zxing.symbols.size(), 1u) << direction << ": " << r.zxing.output;
        EXPECT_EQ(r.zxing.symbols[0].format, "Code39");
        EXPECT_EQ(r.zxing.symbols[0].text, data) << direction;
        EXPECT_EQ(r.zbar.exitCode, 0) << direction << ": " << r.zbar.output;
        EXPECT_EQ(Texts(r.zbar), std::vector<std::string>{data}) << direction;
    }
}

TEST(BarcodeDecode, ReadersFindNothingOnBlankPaper) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const std::string path = dir.file("blank.pgm");
    ASSERT_TRUE(WritePgm(path, RasterisePclFitted("", 40)));
    const DecodeResult zxing = ReadZXing(path);
    EXPECT_EQ(zxing.exitCode, 0);  // it says nothing through its status
    EXPECT_TRUE(zxing.symbols.empty()) << zxing.output;
    EXPECT_TRUE(ReadZXingBytes(path).symbols.empty());
    const DecodeResult zbar = ReadZbar(path);
    EXPECT_EQ(zbar.exitCode, 4);
    EXPECT_TRUE(zbar.symbols.empty());
}

TEST(BarcodeDecode, Code39DrawnInPostScriptReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("gs");
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const std::string data = "QOR39";
    PostScriptPage page;
    page.widthPt = 110;
    page.heightPt = 60;
    const std::string png = dir.file("code39.png");
    const DecodeResult drawn = RenderPostScript(Code39PostScript(data), page, png);
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    const DecodeResult bytes = ReadZXingBytes(png);
    ASSERT_EQ(bytes.symbols.size(), 1u) << bytes.output;
    EXPECT_EQ(bytes.symbols[0].text, data);
    EXPECT_EQ(Texts(ReadZbar(png)), std::vector<std::string>{data});
    // A PostScript error is reported, not taken for a picture.
    const DecodeResult broken = RenderPostScript("nosuchoperator\n", page, dir.file("broken.png"));
    EXPECT_NE(broken.exitCode, 0);
    EXPECT_NE(broken.output.find("undefined"), std::string::npos) << broken.output;
}

}  // namespace qor::test
