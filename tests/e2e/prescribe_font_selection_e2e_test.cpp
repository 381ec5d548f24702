// A PRESCRIBE job that selects fonts, through qor: the font commands come
// out as PCL font selections and spacings.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

TEST(PrescribeFontSelectionE2E, FontCommandsBecomePclSelections) {
    // Without the filter's shortening of zero values (12.00 to 12) the bytes stand as the emulation wrote them.
    const std::string ini = "[GLOBAL]\nPCLOPTIMIZE=OFF\nPRESCRIBE=ON\n[PRESCRIBE]\nPRE_INIT=<i>\n";
    const std::string job = "A!R! FONT 1; CSET 8U; SCPI 15; SCF; FONT 2; SCPI 10; RPF; EXIT;B";
    const std::string font1 = E + "(sp10.00hsb4099T" + E + "&k12.00H" + E + "&l8.00C";
    const std::string expected = "<i>A" + font1    // FONT 1
                                 + E + "(8U"       // CSET 8U
                                 + E + "&k8.00H"   // SCPI 15 with a fixed font: the HMI alone
                                 + E + "(8U" + E + "(s1p10.00vsb25093T" + E + "&l6.67C"  // FONT 2 in 8U
                                 + E + "(sp12hsb4099T" + E + "&k12.00H"  // SCPI 10: font 2 becomes fixed (8)
                                 + E + "(8U" + font1                     // RPF: font 1 again
                                 + E + "*vT" + "B";
    EXPECT_EQ(ConvertWithIni(job, ini), expected);
}

}  // namespace
}  // namespace qor::test
