// PRESCRIBE barcode commands through the built qor: the emulation writes a
// barcode font selection with the data, the filter has the barcode engine
// draw it, and independent readers read the printed symbol back.
#include <gtest/gtest.h>

#include <string>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string Convert(const std::string& job) { return ConvertWithIni(job, "[GLOBAL]\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=\\x1BE\n"); }

TEST(PrescribeBarcodesE2E, BarcCode128PrintsASymbolThatReads) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    // Code 128 (type 24) without text, bars a third of an inch high; the text
    // behind the block is printed in the font selected again after it.
    const std::string out =
        Convert(E + "&a300h300V!R! BARC 24, N, 'QOR-PRE 128', 0.3, 0.3; EXIT;\f");
    EXPECT_NE(out.find(E + "*vT"), std::string::npos) << "the block's EXIT";
    TempDir dir;
    const SymbolReadings read = ReadPclSymbol(out, dir.file("barc.pgm"));
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols.front().format, "Code128");
    EXPECT_EQ(read.zxing.symbols.front().text, "QOR-PRE 128");
    ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols.front().text, "QOR-PRE 128");
}

TEST(PrescribeBarcodesE2E, XbarPrintsAPdf417ThatReads) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    // Module length 0.01 inch (three times it in 1/600 inch: 18), rows and
    // columns left to the engine; the data run from behind XBAR's ';' to the
    // ';' before ENDB, line ends included.
    const std::string out = Convert(E + "&a300h600V!R! XBCP 1, 0.01; XBCP 3, 2; XBAR;\r\nQOR PRESCRIBE PDF417 12345;\r\nENDB; EXIT;\f");
    TempDir dir;
    const SymbolReadings read = ReadPclSymbol(out, dir.file("xbar.pgm"), 60);
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols.front().format, "PDF417");
    EXPECT_EQ(read.zxing.symbols.front().text, "<CR><LF>QOR PRESCRIBE PDF417 12345");
}

TEST(PrescribeBarcodesE2E, BarcQrCodeAndDataMatrixPrintSymbolsThatRead) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    struct Case {
        const char* command;
        const char* format;
        const char* text;
    } cases[] = {
        {"BARC 102, 10, 4, 0, 2, 1, 'QOR PRE QR';", "QRCode", "QOR PRE QR"},
        {"BARC 100, 10, 1, 0, 0, 0, 'QOR PRE DM';", "DataMatrix", "QOR PRE DM"},
    };
    for (const Case& c : cases) {
        // The text behind the block stays text: the symbol does not take the
        // primary font.
        const std::string out = Convert(E + "&a300h600V!R! UNIT D; " + c.command + " EXIT;after\f");
        EXPECT_NE(out.find("\x0f" + E + "*vTafter\f"), std::string::npos) << c.command;
        TempDir dir;
        const SymbolReadings read = ReadPclSymbol(out, dir.file("two.pgm"), 80);
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.command << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().format, c.format);
        EXPECT_EQ(read.zxing.symbols.front().text, c.text);
    }
}

}  // namespace
}  // namespace qor::test
