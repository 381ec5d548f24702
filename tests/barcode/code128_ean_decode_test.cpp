// Code 128 and EAN/UPC symbols drawn by the engine and read back by two
// independent readers through the test rasteriser.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "support/barcode_decode.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

// Draws Code 128 and EAN/UPC symbols through whole requests and checks that outside programs read
// the expected text back. SymbolBytes turns data into printer output, which is rasterised from PCL
// or rendered by Ghostscript into an image file. ZXingReader and, in most tests, zbarimg then read
// that image, and their answers are compared with the texts in the case tables. Each test first
// names the tools it depends on, so that it is skipped where one is not installed. FirstText gives
// an empty string when nothing was read, which makes a comparison fail instead of reading an empty
// list.
std::string FirstText(const DecodeResult& r) { return r.symbols.empty() ? std::string() : r.symbols.front().text; }

// The data are copied into a zero-filled buffer of 512 bytes that the engine may change, so data
// must stay shorter than that. The true length goes in DataLength, which keeps the padding out of
// the symbol. The buffer lives until TakeText has copied the output.
std::string SymbolBytes(const std::string& data, std::uint32_t typeCode, std::uint32_t mode = kBarcodePcl) {
    BarcodeRequest r;
    r.TypeCode = typeCode;
    r.SymbolOptions = 1;  // no readable line
    r.Height = 24.0f;
    r.BarWidthList = "4";
    r.SpaceWidthList = "4";
    r.OutputMode = mode;
    std::vector<char> buffer(data.begin(), data.end());
    buffer.resize(512, '\0');
    r.Data = buffer.data();
    r.DataLength = static_cast<std::uint32_t>(data.size());
    return TakeText(DruckeVelmoorBarcode(r));
}

// The two readers have separate texts because they present the same symbol differently: for UPC-A
// 036000291452 zbarimg puts another 0 in front, and ZXingReader spells a tab as <HT>. An empty
// zbar text means that zbarimg's answer is not compared.
struct Case {
    std::string data;
    std::uint32_t typeCode;
    std::string format;  // ZXingReader's name
    std::string zxing;   // what ZXingReader reads
    std::string zbar;    // what zbarimg reads
};

// Every printable character (set B), every digit pair (set C, with the
// switches between sets), and control characters (set A).
std::string Printable() {
    std::string s;
    // Runs from 32 to 126, 95 characters. The bound also ends the loop at 127, the largest value
    // of a signed char, before c could overflow.
    for (char c = ' '; c < 127; ++c) s += c;
    return s;
}
std::string Pairs() {
    std::string s;
    // Tens and units are appended separately to keep the leading zero: 7 becomes "07". The result
    // is 200 digits long.
    for (int v = 0; v < 100; ++v) s += std::to_string(v / 10) + std::to_string(v % 10);
    return s;
}

TEST(Code128Decode, TextDigitsAndSetsReadByBothReaders) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    // The long strings are cut to keep the symbols short: the printable characters into 60 and 35,
    // the digit pairs into four pieces of 50. Cuts in the digits must fall on even positions, or
    // set C would encode other pairs than those listed.
    const std::vector<Case> cases = {
        {"Code 128 text", 24700, "Code128", "Code 128 text", "Code 128 text"},
        {"AB12345678X", 24700, "Code128", "AB12345678X", "AB12345678X"},
        {"12345678901", 24700, "Code128", "12345678901", "12345678901"},   // odd: a switch before the last
        {"1234567", 24703, "Code128", "01234567", "01234567"},             // set C: a leading 0
        {"QOR set A", 24701, "Code128", "QOR set A", "QOR set A"},        // set A: lower case behind SHIFT
        {"TAB\tCR\r", 24700, "Code128", "TAB<HT>CR<CR>", "TAB\tCR\r"},          // control bytes: set A
        {Printable().substr(0, 60), 24702, "Code128", Printable().substr(0, 60), Printable().substr(0, 60)},
        {Printable().substr(60), 24702, "Code128", Printable().substr(60), Printable().substr(60)},
        {Pairs().substr(0, 50), 24703, "Code128", Pairs().substr(0, 50), Pairs().substr(0, 50)},
        {Pairs().substr(50, 50), 24703, "Code128", Pairs().substr(50, 50), Pairs().substr(50, 50)},
        {Pairs().substr(100, 50), 24703, "Code128", Pairs().substr(100, 50), Pairs().substr(100, 50)},
        {Pairs().substr(150), 24703, "Code128", Pairs().substr(150), Pairs().substr(150)},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string pcl = SymbolBytes(c.data, c.typeCode);
        ASSERT_FALSE(pcl.empty()) << c.data;
        const SymbolReadings read = ReadPclSymbol(pcl, dir.file("c128.pgm"));
        // Has to stop the test here, since front() on an empty list is undefined. The reader's own
        // output is printed to show why nothing was found.
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.data << "\n" << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().format, c.format) << c.data;
        EXPECT_EQ(FirstText(read.zxing), c.zxing);
        if (!c.zbar.empty()) { EXPECT_EQ(FirstText(read.zbar), c.zbar) << read.zbar.output; }
    }
}

