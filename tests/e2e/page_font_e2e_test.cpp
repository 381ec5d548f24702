// Page format and font selection through the built qor: rescaling, lines per
// inch, copies, tray maps with replacement texts, held raster sizes and the
// pitch mode, as a printer receives them.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string SO = "\x0e";
const std::string SI = "\x0f";

// Converts the job with a configuration whose GLOBAL section holds the
// lines (and whatever sections follow them). The working directory lets
// PCLOPTIMIZE=OFF keep the rewritten values exactly as formatted.
std::string Convert(const std::string& job, const std::string& configuration) {
    return ConvertWithIni(job, "[GLOBAL]\nPCLOPTIMIZE=OFF\n" + configuration);
}

TEST(PageFontE2E, PositionsSizesAndFontsAreRescaled) {
    const std::string job = E + "*p300x+100Y" + E + "*c1A" + E + "&l6D" + E + "(s10h12V" + "text" + SO + E +
                            ")s12V" + "more" + SI + "\f";
    const std::string expected = E + "*p150.00x+200.00Y" + E + "*c1.00A" + E + "&l16.00C" + E +
                                 "(s20.00h6.00V" + "text" + SO + E + ")s6.00V" + "more" + SI + "\f";
    EXPECT_EQ(Convert(job, "PCL_X_SCALING=50\nPCL_Y_SCALING=200\n"), expected);
    // Both factors 100: nothing changes.
    EXPECT_EQ(Convert(job, ""), job);
}

TEST(PageFontE2E, PitchModeAndCopies) {
    const std::string job = E + "&l0X" + E + "&l3X" + E + "&k2S" + "abc" + E + "&l1o40000X" + "\f";
    const std::string expected =
        E + "&l3X" + E + "(s16.70H" + SO + E + ")s16.70H" + SI + "abc" + E + "&l1O" + "\f";
    EXPECT_EQ(Convert(job, ""), expected);
    // More parameters after the pitch mode continue their own sequence; a
    // media name passes with its data.
    EXPECT_EQ(Convert(E + "&k2s1G" + E + "&n6WdPlainx\f", ""),
              E + "(s16.70H" + SO + E + ")s16.70H" + SI + E + "&k1G" + E + "&n6WdPlainx\f");
}

TEST(PageFontE2E, TrayAndBinMapsWithNumbersAndTexts) {
    const std::string maps =
        "TRAYMAP=TRAYS\nOUTTRAYMAP=BINS\n"
        "[TRAYS]\nTRAY1=\\x1B&l7H\nTRAY2=5\nTRAY3=\\x1B&l3H\n"
        "[BINS]\nOUTTRAY1=2\nOUTTRAY4=\\x1B&l9G\n";
    // TRAY7 is absent: the replacement passes as it is.
    EXPECT_EQ(Convert(E + "&l1h0O" + "x\f", maps), E + "&l7H" + E + "&l0O" + "x\f");
    EXPECT_EQ(Convert(E + "&l2h1G" + "x\f", maps), E + "&l5h2G" + "x\f");
    EXPECT_EQ(Convert(E + "&l0o4G" + "x\f", maps), E + "&l0O" + E + "&l9G" + "x\f");
    // A tray mapped onto itself is fed once, not without end.
    EXPECT_EQ(Convert(E + "&l3H" + "x\f", maps), E + "&l3H" + "x\f");
}

TEST(PageFontE2E, HeldRasterSizesStandInFrontOfEachRasterStart) {
    const std::string rows = E + "*b2W" + "\x01\x02" + E + "*b2W" + "\x03\x04";
    const std::string job = E + "*r100s50T" + E + "*t300H" + E + "*r1A" + rows + E + "*rB" + "\f" +
                            // A block that ends with the page, not with ESC*rB.
                            E + "*r1A" + rows + "\f" + E + "*r200S" + E + "*r1A" + rows + E + "*rB" + E +
                            "*r1A" + rows + E + "*rC";
    const std::string prefix = E + "*t300H" + E + "*r100s50T";
    const std::string expected = prefix + E + "*r1A" + rows + E + "*rB" + "\f" + prefix + E + "*r1A" + rows +
                                 "\f" + E + "*r200S" + E + "*r1A" + rows + E + "*rB" + E + "*t300H" + E +
                                 "*r200s50T" + E + "*r1A" + rows + E + "*rC";
    EXPECT_EQ(Convert(job, ""), expected);
}

}  // namespace
}  // namespace qor::test
