// Raster jobs through the built qor: rows rescaled by the configuration, and
// CCITT strips written as uncompressed rows.
#include <gtest/gtest.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string Convert(const std::string& job, const std::string& ini = "") {
    TempDir dir;
    WriteFile(dir.file("in.prn"), job);
    std::vector<std::string> args = {"in.prn", "out.prn"};
    if (!ini.empty()) {
        WriteFile(dir.file("qor.ini"), ini);
        args.push_back("-C" + dir.file("qor.ini"));
    }
    const ProcessResult r = RunQor(args, dir.path());
    EXPECT_EQ(r.exitCode, 0) << r.err;
    return ReadFile(dir.file("out.prn"));
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

TEST(RasterE2E, RowsRescaledToHalfWidthAndHeight) {
    // Four rows 1001 0110 0000 0000. At step 2 (100 / (100 - 50)) positions
    // count the row's own pixels and merges fall at 2, 4, 6, ...: pixel 1
    // stays, then 2|3, 4|5, 6|7, 8|9, ... give 1, 0, 1, 1, 0, ...: each row
    // becomes 1011 0000 (one byte once its trailing zero byte is cut), and
    // every second row is dropped.
    std::string job = E + "E" + E + "*r1A" + E + "*b0M";
    for (int row = 0; row < 4; ++row) job += E + "*b2W" + std::string("\x96\x00", 2);
    job += E + "*rB\f";
    const std::string out = Convert(job, "[GLOBAL]\nPCL_X_SCALING=50\nPCL_Y_SCALING=50\n");
    EXPECT_EQ(Count(out, E + "*bm1W\xB0"), 2u);
    EXPECT_EQ(out.find('\x96'), std::string::npos);  // the job's rows are not written as well
    EXPECT_EQ(out.find(E + "*b2W"), std::string::npos);
    EXPECT_NE(out.find(E + "*rB\f"), std::string::npos);
}

TEST(RasterE2E, UnscaledRowsPassByteForByte) {
    std::string job = E + "E" + E + "*r1A" + E + "*b2M";
    for (int row = 0; row < 30; ++row) job += E + "*b4W" + std::string("\x02\x1b\x0c\x45", 4);
    job += E + "*rB\f";
    const std::string out = Convert(job, "[GLOBAL]\nFAX_COMPRESSION=OFF\n");
    EXPECT_EQ(Count(out, E + "*b4W" + std::string("\x02\x1b\x0c\x45", 4)), 30u);
}

TEST(RasterE2E, CcittStripBecomesUncompressedRows) {
    // One strip of two rows of 16 pixels: white; then white 3, black 2, white
    // to the end (horizontal mode, then V0); the end of the coded data.
    // Bits 1 | 001 1000 11 1 | 000000000001 000000000001.
    const std::string strip = std::string("\0\0\0\x10", 4) + std::string("\x98\xE0\x02\x00\x20", 5);
    std::string job = E + "E" + E + "*r1A" + E + "*b8M" + E + "*b" + std::to_string(strip.size()) + "W" + strip +
                      E + "*rB\f";
    const std::string out = Convert(job);
    EXPECT_NE(out.find(E + "*b2W" + std::string(2, '\0') + E + "*b2W\x18" + std::string(1, '\0')),
              std::string::npos);
    EXPECT_EQ(out.find(E + "*b8M"), std::string::npos);  // the printer is given method 0
    EXPECT_EQ(out.find(strip), std::string::npos);
}

}  // namespace
}  // namespace qor::test
