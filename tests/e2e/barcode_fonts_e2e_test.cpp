// The barcode-font emulation through the built qor: font files sent once in
// place of a printer's fonts, and another maker's barcode font printed as
// the symbol it stands for.
#include <gtest/gtest.h>

#include <string>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string Convert(TempDir& dir, const std::string& job) {
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\n");
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(dir.file("out.prn"));
}

TEST(BarcodeFontsE2E, AFontFileIsSentOnceAheadOfTheSelection) {
    TempDir dir;
    WriteFile(dir.file("kyo.mac"), "KYOFONT");
    WriteFile(dir.file("wuk_ocrb.mac"), "OCRB");
    const std::string kyo = E + "(s0p10h0s0b8T";
    const std::string ocrb = E + "(s1p10v0s0b10450T";
    const std::string out = Convert(dir, kyo + "a" + kyo + "b" + ocrb + "c" + ocrb + "d\f");
    // The first selection of typeface 8 is followed by the file and by the
    // selection again; the second stays as it is. Typeface 10450 needs symbol
    // set 10U: the first time the file and the selection with it, later the
    // symbol set alone ahead of the selection.
    EXPECT_EQ(out, kyo + "KYOFONT" + E + "(s0p10.00h0s0b8T" + "a" + kyo + "b" + ocrb + "OCRB" + E + "(10U" + E + "(10U" +
                       E + "(s1p10.00v0s0b10450T" + "c" + E + "(10U" + ocrb + "d\f");
}

// A readable line in font 5 (pitch 15) needs the OCR-B font: it is sent once,
// ahead of the barcode selection, which is read again behind it.
TEST(BarcodeFontsE2E, TheOcrBFontGoesAheadOfTheFirstBarcodeThatNeedsIt) {
    TempDir dir;
    WriteFile(dir.file("ocr_bsc.mac"), "OCRBSC");
    const std::string barcode = E + "(s1p15h24v4s4b24670T";
    const std::string courier = E + "(s0p10h0s0b4099T";
    const std::string out = Convert(dir, "x" + barcode + "A" + courier + "y" + barcode + "B" + courier + "\f");
    EXPECT_EQ(out.substr(0, 7), "xOCRBSC");
    EXPECT_EQ(out.find("OCRBSC", 7), std::string::npos);
    EXPECT_EQ(out.find("(s1p15"), std::string::npos);  // no part of the selection is left
    EXPECT_EQ(out.find("A" + courier), std::string::npos);
    EXPECT_EQ(out.find("B" + courier), std::string::npos);
}

// A symbol set of the bitmapped barcode fonts sends their files straight to
// the output, each once; the ZIP font goes with its macro id 2.
TEST(BarcodeFontsE2E, BitmappedBarcodeFontsAreSentOnce) {
    TempDir dir;
    WriteFile(dir.file("bc_39_4.mac"), "B4");
    WriteFile(dir.file("bc_39_8.mac"), "B8");
    WriteFile(dir.file("usps_zip.mac"), "ZIP");
    const std::string out = Convert(dir, E + "(0Ya" + E + "(0Yb" + E + "(15Yc\f");
    EXPECT_EQ(out, "B4B8" + E + "(0Ya" + E + "(0Yb" + E + "&f2YZIP" + E + "(15Yc\f");
}

TEST(BarcodeFontsE2E, MissingFontFilesLeaveTheJobAsItIs) {
    TempDir dir;
    const std::string job = E + "(s0p10h0s0b8Ta" + E + "(0O" + E + "(s0p10h0s0b104Tb\f";
    EXPECT_EQ(Convert(dir, job), job);
}

// The B&M Code 39 font (symbol set 0Y, style, spacing and stroke weight 0)
// prints as a Code 39 symbol of the text between its asterisks, a comma
// standing for a blank.
TEST(BarcodeFontsE2E, AKnownBarcodeFontPrintsTheSymbol) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const std::string out = Convert(dir, E + "E" + E + "&a300h300V" + E + "(0Y" + E + "(s0p4.69h12v0s0b0T" +
                                             "*QOR,39*" + E + "(s0p10h0s0b4099T" + "\f");
    EXPECT_EQ(out.find("*QOR"), std::string::npos);
    TempDir pictures;
    const SymbolReadings read = ReadPclSymbol(out, pictures.file("job.pgm"));
    ASSERT_FALSE(read.zxing.symbols.empty()) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols.front().text, "QOR 39");
    ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols.front().text, "QOR 39");
}

// A font selection of each further family prints its text as the symbol.
TEST(BarcodeFontsE2E, FontSelectionsOfMoreFamiliesReadBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    struct Case {
        const char* selection;
        const char* text;
        const char* read;  // as ZXingReader gives it
    } cases[] = {
        {"(s1p0h24v4s4b24750T", "A123456B", "123456"},            // Codabar, start and stop not shown
        {"(s1p0h24v4s4b24690T", "QOR-93", "QOR-93"},              // Code 93
        {"(s1p0h0v8s8b24820T", "QOR Data Matrix", "QOR Data Matrix"},  // Data Matrix
    };
    for (const Case& c : cases) {
        TempDir dir;
        const std::string out = Convert(dir, E + "E" + E + "&a300h300V" + E + c.selection + c.text + E +
                                                 "(s0p10h0s0b4099T" + "\f");
        const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"));
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.selection << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().text, c.read) << c.selection;
    }
}

// In a PostScript job with barcodes in PostScript switched on, a barcode
// font's text becomes the symbol drawn in PostScript.
TEST(BarcodeFontsE2E, APostScriptJobGetsTheSymbolInPostScript) {
    QOR_SKIP_WITHOUT_TOOL("gs");
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    TempDir dir;
    WriteFile(dir.file("in.prn"), "%!PS-Adobe-3.0\n" + E + "(s1p0h24v4s4b24670T" + "PS-E2E" + E + "(s0p10h0s0b4099T\n");
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nBARCODESPOSTSCRIPT=ON\n");
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/"}, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    const std::string out = ReadFile(dir.file("out.prn"));
    EXPECT_EQ(out.find("PS-E2E"), std::string::npos);
    const std::size_t begin = out.find("0 setlinecap");
    const std::size_t end = out.rfind("closepath");
    ASSERT_NE(begin, std::string::npos);
    ASSERT_NE(end, std::string::npos);
    PostScriptPage page;
    page.widthPt = 300;
    const DecodeResult drawn = RenderPostScript(out.substr(begin, end + 9 - begin), page, dir.file("ps.png"));
    ASSERT_EQ(drawn.exitCode, 0) << drawn.output;
    const DecodeResult read = ReadZXing(dir.file("ps.png"));
    ASSERT_FALSE(read.symbols.empty()) << read.output;
    EXPECT_EQ(read.symbols.front().text, "PS-E2E");
}

}  // namespace
}  // namespace qor::test
