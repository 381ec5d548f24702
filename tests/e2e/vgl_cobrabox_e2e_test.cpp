// The Printronix VGL and COBRA box emulations through the built qor: a job in
// the emulated language gives the same output as the PCL the emulation is to
// write, handed to qor without it; their barcodes read back; data that are
// not the emulation's own pass on.
#include <gtest/gtest.h>

#include <string>

#include "support/barcode_decode.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string Convert(const std::string& job, const std::string& ini) { return ConvertWithIni(job, ini); }

const std::string kPlain = "[GLOBAL]\n";
const std::string kVgl = "[GLOBAL]\nPRINTRONIXEMULATION_VGL=ON\n";
const std::string kCobra = "[GLOBAL]\nCOBRABOX_EMULATION=ON\n";

// A text run at the size of ^M0101 (10 characters an inch, 120 decipoints
// high) as an HP-GL/2 label in the standard typeface.
std::string Label(const std::string& text) {
    return E + "&a+120.0V" + E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.210,0.423;DT\x03;LB" + text + "\x03;" +
           E + "%1A" + E + "&a-120.0V";
}

TEST(VglCobraBoxE2E, VglTextPositionsRectanglesAndBoxes) {
    const std::string vgl = "^M0101^J00500\r\nABC\r\n^T0105^/DEF\r\n^R^LS01010505^-^R^LB0100020012^,";
    const std::string pcl = E + "&a360.0V" + Label("ABC") + E + "&a770.0H" + Label("DEF") + E + "*c730.0h3650.0v1P" +
                            E + "&fS" + E + "*c720.0h10.0v0p1440.0v20.0h0P" + E + "&a+720.0H" + E +
                            "*c1440.0v20.0h0P" + E + "&a-720.0h+1430.0V" + E + "*c720.0h10.0v0P" + E + "&f1S" + E +
                            "&l0H";
    const std::string expected = Convert(pcl, kPlain);
    ASSERT_NE(expected.find("LBDEF"), std::string::npos) << expected;
    EXPECT_EQ(Convert(vgl, kVgl), expected);
    // Settings of its own section: scales and the page-init text.
    EXPECT_EQ(Convert("^J00500^LS01010505^,", kVgl + "[PRINTRONIX]\nPR_HORSCALE=50\nPR_VERSCALE=200\nPR_PAGEINIT=\\x1B&l1X\n"),
              Convert(E + "&a720.0V" + E + "*c365.0h7300.0v0P" + E + "&l0H" + E + "&l1X", kPlain));
}

TEST(VglCobraBoxE2E, DataThatAreNotTheEmulationsOwnPassOn) {
    EXPECT_EQ(Convert("HELLO ^J00500\f", kVgl), Convert("HELLO ^J00500\f", kPlain));
    // After an unknown command the rest of the job goes on unconverted.
    std::string tail;
    for (int i = 0; i < 1000; ++i) tail += "line " + std::to_string(i) + " of the job\r\n";
    EXPECT_EQ(Convert("^J00500^Qabc\r\n" + tail + "\f", kVgl), Convert(E + "&a360.0V^Qabc\r\n" + tail + "\f", kPlain));
    const std::string pcl = E + "E" + E + "(s3B" + "COBRA text " + E + "iT3 not a command" + "\f";
    EXPECT_EQ(Convert(pcl, kCobra), Convert(pcl, kPlain));
}

TEST(VglCobraBoxE2E, CobraCommandsBecomeBarcodeFontCalls) {
    // Position pushed, 80 decipoints up, 10 mm right; Code 128 B in the
    // secondary font, 31 points high, modules of 8 dots; the data follow as
    // transparent print data.
    const std::string job = E + "E" + "before " + E + "iX10T13BQOR 128\\ after\f";
    const std::string pcl = E + "E" + "before " + E + "&fS" + E + "&a-80V" + E + "&a+283H" + "\x0e" + E +
                            ")s1p4103h-31.00v8,16,24,32s8,16,24,32b24702T" + E + "&p7XQOR 128" + "\x0f" + E + "&f1S" +
                            " after\f";
    EXPECT_EQ(Convert(job, kCobra), Convert(pcl, kPlain));
}

TEST(VglCobraBoxE2E, BarcodesReadBack) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    struct Case {
        const char* name;
        std::string job, ini, text;
    };
    const Case cases[] = {
        {"VGL Code 39", "^M0101^J01000^T0105^BBBQOR-39^G^,", kVgl, "QOR-39"},
        {"VGL Code 39 turned", "^M0101^J03000^T0105^CBBVGL 90^G^,", kVgl, "VGL 90"},
        {"COBRA Code 128", E + "E" + E + "&a300h900V" + E + "iT13BCobra 128\\\f", kCobra, "Cobra 128"},
        {"COBRA EAN-13", E + "E" + E + "&a300h900V" + E + "iT5B400638133393\\\f", kCobra, "4006381333931"},
        {"COBRA Code 39", E + "E" + E + "&a300h900V" + E + "iT0B*cobra-39*\\\f", kCobra, "COBRA-39"},
    };
    for (const Case& c : cases) {
        const std::string out = Convert(c.job, c.ini);
        TempDir dir;
        // ZXingReader can abort on a scaled picture of a linear symbol.
        const SymbolReadings read = ReadPclSymbol(out, dir.file("job.pgm"), 80, {"-noscale"});
        ASSERT_FALSE(read.zxing.symbols.empty()) << c.name << read.zxing.output;
        EXPECT_EQ(read.zxing.symbols.front().text, c.text) << c.name;
        ASSERT_FALSE(read.zbar.symbols.empty()) << c.name << read.zbar.output;
        EXPECT_EQ(read.zbar.symbols.front().text, c.text) << c.name;
    }
}

}  // namespace
}  // namespace qor::test