TEST(Code128Decode, Gs1DataCarryTheirIdentifier) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    struct Gs1Case {
        std::string data;
        std::uint32_t typeCode;
        std::string read;
    };
    // The brackets only mark the identifiers and are not encoded: "(10)12345" is read as 1012345.
    // In the last row the literal is split because a hex escape takes all hex digits that follow,
    // so "\x81123" would not be the byte 0x81 and three digits.
    const Gs1Case cases[] = {
        {"(01)09501101530003(17)250101", 24720, "010950110153000317250101"},
        {"(10)ABC123", 24720, "10ABC123"},
        {"(10)12345", 24720, "1012345"},                       // odd digits: the last in set B
        {"0000000000000000001", 24710, "00000000000000000019"},  // UCC: digit sum 1, check 9
        {"\x81" "123", 24700, "123"},                          // FNC1 and odd digits in the automatic form
    };
    TempDir dir;
    for (const Gs1Case& c : cases) {
        const std::string pcl = SymbolBytes(c.data, c.typeCode);
        // The image is written here because ZXingReader is run directly, with just the file name,
        // to get its long report. Both readers use this file before the next case overwrites it.
        ASSERT_TRUE(WritePgm(dir.file("gs1.pgm"), RasterisePclFitted(pcl, 80)));
        // The long form names the symbology identifier: ]C1 is Code 128 with FNC1 first.
        const ProcessResult r = RunProcess(FindTool("ZXingReader"), {dir.file("gs1.pgm")});
        // The quotes belong to the search, so a reading with extra characters before or after the
        // expected text does not match.
        EXPECT_NE(r.out.find("Text:       \"" + c.read + "\""), std::string::npos) << c.data << "\n" << r.out;
        EXPECT_NE(r.out.find("Identifier: ]C1"), std::string::npos) << c.data << "\n" << r.out;
        EXPECT_EQ(FirstText(ReadZbar(dir.file("gs1.pgm"))), c.read) << c.data;
    }
}

// A GS1 parser splits the element strings at the FNC1 that ends one of
// variable length; the reader shows it as <GS>.
TEST(Code128Decode, Gs1ElementStringsOfVariableLengthAreEndedForTheReader) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    // Identifier 10 has a variable length, so a separator must follow its value when another
    // element comes after it. Identifier 01 has a fixed 14 digits and needs none: in the second
    // case <GS> stands after AB12 but not before the 10. The last element is not followed by one
    // either.
    const struct {
        std::string data;
        std::string read;
    } cases[] = {
        {"(10)ABC123(21)XYZ", "10ABC123<GS>21XYZ"},
        {"(01)09501101530003(10)AB12(17)250101", "010950110153000310AB12<GS>17250101"},
    };
    TempDir dir;
    for (const auto& c : cases) {
        // Only ZXingReader's half of the readings is checked, which is why zbarimg is not required
        // above.
        const SymbolReadings read = ReadPclSymbol(SymbolBytes(c.data, 24720), dir.file("gs1.pgm"));
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.data << "\n" << read.zxing.output;
        EXPECT_EQ(FirstText(read.zxing), c.read) << c.data << "\n" << read.zxing.output;
    }
}

TEST(EanUpcDecode, MainSymbolsReadByBothReaders) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    // Most data come without their check digit, which the engine has to add. For 590123412345 the
    // weights 1 and 3 from the left give 17 + 3 * 22 = 83, so the digit is 7. The second row
    // brings its own digit, which must not be added again. UPC-E takes its digit from the expanded
    // number: 123456 stands for 01234500006, which gives 36 + 9 = 45 and so 5.
    const std::vector<Case> cases = {
        {"590123412345", 24630, "EAN-13", "5901234123457", "5901234123457"},
        {"4006381333931", 24630, "EAN-13", "4006381333931", "4006381333931"},
        {"9638507", 24620, "EAN-8", "96385074", "96385074"},
        {"03600029145", 24600, "UPC-A", "036000291452", "0036000291452"},
        {"123456", 24610, "UPC-E", "01234565", "0012345000065"},  // zbarimg reads it expanded
        {"1123456", 24610, "UPC-E", "11234562", ""},               // number system 1: zbarimg reads no such
        {"638507", 24803, "EAN-8", "06385071", "06385071"},        // EAN Velo: a 0 in front
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string pcl = SymbolBytes(c.data, c.typeCode);
        const SymbolReadings read = ReadPclSymbol(pcl, dir.file("ean.pgm"));
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.data << "\n" << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().format, c.format) << c.data;
        EXPECT_EQ(FirstText(read.zxing), c.zxing);
        if (!c.zbar.empty()) { EXPECT_EQ(FirstText(read.zbar), c.zbar) << read.zbar.output; }
    }
}

TEST(EanUpcDecode, PostScriptSymbolsReadAfterGhostscript) {
    QOR_SKIP_WITHOUT_TOOL("gs");
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    const std::vector<Case> cases = {
        {"590123412345", 24630, "EAN-13", "5901234123457", "5901234123457"},
        {"PS 128 12345678", 24700, "Code128", "PS 128 12345678", "PS 128 12345678"},
    };
    TempDir dir;
    for (const Case& c : cases) {
        const std::string ps = SymbolBytes(c.data, c.typeCode, kBarcodePostScript);
        PostScriptPage page;
        page.widthPt = 300;
        // Ghostscript's exit code is checked before the readers run, so that a PostScript error is
        // reported with its own message and not as an unreadable symbol.
        const DecodeResult drawn = RenderPostScript(ps, page, dir.file("ps.png"));
        ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
        const DecodeResult zxing = ReadZXing(dir.file("ps.png"));
        ASSERT_FALSE(zxing.symbols.empty()) << c.data << "\n" << zxing.output;
        EXPECT_EQ(zxing.symbols.front().format, c.format);
        EXPECT_EQ(FirstText(zxing), c.zxing);
        EXPECT_EQ(FirstText(ReadZbar(dir.file("ps.png"))), c.zbar);
    }
}

}  // namespace
}  // namespace qor::test
