// Code 39 symbols drawn by the engine, read back by two independent readers:
// the PCL form through the test rasteriser, the PostScript form through gs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

std::string FirstText(const DecodeResult& r) { return r.symbols.empty() ? std::string() : r.symbols.front().text; }

// Draws the data as Code 39 of the given type (no readable line) and reads it.
std::string SymbolBytes(std::string data, std::uint32_t typeCode, std::uint32_t mode,
                        std::uint32_t direction = 0) {
    BarcodeRequest r;
    r.TypeCode = typeCode;
    r.SymbolOptions = 1;
    r.Height = 24.0f;
    r.BarWidthList = "4";
    r.SpaceWidthList = "4";
    r.OutputMode = mode;
    r.PrintDirection = direction;
    std::vector<char> buffer(data.begin(), data.end());
    buffer.resize(256, '\0');
    r.Data = buffer.data();
    return TakeText(DruckeVelmoorBarcode(r));
}

struct Case {
    const char* data;
    std::uint32_t typeCode;
    const char* read;  // what a reader gives back: the data, its check character, or full ASCII pairs raw
};

const Case kCases[] = {
    {"QOR-39 $/+%.", 24670, "QOR-39 $/+%."},
    {"ABC", 24671, "ABCX"},                  // 10 + 11 + 12 = 33: check character X
    {"Hello", 24680, "H+E+L+L+O"},           // full ASCII, read raw
    {"0123456789", 24670, "0123456789"},
};

TEST(Code39Decode, PclSymbolsReadByBothReaders) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    for (const Case& c : kCases) {
        const std::string pcl = SymbolBytes(c.data, c.typeCode, kBarcodePcl);
        ASSERT_FALSE(pcl.empty()) << c.data;
        const SymbolReadings read = ReadPclSymbol(pcl, dir.file("code39.pgm"));
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.data << "\n" << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().format, "Code39");
        EXPECT_EQ(FirstText(read.zxing), c.read);
        EXPECT_EQ(FirstText(read.zbar), c.read) << read.zbar.output;
    }
}

TEST(Code39Decode, TurnedSymbolReads) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    for (std::uint32_t direction : {90u, 180u, 270u}) {
        const std::string pcl = SymbolBytes("TURN 90", 24670, kBarcodePcl, direction);
        const SymbolReadings read = ReadPclSymbol(pcl, dir.file("turned.pgm"));
        EXPECT_EQ(FirstText(read.zxing), "TURN 90") << direction << "\n" << read.zxing.output;
        EXPECT_EQ(FirstText(read.zbar), "TURN 90") << direction;
    }
}

TEST(Code39Decode, PostScriptSymbolReadsAfterGhostscript) {
    QOR_SKIP_WITHOUT_TOOL("gs");
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const std::string ps = SymbolBytes("PS-39", 24670, kBarcodePostScript);
    PostScriptPage page;
    page.widthPt = 260;
    const DecodeResult drawn = RenderPostScript(ps, page, dir.file("code39.png"));
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    EXPECT_EQ(FirstText(ReadZXing(dir.file("code39.png"))), "PS-39");
    EXPECT_EQ(FirstText(ReadZbar(dir.file("code39.png"))), "PS-39");
}

}  // namespace
}  // namespace qor::test
