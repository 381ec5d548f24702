// The barcode-font report through the built qor: a job with text and
// barcode fonts gets a page listing its font selections at its end.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string Convert(const std::string& job, const std::string& ini) { return ConvertWithIni(job, ini); }

// Courier, Code 39 and Courier again: each selection is recorded when its
// typeface arrives, with the attributes its sequence gave and the values the
// slot holds (the bar height stays with the slot).
const std::string kJob = E + "(10U" + E + "(s0p12h0s3b4099T" + "Hi" + E + "(s1p0h36v4s4b24670T" + "A" + E +
                         "(s0p10h0s0b4099T" + "x\f";

TEST(BarcodeReportE2E, TheReportListsTheSelectionsNewestFirst) {
    const std::string out = Convert(kJob, "[GLOBAL]\nBARCODEANALYZE=1\n");
    // The report page is a job of its own: a UEL, the program's note lines,
    // then the language.
    const std::size_t head = out.find(E + "%-12345X@PJL COMMENT");
    ASSERT_NE(head, std::string::npos);
    EXPECT_EQ(out.substr(0, head).find("Summary"), std::string::npos);
    const std::size_t enter = out.find("@PJL ENTER LANGUAGE=PCL", head);
    ASSERT_NE(enter, std::string::npos);
    auto line = [](const std::string& sequence, const std::string& product) {
        return sequence + std::string(40 - sequence.size(), ' ') + "Esc(10U" + std::string(5, ' ') + product + "\r\n";
    };
    const std::string expected =
        "@PJL ENTER LANGUAGE=PCL\n" + E + "&lh1E" + E + "(10U" + E + "&s0C" + E + "(sp12vsb4099T" +
        "Summary of used escape sequences for font selection\r\n\r\n" + "sequence" + std::string(32, ' ') +
        "symbol set  product\r\n\r\n" + line("Esc(s0p10.00h0s0b4099T", "Printer internal font (HP)") +
        line("Esc(s1p0.00h36.00v4s4b24670T", "OXT/QOR 39") + line("Esc(s0p12.00h0s3b4099T", "Printer internal font (HP)");
    EXPECT_EQ(out.substr(enter), expected);
}

TEST(BarcodeReportE2E, OnlyUnknownFontsLeaveThisJobWithoutAReport) {
    const std::string out = Convert(kJob, "[GLOBAL]\nBARCODEANALYZE=2\n");
    EXPECT_EQ(out.find("Summary of used escape sequences"), std::string::npos);
    EXPECT_EQ(out.find("%-12345X"), std::string::npos);
}

TEST(BarcodeReportE2E, FortyFiveLinesAPage) {
    std::string job;
    for (int typeface = 5000; typeface < 5046; ++typeface) job += E + "(s0p10h0s0b" + std::to_string(typeface) + "Tx";
    const std::string out = Convert(job + "\f", "[GLOBAL]\nBARCODEANALYZE=1\n");
    const std::string title = "Summary of used escape sequences for font selection";
    const std::size_t first = out.find(title);
    ASSERT_NE(first, std::string::npos);
    const std::size_t second = out.find(title, first + 1);
    ASSERT_NE(second, std::string::npos);
    EXPECT_EQ(out.find(title, second + 1), std::string::npos);
    // The newest selection comes first: the last page holds the first one.
    const std::string lastPage = out.substr(second);
    EXPECT_NE(lastPage.find("Esc(s0p10.00h0s0b5000T"), std::string::npos);
    EXPECT_EQ(lastPage.find("b5001T"), std::string::npos);
}

}  // namespace
}  // namespace qor::test
