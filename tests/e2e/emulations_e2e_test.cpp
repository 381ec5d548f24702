// Whole jobs through the built qor with the Epson or the Philips emulation
// switched on: a real Epson job written by another program, text and
// commands, a bit image drawn as 600-dpi raster, a Philips barcode that
// reads back, foreign data that pass unchanged, and both emulations at once.
// The filter writes numbers without trailing zeros ("&l8.00C" comes out as
// "&l8C"), so the expected values are written that way.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <utility>

#include "support/barcode_decode.h"
#include "support/corpus.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

struct JobRun {
    int code = -1;
    std::string output;
    std::string log;
};

JobRun Convert(const std::string& job, const std::string& keys, const std::string& logLevel = "-G101") {
    TempDir dir;
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\n" + keys);
    const ProcessResult r =
        RunQor({"in.prn", "out.prn", "-Cqor.ini", "-D" + dir.path() + "/", logLevel}, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn")), ReadFile(dir.file("log_file.txt"))};
}

// The row records carry their byte count in a field of five characters,
// blanks in front; the test rasteriser reads digits only.
std::string WithoutFieldBlanks(std::string pcl) {
    const std::string head = E + "*b";
    for (std::size_t at = pcl.find(head); at != std::string::npos; at = pcl.find(head, at + 1)) {
        std::size_t end = at + head.size();
        while (end < pcl.size() && pcl[end] == ' ') ++end;
        pcl.erase(at + head.size(), end - at - head.size());
    }
    return pcl;
}

std::size_t Count(const std::string& text, const std::string& what) {
    std::size_t n = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// Written by ghostscript's epson driver: ESC @, ESC P, ESC l 0, ESC Q 18,
// DC2, 38 lines of ESC * 3 (240 dpi, 8 dots) with ESC J 24 and CR between
// them, and a form feed.
TEST(EmulationsE2E, ARealEpsonJobConvertsCleanly) {
    const std::string job = ReadFile(EmulationCorpusDir() + "epson-240x72-tklogo.prn");
    ASSERT_FALSE(job.empty());
    const JobRun r = Convert(job, "EPSONEMULATION=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(Count(r.output, E + "*rf1A"), 38u) << "every bit image drawn";
    EXPECT_EQ(Count(r.output, E + "*rC"), 38u);
    EXPECT_EQ(Count(r.output, E + "*" + std::string(1, 3)), 0u) << "no bit-image command left";
    EXPECT_EQ(Count(r.output, E + "J"), 0u);
    EXPECT_EQ(Count(r.output, E + "&a+80.00V"), 18u) << "ESC J 24: 24 x 720 / 216 decipoints";
    EXPECT_EQ(r.log.find("Epson = False"), std::string::npos) << "no switch-off";
    EXPECT_EQ(Count(r.log, "  return Epson  "), 1u) << "only at the end of the input";
    EXPECT_NE(r.log.find("  return Epson  1  <NULL>  0"), std::string::npos);
    // The lines, 277 columns at 240 dpi (about 700 pixels with the blobs'
    // width) and 19 lines of 24/216 inch (67 rows) apart, each up to 88 rows
    // high;
    // the test rasteriser does not move on CR, so it is given the move.
    std::string drawn = WithoutFieldBlanks(r.output);
    for (std::size_t at = drawn.find('\r'); at != std::string::npos; at = drawn.find('\r', at))
        drawn.replace(at, 1, E + "&a0H");
    const InkBox ink = MeasurePcl(drawn);
    ASSERT_FALSE(ink.empty);
    EXPECT_NEAR(ink.right - ink.left, 700, 12);
    EXPECT_NEAR(ink.bottom - ink.top, 18 * 66.7 + 88, 40);
    EXPECT_FALSE(ink.empty);
}

// The ink of a picture inside a window of columns and rows, in pixels.
InkBox InkWithin(const GreyImage& image, int x0, int x1, int y0, int y1) {
    InkBox box;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (image.At(x, y) >= 128) continue;
            if (box.empty) box = {false, double(x), double(y), double(x), double(y)};
            box.left = std::min<double>(box.left, x);
            box.right = std::max<double>(box.right, x);
            box.top = std::min<double>(box.top, y);
            box.bottom = std::max<double>(box.bottom, y);
        }
    return box;
}

// The rows of a column that hold ink, as the first and the last.
std::pair<int, int> InkRows(const GreyImage& image, int x) {
    int first = -1, last = -1;
    for (int y = 0; y < image.height; ++y)
        if (image.At(x, y) < 128) {
            if (first < 0) first = y;
            last = y;
        }
    return {first, last};
}

// Ghostscript's epsonc driver places each piece of a graphics line with ESC D
// n NUL (a stop at column n of 10 per inch) and HT (tests/data/README.md):
// three boxes of the PostScript page, 3 to 4, 1 to 1.5 and 5 to 6 inches from
// the left edge, the last two in one band, land there (600 pixels an inch; a
// dot is drawn up to 10 pixels wide, so the right edges reach a little
// further).
TEST(EmulationsE2E, EpsonTabStopsPlaceTheGraphicsOfARealDriver) {
    const std::string job = ReadFile(std::string(QOR_SOURCE_DIR) + "/tests/data/epsonc_tabs.prn");
    ASSERT_FALSE(job.empty());
    const JobRun r = Convert(job, "EPSONEMULATION=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output.find('\t'), std::string::npos) << "every HT became a move";
    // The test rasteriser does not move on CR: it is given the move.
    std::string drawn = WithoutFieldBlanks(r.output);
    for (std::size_t at = drawn.find('\r'); at != std::string::npos; at = drawn.find('\r', at))
        drawn.replace(at, 1, E + "&a0H");
    RasterSetup setup;
    setup.width = 4000;
    setup.height = 2600;
    const GreyImage image = RasterisePcl(drawn, setup);
    const auto [top1, bottom1] = InkRows(image, 2100);
    const auto [top2, bottom2] = InkRows(image, 3300);
    ASSERT_GE(top1, 0) << "nothing drawn 3.5 inches in";
    ASSERT_GE(top2, 0) << "nothing drawn 5.5 inches in";
    EXPECT_LT(bottom1, top2) << "the lone box above the pair";
    const InkBox a = InkWithin(image, 0, setup.width, top1, bottom1 + 1);
    const InkBox b = InkWithin(image, 0, 2000, top2, bottom2 + 1);
    const InkBox c = InkWithin(image, 2000, setup.width, top2, bottom2 + 1);
    ASSERT_FALSE(b.empty);
    EXPECT_NEAR(a.left, 1800, 6);
    EXPECT_NEAR(a.right, 2408, 12);
    EXPECT_NEAR(b.left, 600, 6);
    EXPECT_NEAR(b.right, 908, 12);
    EXPECT_NEAR(c.left, 3000, 6);
    EXPECT_NEAR(c.right, 3608, 12);
    EXPECT_NEAR(b.top, c.top, 2) << "one band";
}

TEST(EmulationsE2E, EpsonTextAndCommands) {
    const std::string job = "Hello\r\nWorld" + E + "J" + std::string(1, 24) + E + "3" + std::string(1, 36) + E +
                            "!" + std::string(1, 0x20) + "Wide" + E + "!" + std::string(1, 0) + " x" + E + "R" +
                            std::string(1, 2) + "z\f";
    const JobRun r = Convert(job, "EPSONEMULATION=ON\n");
    EXPECT_EQ(r.code, 0);
    const std::string sel = E + "(sp10.00h0s0b4099T" + E + "&k12H" + E + "&l8C";
    const std::string label = E + "%1BSP1;SD1,341,2,0,3,12,5,0,6,0,7,4099;SI0.427,0.283;DT\x03;LBWide\x03;" + E + "%1A";
    // LF becomes SI LF; ESC J 24 and ESC 3 36 move and set the spacing; ESC !
    // 0x20 is underline off, upright, double width, no double strike, no
    // bold, no condensed (four selections) and the run a label; ESC ! 0
    // the same without double width; ESC R 2 the German set.
    const std::string expected = "Hello\r\x0f\nWorld" + E + "&a+80.00V" + E + "&l8C" + E + "&d@" + sel + sel + sel +
                                 sel + label + E + "&d@" + sel + sel + sel + sel + " x" + E + "(1Gz\f";
    EXPECT_EQ(r.output, expected);
}

// ESC K with two columns at 60 dpi: 30 pixels (4 bytes) a row, 88 rows; the
// dot at the top of column 0 a blob at pixels 0-9 of rows 0-10, the dot at
// the bottom of column 1 one at pixels 10-19 of rows 77-87.
TEST(EmulationsE2E, EpsonBitImageIsDrawnAsRaster) {
    const JobRun r = Convert(E + "K" + std::string("\x02\x00\x80\x01", 4) + "\f", "EPSONEMULATION=ON\n");
    EXPECT_EQ(r.code, 0);
    ASSERT_NE(r.output.find(E + "*b    4W"), std::string::npos);
    RasterSetup setup;
    setup.width = 40;
    setup.height = 200;
    setup.startY = 100;
    const GreyImage image = RasterisePcl(WithoutFieldBlanks(r.output), setup);
    // The raster starts 100 decipoints (about 83 dots) above the cursor.
    int top = -1;
    for (int y = 0; y < setup.height && top < 0; ++y)
        if (image.At(4, y) < 128) top = y;
    ASSERT_GE(top, 0) << "no ink";
    EXPECT_EQ(RowText(image, top, 0, 24), "....##..................");
    EXPECT_EQ(RowText(image, top + 5, 0, 24), "##########..............");
    EXPECT_EQ(RowText(image, top + 10, 0, 24), "....##..................");
    EXPECT_EQ(RowText(image, top + 11, 0, 24), "........................");
    EXPECT_EQ(RowText(image, top + 82, 0, 24), "..........##########....");
    EXPECT_EQ(RowText(image, top + 87, 0, 24), "..............##........");
}

// Data that are not Epson's switch the emulation off and pass unchanged.
TEST(EmulationsE2E, ForeignDataPassUnchanged) {
    std::string pcl = E + "*p300x400Y" + E + "&l1O";
    for (int i = 0; i < 600; ++i) pcl += "line of text " + std::to_string(i) + "\r\n";
    pcl += "\f";
    for (const char* keys : {"EPSONEMULATION=ON\n", "PHILIPSEMULATION=ON\n"}) {
        const JobRun r = Convert(pcl, keys);
        EXPECT_EQ(r.code, 0);
        EXPECT_TRUE(r.output == pcl) << keys << r.output.size();
    }
}

TEST(EmulationsE2E, PhilipsTextAndBarcode) {
    const std::string csi = "\x9b";
    const JobRun r = Convert("AB" + csi + "1mC" + csi + "22m\r\n" + csi + "0;1;10z" + E + "$;*QOR39*" + E + "$=\f",
                         "PHILIPSEMULATION=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output.find("AB" + E + "(s3B" + E + "(sS" + E + "&d@C" + E + "(sB" + E + "(sS" + E + "&d@\r\n"), 0u);
    EXPECT_EQ(r.output.find("QOR39"), std::string::npos) << "drawn as bars";
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const SymbolReadings read = ReadPclSymbol(r.output, dir.file("philips.pgm"));
    ASSERT_FALSE(read.zbar.symbols.empty()) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols.front().text, "QOR39");
}

// Epson first, Philips behind it: Philips converts Epson's text, hands on
// Epson's PCL unconverted once it meets it, and nothing is lost.
TEST(EmulationsE2E, TwoEmulationsAtOnce) {
    const std::string job = "ab" + E + "3" + std::string(1, 36) + "cd" + std::string(5000, 'x') + "\f";
    const JobRun r = Convert(job, "EPSONEMULATION=ON\nPHILIPSEMULATION=ON\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output, "ab" + E + "&l8Ccd" + std::string(5000, 'x') + "\f");
}

}  // namespace
}  // namespace qor::test
