// Whole runs of the built qor with the pre-parse pass: the configuration's
// keys reach the pass, and the held job it writes to "preparse-cache" in the
// working directory is the one the conversion reads.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <string>

#include "support/run_process.h"

namespace qor::test {
namespace {

const std::string E = "\x1b";
const std::string Marker = E + "&fS" + E + "&a20000H#PAGEBREAK#" + E + "&f1S";

struct PassRun {
    int code;
    std::string cache;
    mode_t cacheMode;
};

PassRun Convert(const std::string& job, const std::string& ini) {
    TempDir dir;
    ::mkdir(dir.file("wd").c_str(), 0700);
    WriteFile(dir.file("in.prn"), job);
    WriteFile(dir.file("qor.ini"), ini);
    const ProcessResult r = RunQor({"in.prn", "out.prn", "-D" + dir.file("wd/"), "-C" + dir.file("qor.ini")}, dir.path());
    struct stat st {};
    const mode_t mode = ::stat(dir.file("wd/preparse-cache").c_str(), &st) == 0 ? st.st_mode & 0777 : 0;
    return {r.exitCode, ReadFile(dir.file("wd/preparse-cache")), mode};
}

const std::string Global = "[GLOBAL]\nPREPARSING=ON\nWRITEPREPARSECACHE=ON\nRunThroughPreparser=ON\n"
                           "QOR_SEARCHCOMMANDINDATASTREAM=OFF\n";

TEST(PreparseE2E, PageBreakMarkersWhenTextGoesOnAPage) {
    const PassRun r = Convert("page one\fpage two\f", Global + "[HEAD]\nINSERTONTOPOFPAGE=HEADER\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.cache, "page one" + Marker + "\fpage two" + Marker + "\f");
    EXPECT_EQ(r.cacheMode, 0600u);
}

TEST(PreparseE2E, FontsNamedByTheConfigurationLeaveTheJob) {
    // A 72-byte TrueType font header named Arial, one character (code 65,
    // glyph 98: the A with diaeresis), then text in that font.
    std::string header(72, '\0');
    header[1] = 72;
    header[2] = 15;
    header.replace(48, 16, "Arial           ");
    const std::string character = std::string("\x0f\x00\x02\x0f\x00\x04\x00\x62gd", 10);
    const std::string job = E + "*c5D" + E + ")s72W" + header + E + "*c65E" + E + "(s10W" + character + E + "(5XA\f";
    const PassRun r = Convert(job, Global + "RemoveDownloadFont=Arial;0;0;\\x1B(s4148T\n");
    EXPECT_EQ(r.code, 0);
    EXPECT_EQ(r.cache, E + "*c5D" + E + "*c65E" + E + "*c196E" + E + "&t83P" + E + "(18N" + E + "(s4148T" +
                           "\xC3\x84\f");
}

}  // namespace
}  // namespace qor::test
