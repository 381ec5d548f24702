// Whole runs of UTF-8 text with SAP_UNICODE: the program decodes the text,
// selects the printer's symbol sets the glyph database names and downloads
// the glyphs of a glyph file as a soft font.
#include <gtest/gtest.h>

#include <string>

#include "io/sink_test_support.h"
#include "pcl/text_test_support.h"
#include "support/run_process.h"

namespace qor::test {
namespace {

TEST(UnicodeTextE2E, Utf8TextBecomesSelectionsAndSoftFontDownloads) {
    TempDir dir;
    const std::string wd = dir.file("wd/");
    GlyphDatabase db;
    db.Set('H', 14, 'H');
    db.Set(0xE9, 629, 0xE9);   // 19U
    db.Set(0x4E00, 8000, 0x21);
    db.Write(wd, 0, 10);    // no typeface selected: typeface 0, plain variant
    GlyphFile glyphs;
    glyphs.header = E + ")s4W" + "HDR!";
    glyphs.chars[0x21] = CharDownload(0x21, SimpleGlyph('a'));
    glyphs.Write(wd, 0, 8000, 10);
    WriteFile(dir.file("qor.ini"), "[GLOBAL]\nSAP_UNICODE=ON\n");
    // SI: the primary font prints the text.
    WriteFile(dir.file("in.prn"), "\x0f" + E + "&t83P" + "H\xC3\xA9\xE4\xB8\x80\xE4\xB8\x80\r\n");

    const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + wd, "-G100", "-C" + dir.file("qor.ini")}, dir.path());
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string fixedPitch = "s0p0s0b0T";
    const std::string expected = "\x0f" + E + "(0N" + E + "(" + fixedPitch + "H" + E + "(19U" + E + "(" + fixedPitch +
                                 "\xE9" + E + "*c6667D" + glyphs.header + E + "(6667X" + E + "&tP" + E + "*c6667D" +
                                 glyphs.chars.at(0x21) + E + "*c5F" + E + "(6667X" + "!" + "!" + "\r\n";
    EXPECT_EQ(Hex(ReadFile(dir.file("out.prn"))), Hex(expected));
    // The database, the download record and its glyph file are all given back.
    const std::string log = ReadFile(wd + "log_file.txt");
    EXPECT_NE(log.find("Unicode DB file:"), std::string::npos);
    EXPECT_EQ(log.find("TotalNeededHeap At End"), std::string::npos);
}

}  // namespace
}  // namespace qor::test
