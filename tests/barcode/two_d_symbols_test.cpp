// PDF417 and QR Code requests drawn by the engine's primitives: the PCL form
// through the test rasteriser and the PostScript form through gs, read back
// by independent readers; errors become the error mark.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "barcode/barcode_request.h"
#include "barcode/barcode_test_support.h"
#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

std::string Draw(std::uint32_t typeCode, std::string data, std::uint32_t mode, float height,
                 const char* bars = "", const char* spaces = "", std::uint32_t options = 0, bool measured = false) {
    BarcodeRequest r;
    r.TypeCode = typeCode;
    r.OutputMode = mode;
    r.Height = height;
    r.BarWidthList = bars;
    r.SpaceWidthList = spaces;
    r.SymbolOptions = options;
    r.DataLength = measured ? 0 : static_cast<std::uint32_t>(data.size());
    std::vector<char> buffer(data.begin(), data.end());
    buffer.push_back('\0');
    r.Data = buffer.data();
    return TakeText(DruckeVelmoorBarcode(r));
}

std::string FirstText(const DecodeResult& r) { return r.symbols.empty() ? std::string() : r.symbols.front().text; }

TEST(TwoDimensionalSymbols, PclReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const std::string pdf = Draw(24850, "PDF417 drawn by the primitives 1234567890123", kBarcodePcl, 10);
    SymbolReadings read = ReadPclSymbol(pdf, dir.file("pdf417.pgm"), 60);
    EXPECT_EQ(FirstText(read.zxing), "PDF417 drawn by the primitives 1234567890123") << read.zxing.output;

    // A height below 0 draws dark modules; the module is 6 dots.
    const std::string qr = Draw(24860, "QR DRAWN BY THE PRIMITIVES", kBarcodePcl, -10, "6");
    read = ReadPclSymbol(qr, dir.file("qr.pgm"), 60);
    EXPECT_EQ(FirstText(read.zxing), "QR DRAWN BY THE PRIMITIVES") << read.zxing.output;
    EXPECT_EQ(FirstText(read.zbar), "QR DRAWN BY THE PRIMITIVES") << read.zbar.output;

    // A request whose length is 0 has its text measured.
    const std::string measured = Draw(24860, "MEASURED", kBarcodePcl, -10, "6", "", 0, true);
    read = ReadPclSymbol(measured, dir.file("measured.pgm"), 60);
    EXPECT_EQ(FirstText(read.zbar), "MEASURED") << read.zbar.output;

    // A height above 0 draws the inverse symbol: white modules on a dark square.
    const std::string inverse = Draw(24861, "QR INVERSE", kBarcodePcl, 10, "6");
    EXPECT_NE(inverse.find("1P"), std::string::npos);
    read = ReadPclSymbol(inverse, dir.file("inverse.pgm"), 60);
    EXPECT_EQ(FirstText(ReadZbar(dir.file("inverse.pgm"), {"-Stest-inverted"})), "QR INVERSE");
}

TEST(TwoDimensionalSymbols, PostScriptReadsBack) {
    QOR_SKIP_WITHOUT_TOOL("gs");
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    PostScriptPage page;
    page.widthPt = 300;
    page.heightPt = 300;
    page.startX = 300;
    page.startY = 1500;
    const std::string pdf = Draw(24850, "PDF417 IN POSTSCRIPT", kBarcodePostScript, 10);
    DecodeResult drawn = RenderPostScript(pdf, page, dir.file("pdf417.png"));
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    EXPECT_EQ(FirstText(ReadZXing(dir.file("pdf417.png"))), "PDF417 IN POSTSCRIPT");

    // PostScript fills in the current grey, not by the PCL white fill: the
    // inverse symbol's modules are drawn in white grey, else the square
    // would be all black.
    const std::string inverse = Draw(24860, "QR INVERSE IN POSTSCRIPT", kBarcodePostScript, 10, "6");
    drawn = RenderPostScript(inverse, page, dir.file("inverse.png"));
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    EXPECT_EQ(FirstText(ReadZbar(dir.file("inverse.png"), {"-Stest-inverted"})), "QR INVERSE IN POSTSCRIPT");
}

TEST(TwoDimensionalSymbols, ErrorsPrintTheMark) {
    struct Row {
        std::uint32_t typeCode;
        std::string data;
        const char* spaces;
        const char* bars;
        const char* mark;
    };
    const Row rows[] = {
        {24860, "lower case", "2", "", "Err: 64"},
        {24860, "KANJI", "4", "", "Err: 65"},
        {24860, std::string(3000, 'x'), "", "", "Err: 21"},
        {24850, "three rows cannot hold this in 30 columns: " + std::string(300, 'x'), "", "3", "Err: 42"},
    };
    for (const Row& row : rows) {
        const std::string out = Draw(row.typeCode, row.data, kBarcodePcl, -10, row.bars, row.spaces, 1);
        EXPECT_NE(out.find(row.mark), std::string::npos) << row.mark << "\n" << out.substr(0, 200);
        EXPECT_EQ(out.find("*c"), std::string::npos) << row.mark;  // no module drawn: the mark alone
    }
}

}  // namespace
}  // namespace qor::test
