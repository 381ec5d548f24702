// The IBM PPDS emulation through the built qor: a real job written by
// another program, barcodes read back from the drawn output, a raster image,
// and commands that the first input block ends inside of.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <string>

#include "support/barcode_decode.h"
#include "support/corpus.h"
#include "support/pcl_raster.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";

std::string B(std::initializer_list<int> bytes) {
    std::string s;
    for (int b : bytes) s += static_cast<char>(b);
    return s;
}

struct JobRun {
    int code = -1;
    std::string output;
    std::string log;
};

JobRun RunPpds(const std::string& job, const std::string& ppdsSection = "") {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nPPDS_ENABLE=ON\n[PPDS]\n" + ppdsSection);
    const ProcessResult r =
        RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini"), "-G100"}, dir.path());
    return {r.exitCode, ReadFile(dir.file("out.prn")), ReadFile(dir.file("wd/log_file.txt"))};
}

std::size_t Count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
}

// Proprinter bit images (ESC L), ESC J and form feeds, as ghostscript's
// ibmpro driver writes them.
TEST(PpdsE2E, ARealJobConvertsCleanly) {
    const std::string job = ReadFile(EmulationCorpusDir() + "ibmpro-120x72-apache.prn");
    ASSERT_FALSE(job.empty());
    const JobRun r = RunPpds(job);
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.log.find("switched off"), std::string::npos);
    EXPECT_EQ(r.log.find("ExitPPDS"), r.log.rfind("ExitPPDS")) << "ended once, at the end of the input";
    // The job holds 16 bit images, each moved down to by an ESC J.
    EXPECT_EQ(Count(r.output, E + "*r1A"), 16u);
    EXPECT_EQ(Count(r.output, E + "*rC" + E + "&f1S" + E + "*p+"), 16u);
    EXPECT_EQ(Count(r.output, E + "&a+"), 16u);
    EXPECT_EQ(Count(r.output, E + "L"), 0u);
    EXPECT_EQ(Count(r.output, E + "J"), 0u);
    EXPECT_EQ(Count(r.output, E + "3"), 0u);
    // The images are drawn: ink across most of a text line's width.
    const InkBox ink = MeasurePcl(r.output);
    ASSERT_FALSE(ink.empty);
    EXPECT_GT(ink.right - ink.left, 2000);
}

TEST(PpdsE2E, ARasterImage) {
    const std::string header = B({7, 0x01, 0x2C, 0x01, 0x2C, 0, 2, 0});
    const JobRun r = RunPpds(E + "4" + E + "[h" + B({12, 0}) + header + B({0xF0, 0x0F, 0x0F, 0xF0}) + "\f");
    EXPECT_EQ(r.code, 0);
    const GreyImage image = RasterisePclFitted(r.output, 4);
    // 300 dots per inch: each dot two pixels wide and high.
    EXPECT_EQ(RowText(image, 4, 4, 36), std::string(8, '#') + std::string(16, '.') + std::string(8, '#'));
    EXPECT_EQ(RowText(image, 6, 4, 36), std::string(8, '.') + std::string(16, '#') + std::string(8, '.'));
}

TEST(PpdsE2E, OkiBarcodeIsDrawn) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    const JobRun r = RunPpds(E + "4" + E + "\x10" "A" + B({2, 2, 0}) + E + "\x10" "B" + B({7}) + "*QOR39*\f",
                             "PPDS_BARCODEREMOVESTARTSTOP=3\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.output.find("*QOR39*"), std::string::npos);
    const SymbolReadings read = ReadPclSymbol(r.output, dir.file("oki.pgm"), 80, {"-noscale"});
    ASSERT_EQ(read.zxing.symbols.size(), 1u) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols[0].format, "Code39");
    EXPECT_EQ(read.zxing.symbols[0].text, "QOR39");
    ASSERT_EQ(read.zbar.symbols.size(), 1u) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols[0].text, "QOR39");
}

TEST(PpdsE2E, IbmCode128IsDrawn) {
    QOR_SKIP_WITHOUT_TOOL("ZXingReader");
    QOR_SKIP_WITHOUT_TOOL("zbarimg");
    TempDir dir;
    // Subset B, height 1 inch, with the check digit flag (all data printed).
    const std::string define = E + "[f" + B({6, 0, 186, 2, 3, 0x70, 0x08, 1});
    const JobRun r = RunPpds(E + "4" + define + E + "[p" + B({7, 0}) + "BQor-12\f");
    EXPECT_EQ(r.code, 0);
    const SymbolReadings read = ReadPclSymbol(r.output, dir.file("ibm.pgm"), 80, {"-noscale"});
    ASSERT_EQ(read.zxing.symbols.size(), 1u) << read.zxing.output;
    EXPECT_EQ(read.zxing.symbols[0].format, "Code128");
    EXPECT_EQ(read.zxing.symbols[0].text, "Qor-12");
    ASSERT_EQ(read.zbar.symbols.size(), 1u) << read.zbar.output;
    EXPECT_EQ(read.zbar.symbols[0].text, "Qor-12");
}

// The first block ends at every byte of a command: the output is the same
// as with the command inside the block.
TEST(PpdsE2E, CommandsAcrossTheFirstBlockBorder) {
    const std::string commands[] = {
        E + "[Q" + B({6, 0, 0, 3, 0, 10, 0, 20}),
        E + "[Z" + B({14 + 12, 0}) + std::string(12, '\0') + B({19, 12}) + "Courier-Bold",
        E + "&fS" + E + "&a20000H" + E + ")s-1985Z" + E + "&f1S",
        E + "\x10" "A" + B({2, 2, 0}) + E + "\x10" "B" + B({3}) + "ABC",
        E + "K" + B({2, 0, 0x80, 0x01}),
    };
    auto filler = [](std::size_t n) {
        std::string s = E + "4";
        while (s.size() < n) s += static_cast<char>('a' + s.size() % 26);
        return s;
    };
    for (const std::string& command : commands) {
        const std::string near = filler(100);
        const JobRun base = RunPpds(near + command + "y\f");
        ASSERT_EQ(base.code, 0);
        const std::string converted = base.output.substr(near.size() - 2);
        for (std::size_t at = 4086 - command.size(); at <= 4096; ++at) {
            const std::string pad = filler(at);
            const JobRun r = RunPpds(pad + command + "y\f");
            EXPECT_EQ(r.output, pad.substr(2) + converted) << at;
        }
    }
}

}  // namespace
}  // namespace qor::test
