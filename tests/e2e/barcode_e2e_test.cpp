// Barcodes through the built qor: Code 39, Code 128 and EAN-13 font
// selections and an ESC * z request become the symbol's bars and moves in
// the job; linear, PDF417 and QR Code font selections print symbols that
// read back.
#include <gtest/gtest.h>

#include <string>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string Convert(const std::string& job) { return ConvertWithIni(job, "[GLOBAL]\n"); }

// Code 39 "A" with narrow bars and spaces of 4 dots (4.8 decipoints), wide
// ones of 8 (9.6), bars v decipoints high: start/stop 010010100, A
// 100001001, each followed by a narrow gap; the cursor goes to the top of
// the bars first and back to the base line after them.
std::string SymbolA(const std::string& v) {
    const std::string bn = E + "*c4.8h" + v + "vP", bw = E + "*c9.6h" + v + "vP";
    const std::string mnw = E + "&a+14.4H", mnn = E + "&a+9.6H";
    const std::string star = bn + mnw + bn + mnn + bw + mnw + bw + mnw + bn + mnn;
    const std::string a = bw + mnw + bn + mnn + bn + mnw + bn + mnn + bw + mnw;
    return E + "&a-" + v + "V" + star + a + star + E + "&a+" + v + "V";
}

TEST(BarcodeE2E, Code39FontSelectionAndEscZRequest) {
    // Font selection: spacing 1 (no readable line), bars 36 points high,
    // widths 4 dots. ESC * z: Code 39 (0 V), module 2 x 2 = 4 dots (2 S), ratio
    // 2 (2 O), height 100 x 0.416 x 0.5 = 20.8 points (208 decipoints),
    // drawn upward from the cursor (moves around the symbol).
    const std::string job = "x" + E + "(s1p0h36v4s4b24670T" + "\x0f" + "A" + E + "(s0p10h0s0b4099T" + "y" + E +
                            "*z0V" + E + "*z2S" + E + "*z2O" + E + "*z100H" + E + "*z<A>Z" + "z\f";
    const std::string expected = "x\x0f" + SymbolA("360") + E + "(s0p10h0s0b4099T" + "y" + E + "&a+208V" +
                                 SymbolA("208") + E + "&a-208V" + "z\f";
    EXPECT_EQ(Convert(job), expected);
}

TEST(BarcodeE2E, Code39FontSelectionPrintsASymbolThatReads) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    const std::string job = E + "E" + E + "&a300h300V" + E + "(s1p0h24v4s4b24670T" + "QOR 39-E2E" + E +
                            "(s0p10h0s0b4099T" + "\f";
    const std::string out = Convert(job);
    TempDir dir;
    const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"));
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols.front().text, "QOR 39-E2E");
    ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols.front().text, "QOR 39-E2E");
}

TEST(BarcodeE2E, Code128AndEan13FontSelectionsPrintSymbolsThatRead) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    struct Case {
        const char* typeface;
        const char* text;
        const char* zxing;
        const char* zbar;
    };
    const Case cases[] = {
        {"24700", "QOR-128 e2e 12345678", "QOR-128 e2e 12345678", "QOR-128 e2e 12345678"},
        {"24630", "590123412345", "5901234123457", "5901234123457"},  // the check digit added
    };
    for (const Case& c : cases) {
        const std::string job = E + "E" + E + "&a300h300V" + E + "(s1p0h24v4s4b" + c.typeface + "T" + c.text + E +
                                "(s0p10h0s0b4099T" + "\f";
        const std::string out = Convert(job);
        TempDir dir;
        const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"));
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.text << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().text, c.zxing);
        ASSERT_FALSE(read.zbar.symbols.empty()) << c.text << read.zbar.output;
        EXPECT_EQ(read.zbar.symbols.front().text, c.zbar);
    }
}

TEST(BarcodeE2E, InterleavedTwoOfFiveFollowsTheAutoLengthKey) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    // Five digits: a leading 0 makes them even; without the key the symbol is
    // followed by error 28.
    const std::string job = E + "E" + E + "&a300h300V" + E + "(s1p0h24v5s5b24640T" + "12345" + E +
                            "(s0p10h0s0b4099T" + "\f";
    for (const bool adjust : {true, false}) {
        TempDir dir;
        WriteFile(dir.file("in.prn"), job);
        WriteFile(dir.file("qor.ini"), adjust ? "[GLOBAL]\n2OF5AUTOLENAJUSTMENT=ON\n" : "[GLOBAL]\n");
        const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        const std::string out = ReadFile(dir.file("out.prn"));
        EXPECT_EQ(out.find("Err: 28") != std::string::npos, !adjust) << adjust;
        const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"));
        ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().text, "012345");
        ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
        EXPECT_EQ(read.zbar.symbols.front().text, "012345");
    }
}

TEST(BarcodeE2E, TwoDimensionalFontSelectionsPrintSymbolsThatRead) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    // PDF417: spacing 9 chooses the level by the codeword count.
    std::string out = Convert(E + "E" + E + "&a300h900V" + E + "(s9p0h10v0s0b24850T" + "QOR PDF417 E2E 1234567890123" +
                              E + "(s0p10h0s0b4099T" + "\f");
    SymbolReadings read = ReadPclSymbol(out, dir.file("pdf417.pgm"), 60);
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols.front().text, "QOR PDF417 E2E 1234567890123");
    // QR Code at level 3 (spacing), modules of 6 dots (style); a height
    // above 0 prints it light on a dark square.
    out = Convert(E + "E" + E + "&a300h900V" + E + "(s3p0h10v6s0b24860T" + "QOR QR E2E" + E + "(s0p10h0s0b4099T" + "\f");
    ReadPclSymbol(out, dir.file("qr.pgm"), 60);
    const DecodeResult zbar = ReadZbar(dir.file("qr.pgm"), {"-Stest-inverted"});
    ASSERT_FALSE(zbar.symbols.empty()) << zbar.output;
    EXPECT_EQ(zbar.symbols.front().text, "QOR QR E2E");
}

TEST(BarcodeE2E, BarcodesSwitchedOffPassTheTextThrough) {
    const std::string job = E + "(s1p0h36v4s4b24670T" + "A" + E + "(s0p10h0s0b4099T" + "\f";
    TempDir dir;
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nBARCODES=OFF\n");
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadFile(dir.file("out.prn")), job);
}

}  // namespace
}  // namespace qor::test
